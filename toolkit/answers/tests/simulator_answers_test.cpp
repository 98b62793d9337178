// The decoders against the simulated printer: requests built by the package's
// own builders, answers split by its own head check and decoded, for every
// kind of printer and a range of states. Each state must come out valid and
// show in the texts the way a service technician would expect to see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/answers/block_decoders.h"
#include "toolkit/answers/inquiry_commands.h"
#include "toolkit/answers/record_decoders.h"
#include "common/checksum.h"
#include "toolkit/answers/tests/lit_texts.h"
#include "platform/core/tick.h"
#include "sim/printer.h"

namespace twl::answers {
namespace {

using Bytes = std::vector<uint8_t>;

// Accepts a ticket by answering with the number the printer gave it. The image is dropped and the
// error string stays untouched, so no test leaves files behind.
class DiscardTickets final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage&, const sim::TicketDetails& details, std::string&) override {
    return details.number;
  }
};

// The left operand is taken by value and extended, so the callers' rows stay as they were. Bytes
// is a std::vector, so argument-dependent lookup would search std and not find this operator; it
// is found because its users stand in the same namespace.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A command is four head bytes and then the parameters. The fourth byte counts the parameters, so
// at most 255 fit; DotLine({0xF0, 0x0F}) gets the count 2.
Bytes PrintControl(uint8_t code, const Bytes& parameters) {
  Bytes b = {pcl::kEsc, pcl::kFamilyPrintControl, code, static_cast<uint8_t>(parameters.size())};
  return b + parameters;
}
Bytes DotLine(const Bytes& row) { return PrintControl(pcl::kPcDotLine, row); }
Bytes EndOfPrint(uint8_t cut) { return PrintControl(pcl::kPcEndOfPrint, {cut}); }
// One row, repeated 39 times, gives 40 rows, and the end of print closes the ticket. F0 0F sets 4
// + 4 = 8 dots, so a ticket has 8 x 40 = 320 black dots. The expected lengths and dot counts
// further down rest on these numbers.
Bytes Ticket() { return DotLine({0xF0, 0x0F}) + PrintControl(pcl::kPcRepeatDotLine, {39}) + EndOfPrint(2); }

struct Records {
  DecodedStatus status;
  DecodedInformation information;
  DecodedSensors sensors;
  DecodedFlash flash;
  DecodedPresenter presenter;
  DecodedLifeCycle life_cycle;
  DecodedRecordedData recorded;
};

// Puts one printer in its factory state together with the clock and ticket output it runs on, and
// turns inquiries into checked answer data. Build a new one for each case, and let the old one go
// first, because the clock is replaced for as long as the object lives.
class SimulatedPrinter {
 public:
  explicit SimulatedPrinter(sim::PrinterKind kind)
      : kind_(kind),
        printer_(kind, sim::FactoryState(kind), output_, [](const sim::PrinterState&) { return true; }) {}

  // The answers start empty on each call, so what an earlier command returned cannot mix with this
  // one. The setups use it for its effect on the printer and drop the result.
  Bytes Send(std::span<const uint8_t> bytes) {
    Bytes answers;
    printer_.Receive(bytes, answers);
    return answers;
  }

  // All seven records in one inquiry, read back in bit order as a tool does.
  Records AllRecords() {
    // 0x7F sets bits 0 to 6, one for each of the seven records. The spans collected below point
    // into this stream without copying it, so it has to stay alive until the last decoder has run.
    const Bytes stream = Send(RecordInquiryRequest(0x7F));
    std::span<const uint8_t> rest = stream;
    std::vector<std::span<const uint8_t>> data;
    // The table's order is also the order of the indexes used below: data[0] is the status and
    // data[6] the recorded data. A change to the table's order has to be followed there.
    for (const pcl::RecordAnswer& record : pcl::kRecordAnswers) {
      const auto answer = AnswerData(rest, record.id, record.length);
      EXPECT_TRUE(answer.has_value()) << "record " << int{record.id};
      // Stopping here keeps the fixed indexes below in range: after a missing record, data would
      // hold fewer than seven spans.
      if (!answer) return {};
      data.push_back(*answer);
      // Steps over the four head bytes and the data, so that the next head check starts exactly at
      // the next answer. A wrong length in one record therefore shows up as a failure in the one
      // after it.
      rest = rest.subspan(4 + answer->size());
    }
    // Bytes left over would mean that the printer sent more than was asked for.
    EXPECT_TRUE(rest.empty());
    Records r;
    r.status = DecodeStatus(data[0]);
    r.information = DecodeInformation(data[1]);
    r.sensors = DecodeSensors(data[2]);
    r.flash = DecodeFlash(data[3]);
    // The presenter record is decoded with knowledge from the status record, so the status has to
    // come first. valid() is tested before the record is dereferenced; an invalid status counts as
    // no presenter.
    const bool available = r.status.valid() && (r.status.record->status_bits.value() & kStatusPresenterAvailable);
    r.presenter = DecodePresenter(data[4], available);
    r.life_cycle = DecodeLifeCycle(data[5]);
    r.recorded = DecodeRecordedData(data[6]);
    return r;
  }

