// Fuzz target of what the simulated printer does with the host's bytes: the
// command framer, and the printer behind it.
//
// The framer must cut the same commands out of a stream however it is split
// into reads; every byte of the stream is a byte of a command, an ignored
// byte, a NUL or part of the command still under way; the commands are well
// formed; and writing them back out gives a stream that frames to the same
// commands with nothing ignored. The printer must likewise do the same
// whichever way the bytes arrive (same answers, tickets and state), and must
// answer each record inquiry with one well-formed answer per known mask bit,
// in ascending bit order.
//
// Input: a printer byte (model, edition, presenter, paper, cover, jam), a
// count byte, that many read lengths (used in turn; 0 is an empty read), then
// the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/printer_command_language.h"
#include "platform/core/tick.h"
#include "sim/command_stream.h"
#include "sim/printer.h"
#include "sim/tests/sim_test_support.h"

namespace {
using twl::sim::Command;
using twl::sim::CommandStream;
using twl::sim::Printer;
using twl::sim::PrinterKind;
using twl::sim::PrinterState;
using twl::sim::test_support::MemoryTicketOutput;
namespace pcl = twl::pcl;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A command as the bytes that carry it.
std::vector<uint8_t> Encode(const Command& command) {
  if (command.lead == pcl::kFormFeed) return {pcl::kFormFeed};
  std::vector<uint8_t> bytes = {command.lead, command.family};
  if (command.lead == pcl::kEsc) bytes.insert(bytes.end(), {command.code, static_cast<uint8_t>(command.parameters.size())});
  bytes.insert(bytes.end(), command.parameters.begin(), command.parameters.end());
  return bytes;
}

void CheckWellFormed(const Command& c) {
  switch (c.lead) {
    case pcl::kFormFeed: Check(c.family == 0 && c.code == 0 && c.parameters.empty()); break;
    case pcl::kGs: Check(c.family == pcl::kRecordInquiry && c.code == 0 && c.parameters.size() == 1); break;
    case pcl::kEsc:
      Check(c.family == pcl::kFamilyPrintControl || c.family == pcl::kFamilyFirmwarePatch ||
            c.family == pcl::kFamilyPrinterControl || c.family == pcl::kFamilyExchange);
      break;
    default: Check(false);
  }
}

// Feeds `stream` in reads of the given lengths, used in turn; with no lengths
// (or only empty ones) in one read.
template <typename FeedPiece>
void FeedInPieces(std::span<const uint8_t> stream, std::span<const uint8_t> lengths, FeedPiece feed) {
  bool any_length = false;
  for (const uint8_t length : lengths) any_length |= length > 0;
  if (!any_length) {
    for (size_t i = 0; i < lengths.size(); ++i) feed(std::span<const uint8_t>());
    feed(stream);
    return;
  }
  size_t at = 0;
  for (size_t turn = 0; at < stream.size(); ++turn) {
    const size_t length = std::min<size_t>(lengths[turn % lengths.size()], stream.size() - at);
    feed(stream.subspan(at, length));
    at += length;
  }
}

struct Framed {
  std::vector<std::vector<uint8_t>> commands;  // each as its bytes
  uint64_t ignored = 0;
  uint64_t nuls = 0;
  bool between_commands = true;
  bool operator==(const Framed&) const = default;
};

Framed Frame(std::span<const uint8_t> stream, std::span<const uint8_t> lengths) {
  CommandStream framer;
  Framed framed;
  FeedInPieces(stream, lengths, [&](std::span<const uint8_t> piece) {
    framer.Feed(piece, [&](const Command& command) {
      CheckWellFormed(command);
      framed.commands.push_back(Encode(command));
    });
  });
  framed.ignored = framer.ignored_bytes();
  framed.nuls = framer.nul_bytes();
  framed.between_commands = framer.between_commands();
  return framed;
}

void CheckFramer(std::span<const uint8_t> stream, std::span<const uint8_t> lengths) {
  const Framed whole = Frame(stream, {});
  Check(Frame(stream, lengths) == whole);

  size_t accounted = whole.ignored + whole.nuls;
  std::vector<uint8_t> rewritten;
  for (const std::vector<uint8_t>& command : whole.commands) {
    accounted += command.size();
    rewritten.insert(rewritten.end(), command.begin(), command.end());
  }
  if (whole.between_commands) {
    Check(accounted == stream.size());
  } else {
    Check(accounted < stream.size());
  }

  const Framed again = Frame(rewritten, {});
  Check(again.commands == whole.commands && again.ignored == 0 && again.nuls == 0 && again.between_commands);
}

// What a printer has done with a stream, for comparing two of them.
struct Outcome {
  std::vector<uint8_t> answers;
  twl::sim::TrafficCounters traffic;
  PrinterState state;
  size_t saves = 0;
  MemoryTicketOutput tickets;
  size_t waiting = 0;  // bytes held because the printer cannot print
};

void Run(const PrinterKind& kind, uint8_t faults, std::span<const uint8_t> stream, std::span<const uint8_t> lengths,
         Outcome& outcome) {
  Printer printer(kind, twl::sim::FactoryState(kind), outcome.tickets, [&outcome](const PrinterState& state) {
    outcome.state = state;
    ++outcome.saves;
    return true;
  });
  if (faults & 0x08) printer.SetPaperOut(true);
  if (faults & 0x10) printer.SetCoverOpen(true);
  if (faults & 0x20) printer.SetJam(twl::sim::Jam::kPresenter);
  if (faults & 0x40) printer.SetJam(twl::sim::Jam::kPaper);
  FeedInPieces(stream, lengths, [&](std::span<const uint8_t> piece) { printer.Receive(piece, outcome.answers); });
  outcome.traffic = printer.traffic();
  outcome.waiting = printer.bytes_waiting();
}

bool SameTickets(const MemoryTicketOutput& a, const MemoryTicketOutput& b) {
  if (a.tickets.size() != b.tickets.size()) return false;
  for (size_t i = 0; i < a.tickets.size(); ++i) {
    const auto& x = a.tickets[i];
    const auto& y = b.tickets[i];
    if (!x.image.SameDots(y.image) || x.details.number != y.details.number || x.origin != y.origin ||
        x.details.density != y.details.density || x.details.speed != y.details.speed || x.details.cut != y.details.cut) {
      return false;
    }
  }
  return true;
}

// The answer heads the record inquiries of `framed` ask for, in order.
std::vector<std::pair<uint8_t, uint8_t>> ExpectedAnswerHeads(const Framed& framed) {
  std::vector<std::pair<uint8_t, uint8_t>> heads;
  for (const std::vector<uint8_t>& command : framed.commands) {
    if (command[0] != pcl::kGs) continue;
    for (const pcl::RecordAnswer& record : pcl::kRecordAnswers) {
      if (command[2] & record.bit) heads.emplace_back(record.id, record.length);
    }
  }
  return heads;
}

void CheckPrinter(uint8_t setup, std::span<const uint8_t> stream, std::span<const uint8_t> lengths) {
  const PrinterKind kind{(setup & 1) ? twl::sim::Model::kM24 : twl::sim::Model::kM37,
                         (setup & 2) ? twl::sim::Edition::kFirst : twl::sim::Edition::kQz, (setup & 4) != 0};
  auto whole = std::make_unique<Outcome>();
  auto split = std::make_unique<Outcome>();
  Run(kind, setup, stream, {}, *whole);
  Run(kind, setup, stream, lengths, *split);
  Check(whole->answers == split->answers);
  Check(whole->state == split->state && whole->saves == split->saves);
  Check(whole->waiting == split->waiting);
  Check(SameTickets(whole->tickets, split->tickets));
  Check(whole->traffic.bytes_received == stream.size() && split->traffic.bytes_received == stream.size());
  Check(whole->traffic.commands == split->traffic.commands && whole->traffic.ignored_bytes == split->traffic.ignored_bytes &&
        whole->traffic.malformed_commands == split->traffic.malformed_commands &&
        whole->traffic.unhandled_commands == split->traffic.unhandled_commands &&
        whole->traffic.answers_sent == split->traffic.answers_sent);

  const std::optional<std::vector<twl::sim::test_support::Answer>> answers =
      twl::sim::test_support::SplitAnswers(whole->answers);
  Check(answers.has_value());
  // Block inquiries and the data exchange answer too; the record inquiries'
  // answers, picked out by their ids, come one per bit in ascending bit order.
  std::vector<std::pair<uint8_t, uint8_t>> record_answers;
  for (const auto& answer : *answers) {
    for (const pcl::RecordAnswer& record : pcl::kRecordAnswers) {
      if (answer.id == record.id) record_answers.emplace_back(answer.id, answer.length);
    }
  }
  // A printer that cannot print holds everything from its first printing
  // command on, so it has answered the inquiries before that one only.
  const std::vector<std::pair<uint8_t, uint8_t>> expected = ExpectedAnswerHeads(Frame(stream, {}));
  if (whole->waiting == 0) {
    Check(record_answers == expected);
  } else {
    Check(record_answers.size() <= expected.size() &&
          std::equal(record_answers.begin(), record_answers.end(), expected.begin()));
  }
  Check(whole->traffic.answers_sent >= record_answers.size());
  for (const auto& ticket : whole->tickets.tickets) {
    Check(ticket.image.rows() > 0 && ticket.image.rows() <= twl::sim::kMaxTicketRows);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Time stands still, so silence and time powered are the same for both runs.
  static platform::FakeTickCounter clock(1000);
  if (size < 2) return 0;
  const uint8_t setup = data[0];
  const size_t count = std::min<size_t>(data[1] % 32, size - 2);
  const std::span<const uint8_t> lengths(data + 2, count);
  const std::span<const uint8_t> stream(data + 2 + count, size - 2 - count);
  CheckFramer(stream, lengths);
  CheckPrinter(setup, stream, lengths);
  return 0;
}
