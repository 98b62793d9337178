#include "sim/command_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/tests/sim_test_support.h"

namespace twl::sim {
namespace {
using namespace test_support;

// A command as text, so that a table can name what it expects: "ESC F0 06 [02]",
// "GS a [7F]", "FF".
std::string Describe(const Command& command) {
  char head[32];
  if (command.lead == pcl::kFormFeed) return "FF";
  if (command.lead == pcl::kGs) {
    std::snprintf(head, sizeof head, "GS a [%02X]", command.parameters[0]);
    return head;
  }
  std::snprintf(head, sizeof head, "ESC %02X %02X [", command.family, command.code);
  std::string text = head;
  for (size_t i = 0; i < command.parameters.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", command.parameters[i]);
    text += byte;
  }
  return text + "]";
}

struct Framed {
  std::vector<std::string> commands;
  uint64_t ignored = 0;
  uint64_t nuls = 0;
  bool between_commands = true;
};

Framed Frame(const Bytes& stream, size_t piece = 0) {
  CommandStream framer;
  Framed framed;
  auto handler = [&](const Command& command) { framed.commands.push_back(Describe(command)); };
  if (piece == 0) {
    framer.Feed(stream, handler);
  } else {
    for (size_t at = 0; at < stream.size(); at += piece) {
      framer.Feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)), handler);
    }
  }
  framed.ignored = framer.ignored_bytes();
  framed.nuls = framer.nul_bytes();
  framed.between_commands = framer.between_commands();
  return framed;
}

TEST(CommandStream, FramesEveryFamilyAndCountsWhatBeginsNoCommand) {
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<std::string> commands;
    uint64_t ignored;
    uint64_t nuls;
  };
  const Case cases[] = {
      {"speed with its trailing NUL", {0x1B, 0xF0, 0x01, 0x01, 0x82, 0x00}, {"ESC F0 01 [82]"}, 0, 1},
      {"information printout and reset have no parameters",
       {0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF2, 0x03, 0x00},
       {"ESC F2 01 []", "ESC F2 03 []"},
       0,
       0},
      {"record inquiry and form feed", {0x1D, 0x61, 0x7F, 0x0C}, {"GS a [7F]", "FF"}, 0, 0},
      {"text outside commands is ignored", {'A', 'B', 0x0A, 0x1D, 0x61, 0x01}, {"GS a [01]"}, 3, 0},
      {"ESC of no family is ignored and the next byte looked at anew",
       {0x1B, 0x1B, 0xF0, 0x06, 0x01, 0x02},
       {"ESC F0 06 [02]"},
       1,
       0},
      {"ESC followed by a form feed", {0x1B, 0x0C}, {"FF"}, 1, 0},
      {"GS of no command, then GS a", {0x1D, 0x1D, 0x61, 0x02}, {"GS a [02]"}, 1, 0},
      // The data of framed commands never reads as commands of its own.
      {"firmware patch payload that looks like an end of print",
       {0x1B, 0xF1, 0x03, 0x05, 0x1B, 0xF0, 0x06, 0x01, 0x02},
       {"ESC F1 03 [1B F0 06 01 02]"},
       0,
       0},
      {"exchange packet holding a form feed and a record inquiry",
       {0x1B, 0xFF, 0x22, 0x04, 0x0C, 0x1D, 0x61, 0x01},
       {"ESC FF 22 [0C 1D 61 01]"},
       0,
       0},
      {"a mask byte may be anything, even ESC", {0x1D, 0x61, 0x1B}, {"GS a [1B]"}, 0, 0},
      {"wake-up NULs", {0, 0, 0, 0, 0}, {}, 0, 5},
  };
  for (const Case& c : cases) {
    const Framed framed = Frame(c.stream);
    EXPECT_EQ(framed.commands, c.commands) << c.what;
    EXPECT_EQ(framed.ignored, c.ignored) << c.what;
    EXPECT_EQ(framed.nuls, c.nuls) << c.what;
    EXPECT_TRUE(framed.between_commands) << c.what;
  }
}

TEST(CommandStream, LongestParameterBlockAndPiecesOfAnySize) {
  Bytes row(255);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i);
  const Bytes stream = DotLine(row) + RecordInquiry(0x03) + Bytes{'x'} + EndOfPrint(2);
  const Framed whole = Frame(stream);
  ASSERT_EQ(whole.commands.size(), 3u);
  EXPECT_EQ(whole.ignored, 1u);
  for (size_t piece : {1u, 2u, 3u, 7u, 254u, 255u, 256u}) {
    const Framed pieces = Frame(stream, piece);
    EXPECT_EQ(pieces.commands, whole.commands) << "pieces of " << piece;
    EXPECT_EQ(pieces.ignored, whole.ignored) << "pieces of " << piece;
  }
}

TEST(CommandStream, CommandCutOffByTheEndOfTheStreamStaysPending) {
  for (const Bytes& partial : {Bytes{0x1B}, Bytes{0x1B, 0xF0}, Bytes{0x1B, 0xF0, 0x02}, Bytes{0x1B, 0xF0, 0x02, 0x03, 0xFF},
                               Bytes{0x1D}, Bytes{0x1D, 0x61}}) {
    const Framed framed = Frame(partial);
    EXPECT_TRUE(framed.commands.empty());
    EXPECT_FALSE(framed.between_commands);
    EXPECT_EQ(framed.ignored, 0u);
  }
}

}  // namespace
}  // namespace twl::sim
