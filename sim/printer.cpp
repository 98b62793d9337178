/*
 * Simulates a ticket printer that takes a host's byte stream, builds tickets row by row and
 * appends its answers to the caller's buffer. Receive queues bytes, TakeReceived feeds them to the
 * parser, and Execute sends each command to a handler by lead and family. Rows gather in ticket_
 * until EndTicket hands it to the output or LoseTicket drops it. During a fault, a command that
 * would print waits in held_ with the bytes behind it, and the owner must call Resume once the
 * fault clears. Lasting state lives in state_ and goes out through Save.
 */
#include "sim/printer.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "common/configuration_blocks/configuration_commands.h"
#include "common/data_exchange/data_exchange_commands.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"
#include "sim/block_layouts.h"
#include "sim/configuration_block.h"
#include "sim/dot_line.h"
#include "sim/text_printout.h"

namespace twl::sim {
namespace {

// The head warms up while it burns a ticket.
constexpr int16_t kHeatingWhilePrinting = 8;
// The board voltage sags this much while the head burns a ticket.
constexpr uint16_t kVoltageSagWhilePrinting = 4;
// A form of the paper-mark test, in 0.1 mm.
constexpr uint32_t kMarkTestFormLength = 800;

// Saturates instead of wrapping: 200 becomes 127, where a plain cast would give -56.
int8_t ClampToInt8(int value) { return static_cast<int8_t>(std::clamp(value, -128, 127)); }

std::string PrinterName(const PrinterKind& kind) {
  return std::string(ModelName(kind.model)) + " " + std::string(EditionName(kind.edition));
}

}  // namespace

// The output is held by reference, so it must outlive the printer. The given state carries on from
// earlier runs, and its configuration block supplies the starting density and speed.
Printer::Printer(PrinterKind kind, PrinterState state, TicketOutput& output, StateSaver saver, Reporter reporter)
    : kind_(kind),
      state_(std::move(state)),
      output_(output),
      saver_(std::move(saver)),
      reporter_(std::move(reporter)),
      ticket_(HeadDots(kind.model)) {
  density_ = DefaultDensityOf(kind_.edition, state_.configuration);
  speed_ = DefaultSpeedOf(kind_.edition, state_.configuration);
  // Must be set before Save, which folds the time since this tick into the counters.
  powered_since_ = platform::TickCount();
  ++state_.counters.system_starts;
  Save();
}

namespace {

// Commands that need paper under the head: they wait while the printer cannot print.
bool Prints(const Command& command) {
  if (command.lead != pcl::kEsc) return false;
  if (command.family == pcl::kFamilyPrintControl) {
    return command.code == pcl::kPcDotLine || command.code == pcl::kPcPackedDotLine ||
           command.code == pcl::kPcRepeatDotLine || command.code == pcl::kPcEndOfPrint;
  }
  // The paper-mark test is not among the waiting commands: it runs at once even during a fault,
  // and PaperMarkTest checks for itself whether it can print.
  return command.family == pcl::kFamilyPrinterControl && command.code == pcl::kCtlInformationPrintout;
}

}  // namespace

// The bytes may end in the middle of a command; the parser keeps the started part for the next
// call. Answers are appended, so what the caller already has in the vector stays.
void Printer::Receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& answers) {
  traffic_.bytes_received += bytes.size();
  received_.insert(received_.end(), bytes.begin(), bytes.end());
  TakeReceived(answers);
}

// While the printer can print and nothing is held, input is consumed at once and there is no
// limit. Otherwise the backlog counts against kReceiveBufferBytes, and a full buffer gives 0,
// which tells the sender to wait.
size_t Printer::ReceiveRoom() const {
  if (CanPrintNow() && !held_) return SIZE_MAX;
  return received_.size() < kReceiveBufferBytes ? kReceiveBufferBytes - received_.size() : 0;
}

// The setters for paper, cover and jam do not call this. After clearing a fault the caller must,
// or the held command and the bytes behind it stay put until more bytes arrive.
void Printer::Resume(std::vector<uint8_t>& answers) {
  if (held_ || !received_.empty()) TakeReceived(answers);
}

// Low paper and the busy flag do not stop printing; they are reported and nothing more.
bool Printer::CanPrintNow() const { return !paper_out_ && !cover_open_ && jam_ == Jam::kNone; }

