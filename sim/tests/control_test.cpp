#include "sim/control.h"

#include <gtest/gtest.h>

#include <optional>

#include "sim/tests/printer_fixture.h"

namespace twl::sim {
namespace {
using namespace test_support;

class FakeTransport final : public TransportControl {
 public:
  bool Disconnect(std::string& error) override {
    if (!connected) {
      error = "no host is connected";
      return false;
    }
    connected = false;
    return true;
  }
  void SetSlowReading(uint32_t bytes_per_read, uint32_t delay_ms) override {
    slow_bytes = bytes_per_read;
    slow_delay = delay_ms;
  }
  std::string Describe() const override { return "transport=fake"; }
  void DropPendingInput() override { ++drops; }
  bool Unplug(uint32_t milliseconds, std::string&) override {
    unplugged_ms = milliseconds;
    return true;
  }

  bool connected = true;
  std::optional<uint32_t> unplugged_ms;
  int drops = 0;
  uint32_t slow_bytes = 0;
  uint32_t slow_delay = 0;
};

class ControlTest : public PrinterFixture {
 protected:
  std::string Do(std::string_view line) { return ExecuteControlLine(line, *printer_, transport_); }
  FakeTransport transport_;
};

TEST_F(ControlTest, SwitchesReachThePrinterAndTheTransport) {
  EXPECT_EQ(Do("paper-out on"), "OK");
  EXPECT_TRUE(printer_->Snapshot().paper_out);
  EXPECT_EQ(Do("paper-out off"), "OK");
  EXPECT_FALSE(printer_->Snapshot().paper_out);
  EXPECT_EQ(Do("paper-low on"), "OK");
  EXPECT_TRUE(printer_->Snapshot().paper_low);
  EXPECT_EQ(Do("  cover   open "), "OK") << "blanks around words do not matter";
  EXPECT_TRUE(printer_->Snapshot().cover_open);
  EXPECT_EQ(Do("cover closed"), "OK");
  EXPECT_EQ(Do("jam presenter"), "OK");
  EXPECT_EQ(printer_->Snapshot().jam, Jam::kPresenter);
  EXPECT_EQ(Do("jam off"), "OK");
  EXPECT_EQ(printer_->Snapshot().jam, Jam::kNone);
  EXPECT_EQ(Do("busy on"), "OK");
  EXPECT_TRUE(printer_->Snapshot().busy);
  EXPECT_EQ(Do("temperature -12"), "OK");
  EXPECT_EQ(printer_->Snapshot().head_temperature, -12);
  EXPECT_EQ(Do("wrong-id on"), "OK");
  EXPECT_TRUE(printer_->wrong_answer_id());
  EXPECT_EQ(Do("wrong-length on\r"), "OK") << "a line ended CR LF";
  EXPECT_TRUE(printer_->wrong_answer_length());
  EXPECT_EQ(Do("silence 500"), "OK");
  EXPECT_TRUE(printer_->silenced());
  clock_.Advance(500);
  EXPECT_FALSE(printer_->silenced());
  EXPECT_EQ(Do("slow 3 25"), "OK");
  EXPECT_EQ(transport_.slow_bytes, 3u);
  EXPECT_EQ(transport_.slow_delay, 25u);
  EXPECT_EQ(Do("slow off"), "OK");
  EXPECT_EQ(transport_.slow_bytes, 0u);
  EXPECT_EQ(Do("disconnect"), "OK");
  EXPECT_FALSE(transport_.connected);
  EXPECT_EQ(Do("disconnect"), "ERROR no host is connected");
  EXPECT_EQ(Do("unplug 2500"), "OK");
  EXPECT_EQ(transport_.unplugged_ms, 2500u);
  EXPECT_EQ(Do("unplug 0"), "OK");
  EXPECT_EQ(transport_.unplugged_ms, 0u);
}

TEST_F(ControlTest, ResetRequestRestartsThePrinter) {
  const uint64_t starts = printer_->Snapshot().counters.system_starts;
  std::vector<uint8_t> answers;
  const uint8_t half_command[] = {0x1B, 0xF0, 0x02, 0x08, 0xFF};
  printer_->Receive(half_command, answers);
  EXPECT_EQ(Do("reset"), "OK");
  EXPECT_EQ(transport_.drops, 1) << "what waits on the transport goes with the receive buffer";
  // The rest of the broken command is plain bytes now, not dot-line data.
  const uint8_t inquiry[] = {0x1D, 0x61, 0x01};
  printer_->Receive(inquiry, answers);
  EXPECT_EQ(answers.size(), 4u + 14u) << "a record inquiry right after the reset is answered";
  EXPECT_EQ(printer_->Snapshot().counters.system_starts, starts + 1);
  EXPECT_EQ(Do("reset now"), "ERROR usage: reset ");
}

TEST_F(ControlTest, BadLinesAreRefusedAndChangeNothing) {
  const char* lines[] = {
      "",
      "paper-out",
      "paper-out yes",
      "paper-out on off",
      "cover on",
      "jam ink",
      "temperature hot",
      "temperature 151",
      "temperature -41",
      "silence -1",
      "silence 86400001",
      "slow 0 10",
      "slow 3",
      "slow 3 60001",
      "unplug",
      "unplug -1",
      "unplug 86400001",
      "unplug 2 s",
      "status now",
      "PAPER-OUT on",
      "self-destruct",
      "paper-out on\x1b[2J",
  };
  for (const char* line : lines) {
    EXPECT_EQ(Do(line).rfind("ERROR ", 0), 0u) << line;
  }
  EXPECT_EQ(Do(std::string(kMaxControlLine + 1, 'x')).rfind("ERROR ", 0), 0u);
  const PrinterSnapshot s = printer_->Snapshot();
  EXPECT_FALSE(s.paper_out || s.paper_low || s.cover_open || s.busy);
  EXPECT_EQ(s.jam, Jam::kNone);
  EXPECT_EQ(s.head_temperature, 24);
  EXPECT_FALSE(printer_->silenced());
  EXPECT_EQ(transport_.slow_bytes, 0u);
  EXPECT_FALSE(transport_.unplugged_ms.has_value());
  EXPECT_TRUE(transport_.connected);
  // What is shown back of an unknown word is printable.
  const std::string answer = Do("\x1b[31mred");
  for (char c : answer) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << answer;
}

TEST_F(ControlTest, StatusTellsTheWholeState) {
  Send(DotLine({0xFF}) + EndOfPrint(2) + Bytes{'z'} + RecordInquiry(0x01));
  Do("paper-low on");
  const std::string status = Do("status");
  ASSERT_EQ(status.rfind("OK ", 0), 0u);
  for (const char* word : {"model=M37", "edition=qz", "paper=low", "cover=closed", "tickets=1", "cuts=1",
                           "ignored=1", "answers=1", "printed-dot-rows=1", "next-ticket=2", "transport=fake"}) {
    EXPECT_NE((" " + status + " ").find(std::string(" ") + word + " "), std::string::npos) << word << " in " << status;
  }
}

}  // namespace
}  // namespace twl::sim