  // One block of the QZ edition's block inquiry; empty when it did not come.
  Bytes Block(uint32_t mask, std::span<const uint8_t> arguments = {}) {
    // A mask that names no known block ends here with an empty result, before anything is sent.
    const auto block = BlockAnswerOfMask(mask);
    if (!block) return {};
    const Bytes stream = Send(BlockInquiryRequest(mask, arguments));
    // The data are a view into the local stream, which is why the return below copies them out.
    const auto data = AnswerData(stream, block->id, block->length);
    if (!data) return {};
    EXPECT_EQ(stream.size(), 4u + data->size()) << "one answer, nothing after it";
    return Bytes(data->begin(), data->end());
  }

  sim::Printer& printer() { return printer_; }
  const sim::PrinterKind& kind() const { return kind_; }

 private:
  // Members are built in the order of declaration and destroyed in reverse. The clock is therefore
  // replaced before the printer starts and outlives it, and output_ exists before printer_ is
  // given it. Keep printer_ last.
  platform::FakeTickCounter clock_{5000};
  sim::PrinterKind kind_;
  DiscardTickets output_;
  sim::Printer printer_;
};

// An unknown label is a test failure and not just false. Otherwise an EXPECT_FALSE with a mistyped
// or renamed label would pass without testing anything.
bool Lit(const DecodedStatus& status, std::string_view label) {
  for (const LitLabel& l : status.status_labels) {
    if (l.text == label) return l.lit;
  }
  ADD_FAILURE() << "no label " << label;
  return false;
}

using ::twl::answers::testing::LitTexts;

// Five of the eight possible combinations: both models, both editions, and each edition with and
// without a presenter. The fields are model, edition and presenter fitted.
const sim::PrinterKind kKinds[] = {
    {sim::Model::kM24, sim::Edition::kFirst, false}, {sim::Model::kM24, sim::Edition::kQz, true},
    {sim::Model::kM37, sim::Edition::kFirst, true},  {sim::Model::kM37, sim::Edition::kQz, false},
    {sim::Model::kM37, sim::Edition::kQz, true},
};

std::string KindName(const sim::PrinterKind& kind) {
  return std::string(sim::ModelName(kind.model)) + " " + std::string(sim::EditionName(kind.edition)) +
         (kind.presenter_fitted ? " with presenter" : "");
}

// setup acts on a fresh printer before the records are read; check then sees the decoded records.
// It also gets the kind, because some expectations hold just for printers with a presenter.
struct StateCase {
  const char* what;
  std::function<void(SimulatedPrinter&)> setup;
  std::function<void(const Records&, const sim::PrinterKind&)> check;
};