void Printer::TakeReceived(std::vector<uint8_t>& answers) {
  // The held command came before everything in received_, so it has to run first to keep the
  // host's order.
  if (held_) {
    if (!CanPrintNow()) return;
    // Moved to a local so that held_ is free before Execute runs, while the parameters the Command
    // refers to stay alive until it returns.
    const HeldCommand held = std::move(*held_);
    held_.reset();
    Execute(Command{held.lead, held.family, held.code, held.parameters}, answers);
  }
  size_t taken = 0;
  while (taken < received_.size() && !held_) {
    // While it cannot print the printer goes one byte at a time, so that it
    // stops right behind the first command that would print.
    const size_t count = CanPrintNow() ? received_.size() - taken : 1;
    stream_.Feed(std::span<const uint8_t>(received_.data() + taken, count), [&](const Command& command) {
      if (!CanPrintNow() && Prints(command)) {
        // The parameters are copied because the command must outlast this callback and the bytes
        // it was parsed from.
        held_ = HeldCommand{command.lead, command.family, command.code,
                            std::vector<uint8_t>(command.parameters.begin(), command.parameters.end())};
      } else {
        Execute(command, answers);
      }
    });
    taken += count;
  }
  // Erased once, after the loop, since the parser reads straight from this buffer. Bytes behind a
  // held command stay here for the next call.
  received_.erase(received_.begin(), received_.begin() + static_cast<ptrdiff_t>(taken));
  traffic_.ignored_bytes = stream_.ignored_bytes();
}

void Printer::FaultArose() {
  // The paper under the head is spoiled: the ticket is lost now, and what the
  // host still sends of it will not print.
  if (ticket_.rows() == 0) return;
  LoseTicket();
  // From here AddRow drops rows until the end-of-print command or a reset clears the flag, so the
  // tail of a lost ticket does not come out as a ticket of its own.
  ticket_spoiled_ = true;
}

void Printer::Execute(const Command& command, std::vector<uint8_t>& answers) {
  ++traffic_.commands;
  if (command.lead == pcl::kFormFeed) {
    ++traffic_.form_feeds;
  } else if (command.lead == pcl::kGs) {
    // A GS command must come with at least one parameter byte, the mask of the records asked for.
    AnswerRecords(command.parameters[0], answers);
  } else if (command.family == pcl::kFamilyPrintControl) {
    PrintControl(command);
  } else if (command.family == pcl::kFamilyPrinterControl) {
    PrinterControl(command, answers);
  } else if (command.family == pcl::kFamilyExchange) {
    Exchange(command, answers);
  } else if (command.family == pcl::kFamilyFirmwarePatch) {
    FirmwarePatch(command);
  } else {
    ++traffic_.unhandled_commands;
  }
}

void Printer::PrintControl(const Command& command) {
  const std::span<const uint8_t> p = command.parameters;
  switch (command.code) {
    case pcl::kPcSpeed:
      if (p.size() == 1) {
        speed_ = p[0];  // the 00 that follows this form is a NUL, ignored as such
      } else if (p.size() == 2) {
        // High byte first: 00 96 gives a speed of 150.
        speed_ = static_cast<uint16_t>(p[0] << 8 | p[1]);
      } else {
        ++traffic_.malformed_commands;
      }
      return;
    case pcl::kPcDotLine:
      // Kept for the repeat command, and kept even while AddRow is dropping rows, so that repeats
      // follow what the host last sent.
      last_row_.assign(p.begin(), p.end());
      AddRow(p);
      return;
    case pcl::kPcPackedDotLine: {
      UnpackedLine line = UnpackDotLine(p);
      // A malformed line is counted but still printed as far as it was unpacked, and repeats copy
      // that same row.
      if (line.malformed) ++traffic_.malformed_commands;
      last_row_ = std::move(line.row);
      AddRow(last_row_);
      return;
    }
    case pcl::kPcRepeatDotLine:
      if (p.size() != 1) {
        ++traffic_.malformed_commands;
        return;
      }
      // The count is of further copies: 3 adds three rows to the one already printed, and 0 adds
      // none. If the ticket reaches its row limit midway, the remaining copies begin the next
      // ticket.
      for (uint8_t i = 0; i < p[0]; ++i) AddRow(last_row_);
      return;
    case pcl::kPcDensity:
      if (p.size() != 1) {
        ++traffic_.malformed_commands;
        return;
      }
      // The byte is a signed percentage: F6 means -10, and 80, read as -128, is held at -100.
      density_ = static_cast<int8_t>(std::clamp<int>(static_cast<int8_t>(p[0]), -100, 100));
      return;
    case pcl::kPcEndOfPrint:
      if (p.size() != 1) {
        ++traffic_.malformed_commands;
        return;
      }
      EndTicket(p[0], "print");
      return;
    case pcl::kPcPresenter:
      if (p.size() != 4) {
        ++traffic_.malformed_commands;
        return;
      }
      PresenterControl(p);
      return;
    default: ++traffic_.unhandled_commands; return;
  }
}

