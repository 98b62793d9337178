// The data exchange's channel over the access library, against a stand-in
// for the monitor's pipe server: reads gathered from as many requests as the
// monitor needs, never asking for more than is missing; short reads when the
// printer falls silent; writes and input clearing as the monitor confirms
// them; a bad handle ending every call at once.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Twl-Api/tests/api_printers.h"
#include "Twl-Api/tests/fake_monitor.h"
#include "Twl-Api/twl_api.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/core/last_error.h"

namespace twl::dx {
namespace {

using api::testing::AnswerBytes;
using api::testing::FakeMonitor;
using api::testing::Request;
using pipe::PipeCommand;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

struct ChannelCloser {
  void operator()(void* handle) const { Twl_Api_Pio_PrinterClose(handle); }
};

class ApiByteChannelTest : public api::testing::ApiPrintersTest {
 protected:
  void SetUp() override {
    ApiPrintersTest::SetUp();
    AddMixedPrinters();
    monitor_ = std::make_unique<FakeMonitor>(api::testing::kCom1Pipe);
    ASSERT_TRUE(monitor_->listening()) << platform::GetLastError();
    handle_.reset(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 1000));
    ASSERT_TRUE(handle_) << platform::GetLastError();
    opened_requests_ = monitor_->Requests().size();
  }

  // The byte counts of the read requests since the channel opened.
  std::vector<uint32_t> ReadCounts() const {
    std::vector<uint32_t> counts;
    const auto all = monitor_->Requests();
    for (size_t i = opened_requests_; i < all.size(); ++i) {
      if (all[i].head.command == static_cast<uint32_t>(PipeCommand::kRead)) counts.push_back(all[i].head.count);
    }
    return counts;
  }

  std::unique_ptr<FakeMonitor> monitor_;
  std::unique_ptr<void, ChannelCloser> handle_;
  size_t opened_requests_ = 0;
};

std::string Pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i % 23);
  return text;
}

TEST_F(ApiByteChannelTest, ReadGathersExactlyWhatIsAskedAcrossTheMonitorsLimit) {
  const std::string answer = Pattern(5000);
  monitor_->SetPrinterOutput(answer + "NEXT");
  ApiByteChannel channel(handle_.get());

  Bytes got(answer.size());
  ASSERT_EQ(channel.Read(got, 2000), answer.size());
  EXPECT_EQ(std::string(got.begin(), got.end()), answer);
  // The second request asks only for what was missing, so the bytes behind
  // it stay with the printer for the next read.
  EXPECT_EQ(ReadCounts(), (std::vector<uint32_t>{4096, 904}));

  Bytes next(4);
  ASSERT_EQ(channel.Read(next, 2000), 4u);
  EXPECT_EQ(std::string(next.begin(), next.end()), "NEXT");
}

TEST_F(ApiByteChannelTest, ReadKeepsAskingUntilItsTimeOutThenComesBackShort) {
  monitor_->SetPrinterOutput("1B");
  ApiByteChannel channel(handle_.get());
  Bytes got(5);
  EXPECT_EQ(channel.Read(got, 300), 2u);
  EXPECT_EQ(got[0], '1');
  const std::vector<uint32_t> counts = ReadCounts();
  ASSERT_GE(counts.size(), 2u) << "asked again while time was left";
  EXPECT_EQ(counts[0], 5u);
  EXPECT_EQ(counts[1], 3u);

  // Bytes that come later are found by the next read.
  monitor_->SetPrinterOutput("xyz");
  Bytes rest(3);
  EXPECT_EQ(channel.Read(rest, 300), 3u);
  EXPECT_EQ(std::string(rest.begin(), rest.end()), "xyz");
}

TEST_F(ApiByteChannelTest, WriteReportsWhatTheMonitorConfirmed) {
  ApiByteChannel channel(handle_.get());
  const Bytes command = {0x1B, 0xFF, 0x20, 0x08, 0, 0, 1, 0};
  EXPECT_EQ(channel.Write(command, 1000), command.size());
  EXPECT_EQ(monitor_->PrinterReceived(), command);

  monitor_->ScriptNext(PipeCommand::kWrite, [](const Request& r) { return AnswerBytes(r, pipe::kStatusDone, 3); });
  EXPECT_EQ(channel.Write(command, 1000), 3u) << "the port took only part";
  monitor_->ScriptNext(PipeCommand::kWrite, [](const Request& r) { return AnswerBytes(r, pipe::kStatusFailed, 0); });
  EXPECT_EQ(channel.Write(command, 1000), 0u);
}

TEST_F(ApiByteChannelTest, ClearInputAsTheMonitorConfirms) {
  monitor_->SetPrinterOutput("stale");
  ApiByteChannel channel(handle_.get());
  EXPECT_TRUE(channel.ClearInput());
  Bytes got(1);
  EXPECT_EQ(channel.Read(got, 0), 0u) << "the stale bytes are gone";

  monitor_->ScriptNext(PipeCommand::kClearInput,
                       [](const Request& r) { return AnswerBytes(r, pipe::kStatusFailed, 0); });
  EXPECT_FALSE(channel.ClearInput());
}

TEST_F(ApiByteChannelTest, ABadHandleEndsEveryCallAtOnce) {
  int not_a_channel = 0;
  ApiByteChannel channel(&not_a_channel);
  const Bytes bytes(10);
  Bytes got(10);
  const auto start = Clock::now();
  EXPECT_EQ(channel.Read(got, 60000), 0u);
  EXPECT_EQ(channel.Write(bytes, 60000), 0u);
  EXPECT_FALSE(channel.ClearInput());
  // A loose bound: the read must not sit out its minute.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  EXPECT_EQ(monitor_->Requests().size(), opened_requests_) << "nothing reached the monitor";
}

}  // namespace
}  // namespace twl::dx