const StateCase kStates[] = {
    {"ready", [](SimulatedPrinter&) {},
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PRINTER READY"));
       EXPECT_EQ(r.status.state, "IDLE");
       EXPECT_EQ(r.status.error, "[0000]");
       EXPECT_TRUE(LitTexts(r.status.error_kinds).empty());
       // The literal is split because C is a hex digit: written in one piece, the escape would
       // swallow it and become \xB0C, which does not fit a char.
       EXPECT_EQ(r.status.head_temperature, "+24 \xB0" "C");
       // The rows are addressed by position. Row 0 is the pre-end sensor, row 1 a paper entry, row
       // 3 the head and row 4 the cutter; rows 2 and 8 depend on the printer kind and are tested
       // in the common part.
       EXPECT_EQ(r.sensors.sensors[1].value, "PAPER DETECTED");
       EXPECT_EQ(r.sensors.sensors[3].value, "HEAD DOWN");
       EXPECT_EQ(r.sensors.sensors[3].reading, "LOW");
     }},
    {"paper out", [](SimulatedPrinter& p) { p.printer().SetPaperOut(true); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PAPER OUT DETECTED"));
       EXPECT_FALSE(Lit(r.status, "PRINTER READY"));
       EXPECT_EQ(r.status.state, "OUT OF PAPER");
       // Paper that has run out has also passed the pre-end sensor, so both rows must change
       // although the setup sets just one condition.
       EXPECT_EQ(r.sensors.sensors[0].value, "ACTIVE");  // pre-end
       EXPECT_EQ(r.sensors.sensors[1].value, "NO PAPER");
     }},
    {"paper low", [](SimulatedPrinter& p) { p.printer().SetPaperLow(true); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PAPER LOW DETECTED"));
       // Low paper is a warning: unlike paper out, it must leave the printer ready.
       EXPECT_TRUE(Lit(r.status, "PRINTER READY"));
       EXPECT_EQ(r.sensors.sensors[0].value, "ACTIVE");
     }},
    {"cover open", [](SimulatedPrinter& p) { p.printer().SetCoverOpen(true); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PRINT HEAD UP DETECTED"));
       EXPECT_EQ(r.status.state, "PRINT HEAD UP");
       EXPECT_EQ(r.sensors.sensors[3].value, "HEAD UP");
       EXPECT_EQ(r.sensors.sensors[3].reading, "HIGH");
     }},
    {"paper jam", [](SimulatedPrinter& p) { p.printer().SetJam(sim::Jam::kPaper); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PRINTER ERROR"));
       EXPECT_EQ(r.status.state, "ERROR");
       // Comparing the whole list also proves that no second error kind is lit, which a single
       // Lit() call would not show.
       EXPECT_EQ(LitTexts(r.status.error_kinds), std::vector<std::string>{"PAPER JAMMED"});
       EXPECT_EQ(LitTexts(r.status.error_phases), std::vector<std::string>{"DURING PRINT"});
       EXPECT_EQ(r.recorded.paper_jams, "1");
     }},
    {"cutter jam", [](SimulatedPrinter& p) { p.printer().SetJam(sim::Jam::kCutter); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_EQ(LitTexts(r.status.error_kinds), std::vector<std::string>{"CUTTER JAMMED"});
       EXPECT_EQ(LitTexts(r.status.error_phases), std::vector<std::string>{"DURING END OF PRINT"});
       EXPECT_EQ(r.sensors.sensors[4].value, "CUTTING");
       EXPECT_EQ(r.recorded.cutter_jams, "1");
     }},
    {"presenter jam", [](SimulatedPrinter& p) { p.printer().SetJam(sim::Jam::kPresenter); },
     [](const Records& r, const sim::PrinterKind& kind) {
       // The jam is set for printers without a presenter too, and their status record has to
       // report it just the same. What the presenter record says about it is tested where one is
       // fitted.
       EXPECT_EQ(LitTexts(r.status.error_kinds), std::vector<std::string>{"PRESENTER JAMMED"});
       EXPECT_EQ(LitTexts(r.status.error_phases), std::vector<std::string>{"WHILE PRESENTING"});
       if (kind.presenter_fitted) {
         EXPECT_EQ(r.presenter.state, "STALLED");
         EXPECT_EQ(LitTexts(r.presenter.status_labels), std::vector<std::string>{"PRESENTER JAMMED"});
       }
     }},
    {"busy", [](SimulatedPrinter& p) { p.printer().SetBusy(true); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PRINTER BUSY"));
       EXPECT_FALSE(Lit(r.status, "PRINTER READY"));
     }},
    {"arctic", [](SimulatedPrinter& p) { p.printer().SetAmbientTemperature(-40); },
     [](const Records& r, const sim::PrinterKind&) {
       // The text has a sign and at least two digits: -40 here, -05 and +00 in the two cases that
       // follow. Values below zero show whether the decoder treats the reading as signed.
       EXPECT_EQ(r.status.head_temperature, "-40 \xB0" "C");
       EXPECT_EQ(r.sensors.head_temperature.value, "-40 \xB0" "C");
     }},
    {"frost", [](SimulatedPrinter& p) { p.printer().SetAmbientTemperature(-5); },
     [](const Records& r, const sim::PrinterKind&) { EXPECT_EQ(r.status.head_temperature, "-05 \xB0" "C"); }},
    {"freezing point", [](SimulatedPrinter& p) { p.printer().SetAmbientTemperature(0); },
     [](const Records& r, const sim::PrinterKind&) { EXPECT_EQ(r.status.head_temperature, "+00 \xB0" "C"); }},
    {"hot head", [](SimulatedPrinter& p) { p.printer().SetAmbientTemperature(70); },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "PRINT HEAD TEMP ALERT"));
       EXPECT_EQ(r.status.head_temperature, "+70 \xB0" "C");
     }},
    {"printing", [](SimulatedPrinter& p) { p.Send(DotLine({0xFF})); },
     [](const Records& r, const sim::PrinterKind&) {
       // The setup sends a row but no end of print, so the ticket is still open when the records
       // are read.
       EXPECT_EQ(r.status.state, "PRINTING");
       EXPECT_TRUE(Lit(r.status, "PRINTER BUSY"));
       // One black row lifts the head from the +24 of the ready case by 8 degrees.
       EXPECT_EQ(r.status.head_temperature, "+32 \xB0" "C");
     }},
    {"printout lost",
     [](SimulatedPrinter& p) {
       // The order makes the loss: a row opens the ticket, the paper runs out, and the end of
       // print arrives without paper. Putting paper back must not clear the lost printout, and it
       // counts as one paper load.
       p.Send(DotLine({0xFF}));
       p.printer().SetPaperOut(true);
       p.Send(EndOfPrint(2));
       p.printer().SetPaperOut(false);
     },
     [](const Records& r, const sim::PrinterKind&) {
       EXPECT_TRUE(Lit(r.status, "LAST PRINTOUT LOST"));
       EXPECT_EQ(r.recorded.paper_loads, "1");
     }},
    {"tickets printed in the cold",
     [](SimulatedPrinter& p) {
       // The cold has to be set before the first ticket, since the whole distance is expected in
       // the below-zero counter.
       p.printer().SetAmbientTemperature(-10);
       for (int i = 0; i < 8; ++i) p.Send(Ticket());
     },
     [](const Records& r, const sim::PrinterKind& kind) {
       EXPECT_EQ(r.recorded.paper_cuts, "8");
       EXPECT_EQ(r.life_cycle.paper_cuts, "8");
       EXPECT_EQ(r.recorded.distance_burned, "0.040 m");  // 8 tickets of 40 rows, 5 mm each
       EXPECT_EQ(r.recorded.distance_burned_below_0c, "0.040 m");
       EXPECT_EQ(r.recorded.distance_burned_above_50c, "0.000 m");
       if (kind.presenter_fitted) {
         EXPECT_EQ(r.presenter.pages_loaded, "8");
         EXPECT_EQ(r.presenter.pages_processed, "8");
         // The clock is not advanced after the last cut, and the ticket must still show as
         // standing in the presenter.
         EXPECT_TRUE(Lit(r.status, "PRESENTER ACTIVE"));
         EXPECT_TRUE(Lit(r.status, "PAPER IN CHUTE DETECTED"));
       }
     }},
};