void Printer::PrinterControl(const Command& command, std::vector<uint8_t>& answers) {
  // The printout and the reset take no parameters; sent with some, they fall through and count as
  // unhandled.
  if (command.code == pcl::kCtlInformationPrintout && command.parameters.empty()) {
    InformationPrintout();
  } else if (command.code == pcl::kCtlReset && command.parameters.empty()) {
    Reset();
  } else if (command.code == pcl::kCtlBlockInquiry) {
    BlockInquiry(command.parameters, answers);
  } else if (command.code == pcl::kCtlMarkTest) {
    PaperMarkTest(command.parameters);
  } else {
    ++traffic_.unhandled_commands;
  }
}

void Printer::BlockInquiry(std::span<const uint8_t> p, std::vector<uint8_t>& answers) {
  namespace bi = layout::block_inquiry;
  const bool qz = kind_.edition == Edition::kQz;
  const size_t mask_bytes = qz ? bi::kQzMaskBytes : bi::kFirstEditionCodeBytes;
  if (p.size() < mask_bytes) {
    ++traffic_.malformed_commands;
    return;
  }
  // The editions differ in byte order as well as width. QZ sends the high byte first, so 01 02 03
  // 04 is 0x01020304; the first edition sends the low byte first, so 01 02 is 0x0201.
  const uint32_t mask = qz ? static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                 static_cast<uint32_t>(p[2]) << 8 | p[3]
                           : static_cast<uint32_t>(p[0] | p[1] << 8);
  const std::span<const uint8_t> arguments = p.subspan(mask_bytes);
  const PrinterSnapshot snapshot = Snapshot();
  // The mask is compared as a whole, not bit by bit, so an inquiry gets at most one answer.
  switch (mask) {
    case bi::kMarkTest: return Answer(pcl::kAnswerMarkTest, MarkTestBlock(mark_test_), answers);
    case bi::kSensorInfo: return Answer(pcl::kAnswerSensorInfo, SensorInfoBlock(snapshot), answers);
    case bi::kSensorAdjustment:
      return Answer(pcl::kAnswerSensorAdjustment, SensorAdjustmentBlock(snapshot), answers);
    default: break;
  }
  // The first edition keeps no memory, recording or ticket blocks.
  if (qz && mask == bi::kMemoryInfo) return Answer(pcl::kAnswerMemoryInfo, MemoryInfoBlock(snapshot), answers);
  if (qz && mask == bi::kRecordingInfo) {
    return Answer(pcl::kAnswerRecordingInfo, RecordingInfoBlock(snapshot), answers);
  }
  if (qz && mask == bi::kManufacturing) {
    return Answer(pcl::kAnswerManufacturing, ManufacturingBlock(snapshot), answers);
  }
  if (qz && mask == bi::kConfiguration) return Answer(pcl::kAnswerQzConfiguration, state_.configuration, answers);
  if (qz && mask == bi::kTicketRecord && !arguments.empty() && arguments[0] < bi::kTicketSlots) {
    const size_t index = arguments[0];
    std::optional<TicketRecord> record;
    // Slot 0 is the newest ticket. A slot within range but not yet filled is still answered, with
    // a block built from no record; a slot out of range counts as unhandled.
    if (index < ticket_records_.size()) record = ticket_records_[index];
    return Answer(pcl::kAnswerTicketRecord, TicketRecordBlock(record), answers);
  }
  ++traffic_.unhandled_commands;
}

