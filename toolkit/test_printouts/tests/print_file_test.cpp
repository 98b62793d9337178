// The print file as a test printout sends it (framing recognised and blanked,
// the tool's own framing around it) and when printouts and mark tests start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/printer_answer_records.h"
#include "toolkit/test_printouts/print_file.h"
#include "toolkit/test_printouts/printout_schedule.h"

namespace twl::printouts {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

// A one-page file as the rendering plug-in writes it: density, speed, one
// dot line, end of print, two presenter controls.
Bytes PluginFile() {
  // The tests patch this file by offset. The commands start at 0, 5, 11, 18, 23 and 31, and the
  // fourth byte of each counts the data bytes after it, as the 2 in the speed command at offset 5
  // covers 0x00 and 0x82. A change of any command's length moves the offsets used below.
  return {0x1B, 0xF0, 0x05, 0x01, 0x14,                     // density +20
          0x1B, 0xF0, 0x01, 0x02, 0x00, 0x82,               // speed 130
          0x1B, 0xF0, 0x02, 0x03, 0xFF, 0x0F, 0x00,         // a dot line
          0x1B, 0xF0, 0x06, 0x01, 0x02,                     // end of print, L-21
          0x1B, 0xF0, 0x10, 0x04, 0x01, 0x05, 0x01, 0x00,   // presenter, L-16
          0x1B, 0xF0, 0x10, 0x04, 0x02, 0x00, 0x00, 0x00};  // presenter, L-8
}

TEST(PrintFileFraming, RecognisedFramingIsBlankedOverEachCommand) {
  const Bytes file = PluginFile();
  // Pins the offsets the cases rely on: the three closing commands sit 21, 16 and 8 bytes before
  // the end, so 39 bytes put them at 18, 23 and 31.
  ASSERT_EQ(file.size(), 39u);
  const Bytes expected = {0, 0, 0, 0, 0,                    // density blanked
                          0, 0, 0, 0, 0, 0,                 // speed and its two data bytes
                          0x1B, 0xF0, 0x02, 0x03, 0xFF, 0x0F, 0x00,  // page data untouched
                          0, 0, 0, 0, 0,                    // end of print
                          0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    Bytes file;
    bool recognised;
    // The whole buffer afterwards. For a refused file it equals the input, so a blanking that
    // begins before all commands are checked shows up as a difference. The broken second presenter
    // at 31 catches that best, since the commands before it are intact.
    Bytes after;
  } cases[] = {
      {"plug-in file", file, true, expected},
      {"26 bytes, whatever they hold", Bytes(file.begin(), file.begin() + 26), false,
       Bytes(file.begin(), file.begin() + 26)},
      {"density head broken", [&] { Bytes b = file; b[2] = 0x06; return b; }(), false,
       [&] { Bytes b = file; b[2] = 0x06; return b; }()},
      {"second presenter missing", [&] { Bytes b = file; b[31 + 2] = 0x11; return b; }(), false,
       [&] { Bytes b = file; b[31 + 2] = 0x11; return b; }()},
  };
  for (const auto& c : cases) {
    // The blanking works in place, so it gets a copy and the case table stays as written.
    Bytes bytes = c.file;
    EXPECT_EQ(BlankOwnFraming(bytes), c.recognised) << c.name;
    EXPECT_EQ(bytes, c.after) << c.name;
  }
}

TEST(PrintFileFraming, LengthBytesThatReachPastTheFileStopAtItsEnd) {
  // The speed command's length byte says 200: the blanking runs to the
  // file's end and no further (the file's page data goes with it).
  Bytes file = PluginFile();
  // Offset 8 is 5 + 3, the length byte of the speed command. Its data starts at 9, so a length of
  // 200 would reach offset 209 in a file of 39 bytes.
  file[8] = 200;
  // Added before the span is taken, because push_back may move the buffer. The value is nonzero,
  // so a zero written one place too far is noticed.
  file.push_back(0x77);  // the place right after the file, in the same buffer
  // The span covers the 39 bytes of the file and leaves out the guard byte at index 39. The file
  // still counts as recognised despite its odd length byte.
  ASSERT_TRUE(BlankOwnFraming(std::span(file).first(file.size() - 1)));
  EXPECT_TRUE(std::all_of(file.begin(), file.end() - 1, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(file.back(), 0x77);
}

TEST(PrintFileStream, ToolFramingAroundTheFile) {
  const Bytes plain = {'h', 'e', 'l', 'l', 'o'};
  // The density travels as a signed byte, so -5 becomes 256 - 5 = 0xFB. The speed goes high byte
  // first: 350 = 1 * 256 + 94 gives 0x01, 0x5E. The last argument, 7, lands in the presenter
  // command's second data byte. The framing adds 5 + 6 bytes before the file and 5 + 8 after it,
  // 24 in all.
  EXPECT_THAT(PrintFileStream(plain, 350, -5, 7),
              ElementsAre(0x1B, 0xF0, 0x05, 0x01, 0xFB,        // density -5
                          0x1B, 0xF0, 0x01, 0x02, 0x01, 0x5E,  // speed 350
                          'h', 'e', 'l', 'l', 'o',             // sent unchanged
                          0x1B, 0xF0, 0x06, 0x01, 0x02,        // end of print
                          0x1B, 0xF0, 0x10, 0x04, 0x01, 0x07, 0x01, 0x00));
  // Blanking overwrites and removes nothing, so the size grows by the framing alone. The tool's
  // density and speed commands take 11 bytes, which puts the file's first byte at index 11.
  const Bytes framed = PrintFileStream(PluginFile(), 130, 0, 5);
  EXPECT_EQ(framed.size(), PluginFile().size() + kFramingBytes);
  // The file's density command (1B F0 05 01 14) became five zero bytes after the tool's own.
  EXPECT_THAT(Bytes(framed.begin() + 11, framed.begin() + 16), ElementsAre(0, 0, 0, 0, 0));
}

// Takes whatever is written at once and keeps it for the test to look at. Since `written` holds
// the last write alone, the count in `writes` is what shows that the stream was not split.
class RecordingChannel final : public dx::ByteChannel {
 public:
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    written.assign(bytes.begin(), bytes.end());
    timeout = timeout_ms;
    ++writes;
    // Reports all bytes as taken, so the sender sees a complete write and has no remainder to
    // send.
    return bytes.size();
  }
  size_t Read(std::span<uint8_t>, uint32_t) override { return 0; }
  bool ClearInput() override { return true; }
  Bytes written;
  uint32_t timeout = 0;
  int writes = 0;
};

TEST(PrintFileWithSettings, SendsTheWholeFileInOneWriteOrNothing) {
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "print_file_test";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "page.prn").string();
  const std::string empty = (folder / "empty.prn").string();
  {
    // The stream is a temporary that closes at the end of the statement, so the three bytes are on
    // disk before the file is read back.
    std::ofstream(path, std::ios::binary).write("ABC", 3);
    // Opening for output is enough to create the file with no bytes in it.
    std::ofstream(empty, std::ios::binary);
  }
  RecordingChannel channel;
  EXPECT_TRUE(PrintFileWithSettings(channel, path, 130, 0, 5));
  EXPECT_EQ(channel.writes, 1);
  EXPECT_EQ(channel.timeout, 10000u);
  EXPECT_EQ(channel.written.size(), 3 + kFramingBytes);
  // Three inputs must fail before the channel is touched: no path, a file without bytes and a file
  // that does not exist. A fresh channel for each keeps the write counts apart.
  for (const std::string& bad : {std::string(), empty, (folder / "gone.prn").string()}) {
    RecordingChannel untouched;
    EXPECT_FALSE(PrintFileWithSettings(untouched, bad, 130, 0, 5)) << bad;
    EXPECT_EQ(untouched.writes, 0) << bad;
  }
  // The checks above are EXPECTs, which do not leave the test, so the folder goes even when one of
  // them fails.
  std::filesystem::remove_all(folder);
}

TEST(PlanPrintouts, AsAPureFunctionOfRequestsStateAndTime) {
  // 4 stands for a state that is neither idle nor parked, the two in which a printout may start.
  constexpr uint8_t kIdle = kPrinterStateIdle, kParked = kPrinterStateParked, kPrinting = 4;
  const uint32_t now = 100000;
  const struct {
    const char* name;
    // The initialisers run periodic, single, mark test, then the tick of the last printout.
    PrintoutRequests requests;
    uint8_t state;
    bool status_valid;
    // In seconds, while the stamps are in milliseconds. The delay has to be exceeded: with 10, a
    // stamp 10000 ms old still waits and one 10001 ms old prints.
    uint8_t delay_s;
    // `handled` says that a request was pending, not that something was sent: a dropped request
    // counts as handled too.
    bool handled, print, mark_test;
    // A single or mark test request is cleared whether sent or dropped, while a periodic one stays
    // set. The stamp moves to `now` on a printout or when the printer is busy; a stale status or a
    // mark test sent while idle leaves it alone.
    PrintoutRequests after;
  } cases[] = {
      {"nothing pending forgets the stamp", {false, false, false, 5000}, kIdle, true, 10,
       false, false, false, {false, false, false, 0}},
      {"single while idle", {false, true, false, 0}, kIdle, true, 10, true, true, false, {false, false, false, now}},
      {"single while parked", {false, true, false, 0}, kParked, true, 10, true, true, false,
       {false, false, false, now}},
      {"single while printing is dropped", {false, true, false, 0}, kPrinting, true, 10, true, false, false,
       {false, false, false, now}},
      {"single with a stale status is dropped", {false, true, false, 0}, kIdle, false, 10, true, false, false,
       {false, false, false, 0}},
      {"periodic, delay not yet passed", {true, false, false, now - 10000}, kIdle, true, 10, true, false, false,
       {true, false, false, now - 10000}},
      {"periodic, delay passed", {true, false, false, now - 10001}, kIdle, true, 10, true, true, false,
       {true, false, false, now}},
      {"periodic, busy restarts the delay", {true, false, false, now - 60000}, kPrinting, true, 10, true, false,
       false, {true, false, false, now}},
      {"a delay of 2 counts as 5", {true, false, false, now - 5001}, kIdle, true, 2, true, true, false,
       {true, false, false, now}},
      {"mark test while idle", {false, false, true, 0}, kIdle, true, 10, true, false, true,
       {false, false, false, 0}},
      {"mark test while printing is dropped", {false, false, true, 0}, kPrinting, true, 10, true, false, false,
       {false, false, false, now}},
      {"mark test with a stale status is dropped", {false, false, true, 0}, kIdle, false, 10, true, false, false,
       {false, false, false, 0}},
  };
  for (const auto& c : cases) {
    const PrintoutPlan plan = PlanPrintouts(c.requests, c.state, c.status_valid, c.delay_s, now);
    EXPECT_EQ(plan.handled, c.handled) << c.name;
    EXPECT_EQ(plan.print, c.print) << c.name;
    EXPECT_EQ(plan.mark_test, c.mark_test) << c.name;
    EXPECT_EQ(plan.after.periodic, c.after.periodic) << c.name;
    EXPECT_EQ(plan.after.single, c.after.single) << c.name;
    EXPECT_EQ(plan.after.mark_test, c.after.mark_test) << c.name;
    EXPECT_EQ(plan.after.last_printout, c.after.last_printout) << c.name;
  }
}

}  // namespace
}  // namespace twl::printouts