// Runs the 15 states on each of the 5 kinds, 75 pairs in all. A new printer for each pair keeps
// counters and jams of one state out of the next.
TEST(SimulatedPrinterAnswers, EveryRecordDecodesInEveryState) {
  for (const sim::PrinterKind& kind : kKinds) {
    for (const StateCase& state : kStates) {
      // Names the pair in the failure message; the line number alone would not tell which of them
      // failed.
      SCOPED_TRACE(KindName(kind) + ", " + state.what);
      SimulatedPrinter printer(kind);
      state.setup(printer);
      const Records r = printer.AllRecords();
      // ASSERT and not EXPECT, because the texts of a record that did not decode say nothing. It
      // leaves the whole test, so the pairs after a failing one are not run.
      ASSERT_TRUE(r.status.valid());
      ASSERT_TRUE(r.information.valid());
      ASSERT_TRUE(r.sensors.valid());
      ASSERT_TRUE(r.flash.valid());
      ASSERT_TRUE(r.presenter.valid());
      ASSERT_TRUE(r.life_cycle.valid());
      ASSERT_TRUE(r.recorded.valid());

      // What holds for every simulated printer.
      EXPECT_NE(r.status.state, "UNKNOWN");
      EXPECT_NE(r.information.part_number, "UNDEFINED");
      EXPECT_NE(r.information.serial_number, "UNDEFINED");
      EXPECT_EQ(r.information.firmware_patch_code, "[00000000]");
      EXPECT_EQ(r.flash.areas[0].status, "CORRECT");
      EXPECT_NE(r.flash.areas[0].information, "UNDEFINED");
      EXPECT_EQ(r.status.board_voltage, "24.0 V");
      for (const SensorRow& row : r.sensors.sensors) {
        // A sensor that is not fitted may show other texts, such as N/A for row 8 below, so the
        // rule is applied to fitted ones.
        if (row.fitted) {
          EXPECT_NE(row.value, "INVALID") << row.label;
          EXPECT_NE(row.kind, "INVALID") << row.label;
        }
      }
      EXPECT_EQ(Lit(r.status, "PRESENTER AVAILABLE"), kind.presenter_fitted);
      if (kind.presenter_fitted) {
        EXPECT_EQ(r.presenter.type, "LOOP PRESENTER");
        EXPECT_NE(r.presenter.state, "UNDEFINED");
        EXPECT_EQ(r.sensors.sensors[8].kind, "REFLEX");
      } else {
        EXPECT_EQ(r.presenter.type, "NO PRESENTER AVAILABLE");
        EXPECT_EQ(r.sensors.sensors[8].value, "N/A");
        EXPECT_FALSE(r.sensors.sensors[8].fitted);
      }
      EXPECT_EQ(r.sensors.sensors[2].fitted, kind.model == sim::Model::kM37) << "the M24 has one entry sensor";
      // The state's own expectations come last, when all seven records are known to be valid.
      state.check(r, kind);
    }
  }
}