void Printer::PaperMarkTest(std::span<const uint8_t> p) {
  namespace mc = layout::mark_test_command;
  namespace mt = layout::mark_test;
  if (p.size() != mc::kParameterBytes || p[0] != mc::kSelector[0] || p[1] != mc::kSelector[1]) {
    ++traffic_.malformed_commands;
    return;
  }
  // The setting is one less than the number of forms: 0 gives one form, 4 gives five, and anything
  // from 9 up gives ten.
  const uint32_t forms = std::min<uint32_t>(p[mc::kFormCountSetting], 9) + 1;
  const uint32_t speed = static_cast<uint32_t>(p[mc::kSpeed] << 8 | p[mc::kSpeed + 1]);
  const int density = static_cast<int8_t>(p[mc::kDensity]);
  MarkTestResult result;
  result.print_counter = static_cast<uint16_t>(mark_test_.print_counter + 1);
  // If the printer cannot print, the result keeps its default values apart from the raised
  // counter. It still replaces the previous result, so a later inquiry does not show old
  // measurements.
  if (CanPrint(Snapshot())) {
    result.print_status = mt::kStatusCompleted;
    result.page_counter = static_cast<uint16_t>(forms);
    result.page_length = kMarkTestFormLength;
    result.print_length = forms * kMarkTestFormLength;
    result.mark_detected = true;
    // The faster the paper, the later the sensor sees the mark begin.
    result.mark_offset = 30 + speed / 10;
    result.mark_length = 40;
    result.threshold = 128;
    result.lowest_reading = 18;
    result.highest_reading = static_cast<uint8_t>(std::clamp(224 + density / 4, 0, 255));
    // Form length is in 0.1 mm, hence the division by 10: one form is 80 mm, or 80 times
    // kDotsPerMillimetre rows. The product is taken in 64 bits, and the division comes last to
    // keep precision.
    state_.counters.printed_dot_rows += uint64_t{forms} * kMarkTestFormLength * kDotsPerMillimetre / 10;
  }
  mark_test_ = result;
  Save();
}

void Printer::Exchange(const Command& command, std::vector<uint8_t>& answers) {
  switch (command.code) {
    case dx::kStartRequest: {
      const uint8_t status = exchange_.Start(command.parameters);
      // A forced refusal must also drop the exchange that Start may have opened, or later packets
      // would be taken although the host was told no.
      if (refused_start_) exchange_.Abandon();
      return ExchangeAnswer(dx::kStartAnswer, refused_start_.value_or(status), answers);
    }
    case dx::kDataPacket:
      // Outside an exchange a packet is dropped unread, like any command the
      // printer does not act on.
      if (!exchange_.active()) ++traffic_.unhandled_commands;
      return exchange_.Packet(command.parameters);
    case dx::kEndRequest: {
      std::vector<ReceivedBlock> blocks;
      // End runs even when a refusal is forced, so the exchange takes its normal course; the
      // blocks it delivers are then discarded.
      uint8_t status = exchange_.End(command.parameters, blocks);
      if (refused_end_) status = *refused_end_;
      if (status == dx::kStatusAccepted) {
        for (ReceivedBlock& received : blocks) {
          // Uploads are keyed by type, so a new block replaces the stored one of the same type.
          state_.uploads[received.type] = std::move(received.block);
          ++state_.counters.flash_writes;
        }
        Save();
      }
      return ExchangeAnswer(dx::kEndAnswer, status, answers);
    }
    case configuration::kRequestCode:
      if (!command.parameters.empty()) {
        ++traffic_.malformed_commands;
        return;
      }
      return Answer(pcl::kAnswerConfiguration, state_.configuration, answers);
    case configuration::kUploadCode:
      return ConfigurationUpload(command.parameters, answers);
    default:
      ++traffic_.unhandled_commands;
      return;
  }
}

void Printer::ConfigurationUpload(std::span<const uint8_t> block, std::vector<uint8_t>& answers) {
  // A block of the other edition, or one damaged on the way, is not taken
  // and not acknowledged: the sender then reports that no answer came.
  if (!AcceptsConfigurationBlock(kind_.edition, block)) {
    ++traffic_.malformed_commands;
    return;
  }
  // Kept in flash at once; the print defaults follow at the next start or
  // reset, as the firmware reads them only then.
  state_.configuration.assign(block.begin(), block.end());
  ++state_.counters.eeprom_writes;
  Save();
  // The acknowledgement carries no data, just the answer header.
  Answer(pcl::kAnswerConfigurationUploaded, {}, answers);
}