TEST(SimulatedPrinterAnswers, TimePoweredAdvancesWithTheClock) {
  // Built by hand and not through SimulatedPrinter, which keeps its clock private, while this test
  // has to advance it. The clock must stand before the printer for the same reason as there.
  platform::FakeTickCounter clock(1000);
  DiscardTickets output;
  const sim::PrinterKind kind{};
  sim::Printer printer(kind, sim::FactoryState(kind), output, [](const sim::PrinterState&) { return true; });
  // 2 days, 3 hours and 4 minutes are 51 hours and 4 minutes, or 3064 minutes: 183840000 ms, well
  // inside 32 bits. The start value of 1000 must not show in the result, as time counts from when
  // the printer was built.
  clock.Advance(((2 * 24 + 3) * 60 + 4) * 60 * 1000u);
  Bytes answers;
  printer.Receive(RecordInquiryRequest(pcl::kRecordLifeCycle), answers);
  const auto data = AnswerData(answers, pcl::kAnswerLifeCycle, pcl::kLengthLifeCycle);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(DecodeLifeCycle(*data).time_powered, "00 years, 02 days, 03 hours, 04 minutes");
}

TEST(SimulatedPrinterAnswers, BlocksOfTheQzEditionDecode) {
  for (bool presenter : {false, true}) {
    SimulatedPrinter printer({sim::Model::kM37, sim::Edition::kQz, presenter});
    for (bool paper : {true, false}) {
      SCOPED_TRACE(std::string(presenter ? "presenter" : "no presenter") + (paper ? ", paper" : ", no paper"));
      // Both paper states run on the same printer, so the second pass also shows that the readings
      // follow a change and are not fixed at the start.
      printer.printer().SetPaperOut(!paper);

      const DecodedSensorInfo info = DecodeSensorInfo(printer.Block(kBlockSensorInfo));
      ASSERT_TRUE(info.valid());
      EXPECT_EQ(info.paper_entry.configuration, "DYNAMIC");
      EXPECT_EQ(info.paper_entry.applied_current, "11.8 mA");
      // The voltage follows the paper while the applied current above stays the same in both
      // passes.
      EXPECT_EQ(info.paper_entry.measured_voltage, paper ? "3.8 V" : "0.4 V");
      EXPECT_EQ(info.paper_exit.configuration, "15.0 mA");
      EXPECT_NE(info.presenter_exit.configuration, "INVALID");

      const DecodedSensorAdjustment samples = DecodeSensorAdjustment(printer.Block(kBlockSensorAdjustment));
      ASSERT_TRUE(samples.valid());
      EXPECT_EQ(samples.paper_entry_samples[0], paper ? "0.8 V" : "0.2 V");

      const DecodedMemoryInfo memory = DecodeMemoryInfo(printer.Block(kBlockMemoryInfo));
      ASSERT_TRUE(memory.valid());
      // The numbers are padded to a fixed width, so the blanks are part of the expectation.
      EXPECT_EQ(memory.rows[5].text, "TOTAL    8192 | CURRENT    1200 | MAX    5600 (BYTES)");

      const DecodedRecordingInfo recording = DecodeRecordingInfo(printer.Block(kBlockRecordingInfo));
      ASSERT_TRUE(recording.valid());
      EXPECT_EQ(recording.write_cycle_limit, "100000 TIMES");
    }
  }
}

TEST(SimulatedPrinterAnswers, ManufacturingAndConfigurationBlocksOfTheQzEdition) {
  // One simulated printer at a time: each runs on the replaced clock.
  {
    SimulatedPrinter printer({sim::Model::kM37, sim::Edition::kQz, true});
    const Bytes manufacturing = printer.Block(kBlockManufacturing);
    // The fixed offsets read below need the full length, so a short block has to end the test
    // here.
    ASSERT_EQ(manufacturing.size(), pcl::kLengthManufacturing);
    const Bytes information = printer.Send(RecordInquiryRequest(pcl::kRecordInformation));
    // The serial number stands at offset 4 of the block and after the part
    // number in the information record; both name the same printer.
    const std::string serial(reinterpret_cast<const char*>(manufacturing.data() + 4));
    // std::search finds an empty pattern at the very start, so without this line an empty serial
    // number would pass the next check.
    EXPECT_FALSE(serial.empty());
    EXPECT_NE(std::search(information.begin(), information.end(), serial.begin(), serial.end()), information.end());
    // The head width stands in the upper four bits of this byte; the shift drops the lower four,
    // whatever they hold.
    EXPECT_EQ(manufacturing[55 + 3] >> 4, 2) << "80 mm head of the M37";

    const Bytes configuration = printer.Block(kBlockConfiguration);
    ASSERT_EQ(configuration.size(), pcl::kLengthQzConfiguration);
    EXPECT_EQ(configuration[2], pcl::kLengthQzConfiguration);
    // The checksum is stored low byte first, directly behind the 171 bytes it covers: 34 12 would
    // read as 0x1234.
    const uint16_t crc = static_cast<uint16_t>(configuration[171] | configuration[172] << 8);
    EXPECT_EQ(crc, Crc16X25(std::span(configuration).first(171)));
    // The block must be the stored one byte for byte, which also covers bytes that no decoder
    // looks at.
    EXPECT_EQ(configuration, printer.printer().state().configuration);
  }

  // Built after the scope above has released the other printer and its clock. A first edition
  // printer does not answer the block inquiry, which Block() turns into an empty result.
  SimulatedPrinter first_edition({sim::Model::kM37, sim::Edition::kFirst, false});
  EXPECT_TRUE(first_edition.Block(kBlockManufacturing).empty());
}