void Printer::ExchangeAnswer(uint8_t id, uint8_t status, std::vector<uint8_t>& answers) {
  traffic_.last_exchange_status = status;
  if (status != dx::kStatusAccepted) {
    // An accepted start is not counted yet: an exchange counts as accepted when its end is
    // accepted, while a refusal counts at either step.
    ++traffic_.exchanges_refused;
  } else if (id == dx::kEndAnswer) {
    ++traffic_.exchanges_accepted;
  }
  Answer(id, {status}, answers);
}

void Printer::FirmwarePatch(const Command& command) {
  const std::span<const uint8_t> p = command.parameters;
  // The first byte must be 0; the four behind it are the mask, high byte first, so 00 00 00 01 02
  // stores 0x00000102. The host gets no answer either way.
  if (command.code != dx::kFirmwarePatchCode || p.size() != dx::kFirmwarePatchLength || p[0] != 0) {
    ++traffic_.malformed_commands;
    return;
  }
  // The firmware keeps the mask as sent; the information answer reports it.
  state_.firmware_patch_mask = static_cast<uint32_t>(p[1]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                               static_cast<uint32_t>(p[3]) << 8 | p[4];
  Save();
}

void Printer::AddRow(std::span<const uint8_t> row) {
  if (ticket_spoiled_) return;
  ticket_.AddRow(row);
  // A host that never ends its ticket cannot grow it without bound: at the limit it is ended
  // uncut, and the next row starts a new ticket.
  if (ticket_.rows() >= kMaxTicketRows) EndTicket(pcl::kCutNone, "print");
}

void Printer::EndTicket(uint8_t cut, std::string_view origin) {
  // Taken while the rows are still in ticket_, so the head temperature includes the warm-up from
  // printing.
  const PrinterSnapshot snapshot = Snapshot();
  if (ticket_spoiled_) {
    // The end of a ticket already lost: nothing of it is cut or kept.
    ticket_spoiled_ = false;
    return;
  }
  PrinterCounters& counters = state_.counters;
  if (ticket_.rows() > 0) {
    const std::string printer_name = PrinterName(kind_);
    const TicketDetails details{static_cast<uint32_t>(counters.next_ticket_number), printer_name, origin, density_,
                                speed_, cut};
    std::string error;
    const std::optional<uint32_t> kept = output_.Keep(ticket_, details, error);
    if (kept) {
      // The output decides the number. If it kept the ticket as 12, the next one is offered 13,
      // even if a lower number was asked for.
      counters.next_ticket_number = static_cast<uint64_t>(*kept) + 1;
    } else {
      ++traffic_.ticket_output_failures;
      ++counters.next_ticket_number;
      if (reporter_) reporter_("ticket " + std::to_string(details.number) + " not kept: " + error);
    }
    // The paper went through the printer whether or not its picture was kept.
    ++counters.tickets;
    // Must follow the raised ticket count, which gives the record its number, and come before
    // ticket_ is cleared, since the record is measured from its rows.
    RecordTicket(snapshot.paper_low ? layout::ticket_record::kPaperLow : 0);
    counters.printed_dot_rows += ticket_.rows();
    counters.burned_dot_rows += ticket_.burned_rows();
    if (snapshot.head_temperature < 0) counters.burned_rows_below_0c += ticket_.burned_rows();
    // The bands overlap: at 75 degrees the rows are added to both the above-50 and the above-70
    // counter.
    if (snapshot.head_temperature > 50) counters.burned_rows_above_50c += ticket_.burned_rows();
    if (snapshot.head_temperature > 70) counters.burned_rows_above_70c += ticket_.burned_rows();
    last_printout_lost_ = false;
  }
  // A cut with no rows still counts as a cut, but puts nothing in the presenter. The loaded count
  // stops at 255 rather than wrapping to an empty presenter.
  if (cut == pcl::kCutPartial || cut == pcl::kCutFull) {
    ++counters.cuts;
    if (kind_.presenter_fitted && ticket_.rows() > 0) {
      if (presenter_loaded_ < UINT8_MAX) ++presenter_loaded_;
      ++counters.presenter_processed;
      presenter_taken_ = false;
    }
  }
  ticket_.Clear();
  Save();
}

void Printer::LoseTicket() {
  namespace tr = layout::ticket_record;
  ++state_.counters.lost_tickets;
  uint32_t status = tr::kLastPrintoutLost;
  if (paper_out_) status |= tr::kPaperOut;
  if (paper_low_) status |= tr::kPaperLow;
  if (jam_ != Jam::kNone) status |= tr::kPrinterError;
  if (jam_ == Jam::kPaper) status |= tr::kPaperJammed;
  if (jam_ == Jam::kCutter) status |= tr::kCutterJammed;
  if (jam_ == Jam::kPresenter) status |= tr::kPresenterJammed;
  // The fault flags must already be set when this runs, as they make up the status, and the rows
  // must still be in ticket_. A lost ticket adds nothing to the printed or burned row counters.
  RecordTicket(status);
  last_printout_lost_ = true;
  ticket_.Clear();
  Save();
}

void Printer::InformationPrintout() {
  // A ticket under way is finished first, so the printout stands on its own.
  if (ticket_.rows() > 0) EndTicket(pcl::kCutNone, "print");
  const IdentityTexts identity = IdentityOf(kind_);
  // Read after the ticket under way was ended, so the figures include that ticket but not this
  // printout, which EndTicket counts below.
  const PrinterCounters& c = state_.counters;
  char length[48];
  std::snprintf(length, sizeof length, "PRINTED LENGTH %.3f M",
                static_cast<double>(c.printed_dot_rows) / (kDotsPerMillimetre * 1000.0));
  char mask[40];
  std::snprintf(mask, sizeof mask, "FIRMWARE PATCH MASK %08X", state_.firmware_patch_mask);
  char density[32];
  std::snprintf(density, sizeof density, "PRINT DENSITY %+d%%", density_);
  const std::vector<std::string> lines = {
      "TREVALO " + std::string(ModelName(kind_.model)) +
          (kind_.edition == Edition::kQz ? " QZ EDITION" : " FIRST EDITION"),
      "PART NUMBER " + std::string(identity.part_number),
      "SERIAL NUMBER " + std::string(identity.serial_number),
      "FIRMWARE " + std::string(identity.firmware_part_number) + " " + std::string(identity.firmware_version),
      mask,
      "PRINT SPEED " + std::to_string(speed_) + " MM/S",
      density,
      length,
      "CUTS " + std::to_string(c.cuts) + "  TICKETS " + std::to_string(c.tickets),
  };
  ticket_ = RenderTextPrintout(HeadDots(kind_.model), lines);
  EndTicket(pcl::kCutFull, "information printout");
}

// For calls from outside the command stream. The reset command goes to Reset directly, because
// clearing received_ there would take away the buffer TakeReceived is still reading; bytes behind
// that command are therefore still carried out.
void Printer::ResetRequest() {
  // A restart empties the receive buffer with the command half received.
  stream_.DropPartialCommand();
  received_.clear();
  held_.reset();
  Reset();
}

void Printer::Reset() {
  // Comes before the defaults are restored, so that the lost ticket's record shows the density and
  // speed it was printed with.
  if (ticket_.rows() > 0) LoseTicket();
  ticket_spoiled_ = false;
  exchange_.Abandon();
  density_ = DefaultDensityOf(kind_.edition, state_.configuration);
  speed_ = DefaultSpeedOf(kind_.edition, state_.configuration);
  last_row_.clear();
  ++state_.counters.system_starts;
  Save();
}

void Printer::PresenterControl(std::span<const uint8_t> parameters) {
  constexpr uint8_t kDocumentEnd = 1;
  constexpr uint8_t kPageEnd = 4;
  if (!kind_.presenter_fitted || jam_ == Jam::kPresenter) return;
  if (parameters[0] != kPageEnd && parameters[0] != kDocumentEnd) return;
  // With nothing loaded the command changes nothing, and the taken flag keeps its value. Otherwise
  // everything loaded leaves at once: three printouts add 3 to the ejected counter.
  if (presenter_loaded_ == 0) return;
  state_.counters.presenter_ejected += presenter_loaded_;
  presenter_loaded_ = 0;
  presenter_taken_ = true;
  Save();
}

void Printer::AnswerRecords(uint8_t mask, std::vector<uint8_t>& answers) {
  // One snapshot serves all records, so they agree with each other. They go out in the order of
  // kRecordAnswers, and mask bits not in that table are ignored.
  const PrinterSnapshot snapshot = Snapshot();
  for (const pcl::RecordAnswer& record : pcl::kRecordAnswers) {
    if (mask & record.bit) Answer(record.id, *BuildRecord(record.bit, snapshot), answers);
  }
}

void Printer::Answer(uint8_t answer_id, const std::vector<uint8_t>& data, std::vector<uint8_t>& answers) {
  // Silence affects the answer alone: the command behind it has been carried out all the same.
  if (silenced()) {
    ++traffic_.answers_silenced;
    return;
  }
  // A wrong id is one no answer has; a wrong length is one byte short, and
  // the data is cut to match, as a printer whose firmware miscounts would.
  const uint8_t id = static_cast<uint8_t>(wrong_id_ ? answer_id ^ 0x80 : answer_id);
  // With the length fault on, ten bytes of data go out as a header saying 9 and nine bytes, so the
  // stream stays in step. Empty data has nothing to shorten.
  const size_t length = wrong_length_ && !data.empty() ? data.size() - 1 : data.size();
  const pcl::AnswerHeader head = pcl::MakeAnswerHeader(id, static_cast<uint8_t>(length));
  answers.insert(answers.end(), {head.esc, head.family, head.id, head.length});
  answers.insert(answers.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(length));
  ++traffic_.answers_sent;
}

// Needs ticket_ still filled and the ticket or lost-ticket counter already raised: after 40
// printed and 2 lost tickets the record is number 42.
void Printer::RecordTicket(uint32_t status) {
  const PrinterSnapshot s = Snapshot();
  const PrinterCounters& c = state_.counters;
  TicketRecord t;
  t.number = static_cast<uint32_t>(std::min<uint64_t>(c.tickets + c.lost_tickets, UINT32_MAX));
  // Stored in tenths, so 150 becomes 1500; speeds above 6553 are held at 65535.
  t.speed = static_cast<uint16_t>(std::min<uint32_t>(speed_ * 10u, UINT16_MAX));
  t.density = density_;
  t.temperature_minimum = ClampToInt8(ambient_temperature_);
  t.temperature_maximum = ClampToInt8(std::max<int>(ambient_temperature_, s.head_temperature));
  t.voltage_maximum = PrinterSnapshot{}.board_voltage;
  t.voltage_minimum = static_cast<uint16_t>(t.voltage_maximum - kVoltageSagWhilePrinting);
  t.dot_lines = static_cast<uint16_t>(std::min<uint32_t>(ticket_.rows(), UINT16_MAX));
  t.empty_dot_lines = static_cast<uint16_t>(std::min<uint32_t>(ticket_.rows() - ticket_.burned_rows(), UINT16_MAX));
  t.dots_per_line = static_cast<uint16_t>(ticket_.width_dots());
  for (uint8_t byte : ticket_.dots()) t.black_dots += static_cast<uint32_t>(std::popcount(byte));
  // Darker and colder take longer burns.
  const int burn = 300 + 2 * density_ + 5 * std::max(0, 20 - static_cast<int>(ambient_temperature_));
  t.burn_time_minimum = static_cast<uint16_t>(std::clamp(burn, 50, 60000));
  t.burn_time_maximum = static_cast<uint16_t>(t.burn_time_minimum + 120);
  t.powering_time = ticket_.burned_rows() * ((t.burn_time_minimum + t.burn_time_maximum) / 2u);
  // Rows divided by dots per millimetre give the length, so the result is in milliseconds: 100 mm
  // at 150 mm/s takes 666. A speed of 0 can be set by the host and must not reach the division.
  t.printing_duration = speed_ == 0 ? 0 : ticket_.rows() * 1000u / (kDotsPerMillimetre * speed_);
  t.ticket_duration = t.printing_duration + 250;
  t.status = status;
  t.paper_low = s.paper_low;
  // Newest first, which is what makes the index in a ticket inquiry count back from the latest
  // ticket; the oldest drops off when the slots are full.
  ticket_records_.push_front(t);
  if (ticket_records_.size() > layout::block_inquiry::kTicketSlots) ticket_records_.pop_back();
}

void Printer::SetPaperOut(bool on) {
  // A paper load is counted when paper returns after running out, not when the flag is cleared
  // again.
  if (paper_out_ && !on) {
    ++state_.counters.paper_loads;
    paper_out_ = false;
    Save();
  }
  const bool arose = on && !paper_out_;
  // Set before FaultArose, so that the lost ticket's status names the missing paper.
  paper_out_ = on;
  if (arose) FaultArose();
}

void Printer::SetPaperLow(bool on) { paper_low_ = on; }
void Printer::SetCoverOpen(bool open) {
  const bool arose = open && !cover_open_;
  cover_open_ = open;
  if (arose) FaultArose();
}

void Printer::SetBusy(bool on) { busy_ = on; }
void Printer::SetAmbientTemperature(int16_t celsius) { ambient_temperature_ = celsius; }
void Printer::SetWrongAnswerId(bool on) { wrong_id_ = on; }
void Printer::SetWrongAnswerLength(bool on) { wrong_length_ = on; }

void Printer::SetJam(Jam jam) {
  // Two separate questions: a change from a paper jam to a cutter jam is a new jam to count, but
  // no new fault, as the ticket was lost at the first one. Setting the same jam again does
  // nothing.
  const bool new_jam = jam != Jam::kNone && jam != jam_;
  const bool arose = jam != Jam::kNone && jam_ == Jam::kNone;
  jam_ = jam;
  if (arose) FaultArose();
  if (!new_jam) return;
  PrinterCounters& c = state_.counters;
  if (jam == Jam::kPaper) ++c.paper_jams;
  if (jam == Jam::kCutter) ++c.cutter_jams;
  if (jam == Jam::kPresenter) ++c.presenter_jams;
  Save();
}

void Printer::SilenceFor(uint32_t milliseconds) {
  // Zero ends the silence at once; another call replaces the time left rather than adding to it.
  silence_active_ = milliseconds > 0;
  silence_until_ = platform::TickCount() + milliseconds;
}

bool Printer::silenced() const {
  // Compared as a signed distance so that the 32-bit counter may wrap meanwhile.
  return silence_active_ && static_cast<int32_t>(silence_until_ - platform::TickCount()) > 0;
}

void Printer::PowerOff() { Save(); }

PrinterSnapshot Printer::Snapshot() const {
  PrinterSnapshot s;
  s.kind = kind_;
  s.paper_out = paper_out_;
  s.paper_low = paper_low_;
  s.cover_open = cover_open_;
  s.busy = busy_;
  s.printing = ticket_.rows() > 0;
  s.last_printout_lost = last_printout_lost_;
  s.jam = jam_;
  s.head_temperature = static_cast<int16_t>(ambient_temperature_ + (s.printing ? kHeatingWhilePrinting : 0));
  // Just the low byte of the ticket count, so ticket 257 has job id 1.
  s.job_id = static_cast<uint8_t>(state_.counters.tickets);
  s.presenter_pages_loaded = presenter_loaded_;
  s.presenter_printouts_taken = presenter_taken_;
  s.firmware_patch_mask = state_.firmware_patch_mask;
  s.counters = state_.counters;
  s.powered_ms = static_cast<uint32_t>(platform::TickCount() - powered_since_);
  // Adds the seconds not yet folded into the counters, and to the copy alone. Since
  // FoldTimePowered moves powered_since_ forward, no second is counted twice.
  s.counters.time_powered_seconds += s.powered_ms / 1000;
  return s;
}

void Printer::FoldTimePowered() {
  const uint32_t seconds = static_cast<uint32_t>(platform::TickCount() - powered_since_) / 1000;
  state_.counters.time_powered_seconds += seconds;
  // Moves on by whole seconds and keeps the rest: after 2700 ms, 2 seconds are counted and 700 ms
  // remain. Starting again from the current tick would lose that part at every save.
  powered_since_ += seconds * 1000;
}

void Printer::Save() {
  // Folded first so that the saved state has the powered time up to now; this is also what
  // PowerOff relies on. The saver may be empty, and then the state lives in memory alone.
  FoldTimePowered();
  if (saver_) saver_(state_);
}

}  // namespace twl::sim