TEST(SimulatedPrinterAnswers, MarkTestAndTicketRecordsDecode) {
  SimulatedPrinter printer({sim::Model::kM37, sim::Edition::kQz, true});
  // The inquiries before the first test and ticket are made on purpose: an empty slot has to
  // decode to its own texts and not to leftovers.
  EXPECT_EQ(DecodeMarkTest(printer.Block(kBlockMarkTest)).print_status, "UNDEFINED") << "no test run yet";
  const uint8_t index0[] = {0};
  EXPECT_EQ(DecodeTicketRecord(printer.Block(kBlockTicketRecord, index0)).ticket_number, "N/A") << "empty slot";

  printer.Send(PaperMarkTestCommand(1, 200, 150));
  const DecodedMarkTest mark = DecodeMarkTest(printer.Block(kBlockMarkTest));
  ASSERT_TRUE(mark.valid());
  EXPECT_EQ(mark.print_counter, "1");
  EXPECT_EQ(mark.print_status, "PRINT COMPLETED");
  EXPECT_EQ(mark.page_counter, "2");
  EXPECT_EQ(mark.page_length, "80.0 mm");
  // Two pages of 80.0 mm give the 160.0 mm, so the three values have to agree with each other.
  EXPECT_EQ(mark.print_length, "160.0 mm");
  EXPECT_EQ(mark.paper_mark_detected, "DETECTED");
  EXPECT_EQ(mark.sensor_threshold, "2.5 V");

  // Three tickets follow: a cold one, a warm one and one that is lost. They get the numbers 1 to
  // 3, so the mark test above has not used up a number.
  printer.printer().SetAmbientTemperature(-8);
  printer.Send(Ticket());
  printer.printer().SetAmbientTemperature(22);
  printer.Send(Ticket());
  printer.Send(DotLine({0xFF}));
  printer.printer().SetJam(sim::Jam::kCutter);  // the ticket under way is lost at once

  // The index counts back from the latest ticket: 0 is number 3, 1 is number 2 and 2 is number 1.
  const uint8_t newest[] = {0};
  const DecodedTicketRecord lost = DecodeTicketRecord(printer.Block(kBlockTicketRecord, newest));
  ASSERT_TRUE(lost.valid());
  EXPECT_EQ(lost.ticket_number, "3");
  // 0x85 has three bits set, 0x80, 0x04 and 0x01, and three texts must come out.
  EXPECT_EQ(lost.ticket_status, "[00000085]\nPRINTER ERROR, CUTTER JAMMED, LAST PRINTOUT LOST");

  const uint8_t middle[] = {1};
  const DecodedTicketRecord warm = DecodeTicketRecord(printer.Block(kBlockTicketRecord, middle));
  ASSERT_TRUE(warm.valid());
  EXPECT_EQ(warm.ticket_number, "2");
  EXPECT_EQ(warm.ticket_status, "[00000000]");
  EXPECT_EQ(warm.head_settings, "MULTI STROBE OFF | DOT HISTORY OFF");
  // 40 lines in 5.0 mm and 640 dots in 80.0 mm are both 8 to the millimetre.
  EXPECT_EQ(warm.dimension, "40 LINES x 640 DOTS | 5.0 MM X 80.0 MM");
  // 8 dots in each of 40 rows are 320. Of 40 x 640 = 25600 dots that is 1.25%, shown as 1.2%.
  EXPECT_EQ(warm.black_dots, "TOTAL 320 | OCCUPATION 1.2%");
  EXPECT_EQ(warm.board_voltage, "MIN 23.6V | MAX 24.0V");

  const uint8_t oldest[] = {2};
  const DecodedTicketRecord cold = DecodeTicketRecord(printer.Block(kBlockTicketRecord, oldest));
  ASSERT_TRUE(cold.valid());
  EXPECT_EQ(cold.ticket_number, "1");
  // The same ticket printed at 22 degrees has both settings off, so the cold alone makes the
  // difference.
  EXPECT_EQ(cold.head_settings, "MULTI STROBE 2X | DOT HISTORY 20%");
  // The head starts at -8 and gains 8 degrees while printing. Unlike the status record, this text
  // does not pad to two digits.
  EXPECT_EQ(cold.head_temperature, "MIN -8\xB0" "C | MAX +0\xB0" "C");
}

}  // namespace
}  // namespace twl::answers
