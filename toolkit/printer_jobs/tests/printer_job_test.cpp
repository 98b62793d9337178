// The printer jobs in the real progress dialog, over a link whose channel
// records what reaches it: the information printout (success, a printer that
// cannot be reached, a write that falls short, a cancel) and the terminal reset.
#include "toolkit/printer_jobs/printer_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::jobs {
namespace {

using platform::ui::testing::UiThread;
using platform::ui::testing::User;
using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// Ids by which the tests find the dialog's controls. The phase texts follow one another from
// kPhase0, so phase 2 is read at 3002.
constexpr int kClose = 3010;
constexpr int kStatus = 3011;
constexpr int kPhase0 = 3000;

// What the printer saw, shared by the link and its channels (the worker
// thread writes, the test thread reads).
struct Seen {
  // Guards both lists. Add and Events lock it themselves, so a caller that already holds it would
  // deadlock.
  std::mutex mu;
  std::vector<std::string> events;
  Bytes written;
  void Add(std::string e) {
    std::lock_guard lock(mu);
    events.push_back(std::move(e));
  }
  // Returns a copy, so the test can compare the list while the worker goes on adding to it.
  std::vector<std::string> Events() {
    std::lock_guard lock(mu);
    return events;
  }
};

// Takes bytes until write_limit is used up, counted over the channel's whole life and not per
// write, which lets a test choose the byte at which a job falls short.
class RecordingChannel final : public link::PrinterChannel {
 public:
  RecordingChannel(Seen& seen, size_t write_limit) : seen_(seen), write_limit_(write_limit) {}
  ~RecordingChannel() override { Close(); }
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    // Records the size asked for, not the size taken, so a short write shows the same event as a
    // full one. It has to come before the lock below, because Add takes the same mutex.
    seen_.Add("write " + std::to_string(bytes.size()) + " " + std::to_string(timeout_ms));
    // With a limit of 6, a 4-byte write is taken whole and leaves 2, so the 5-byte write after it
    // returns 2.
    const size_t taken = std::min(bytes.size(), write_limit_);
    write_limit_ -= taken;
    std::lock_guard lock(seen_.mu);
    seen_.written.insert(seen_.written.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(taken));
    return taken;
  }
  size_t Read(std::span<uint8_t>, uint32_t) override { return 0; }
  bool ClearInput() override {
    seen_.Add("clear");
    return true;
  }
  bool Close() override {
    // The destructor calls Close as well; returning here keeps an already closed channel from
    // adding a second "close" event.
    if (closed_) return false;
    closed_ = true;
    seen_.Add("close");
    return true;
  }

 private:
  Seen& seen_;
  size_t write_limit_;
  bool closed_ = false;
};

class FakeLink final : public link::PrinterLink {
 public:
  explicit FakeLink(Seen& seen) : seen_(seen) {}
  std::unique_ptr<link::PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override {
    // Recorded before the refusal, so a failed open still leaves its event.
    seen_.Add("open " + printer + " " + std::to_string(timeout_ms));
    if (!opens) return nullptr;
    // The limit is copied, so each channel starts with the full amount and a later change to the
    // link affects only channels opened afterwards.
    return std::make_unique<RecordingChannel>(seen_, write_limit);
  }
  bool opens = true;
  size_t write_limit = SIZE_MAX;

 private:
  Seen& seen_;
};

// The worker procedure the dialog starts; the link comes through value 2.
uint32_t Worker(DioContext* context) {
  RunPrinterJob(context, QzDiagnosticPrintInfoJob(), *static_cast<link::PrinterLink*>(context->value2));
  return 0;
}

uint32_t ResetWorker(DioContext* context) {
  RunPrinterJob(context, PrintTerminalResetJob(), *static_cast<link::PrinterLink*>(context->value2));
  return 0;
}

// Runs the real dialog on the UI thread while the test thread watches and clicks through user_.
// seen_ is declared before link_, which keeps a reference to it, so it is built first and
// destroyed last.
class PrintInfoJob : public ::testing::Test {
 protected:
  // Returns while the dialog is still up; the future later delivers the dialog's return value.
  std::future<int> Start(uint32_t (*worker)(DioContext*) = &Worker) {
    return ui_.Start([this, worker] {
      return Twl_Tb2_DioDoDialogIo(nullptr, nullptr, worker, const_cast<char*>("Trevalo M37"), &link_, nullptr);
    });
  }
  // Closes once the button allows it and returns the dialog's value.
  int Finish(std::future<int>& result) {
    // Waits in 400 slices of 25 ms, about 10 s, pumping the dialog between them. Taking the value
    // uses up the future, so call this once per Start. The -1 on giving up matches neither 1 nor
    // 2, so the caller's check fails too.
    for (int i = 0; i < 400; ++i) {
      if (result.wait_for(std::chrono::milliseconds(25)) == std::future_status::ready) return result.get();
      user_.PumpUntilIdle();
    }
    ADD_FAILURE() << "the dialog did not end";
    return -1;
  }
  Seen seen_;
  FakeLink link_{seen_};
  UiThread ui_;
  User user_{ui_};
};

TEST_F(PrintInfoJob, PrintsTheInformationAndCompletes) {
  std::future<int> result = Start();
  // The completed status stays for a limited time only, so the texts are checked straight after it
  // appears and before Finish lets the dialog end.
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nPRINT INFO COMPLETED"; }));
  EXPECT_EQ(user_.Caption(), "TREVALO DIAGNOSTIC TOOL - PRINT INFO ...");
  EXPECT_EQ(user_.Text(kPhase0), "Connection to printer opened");
  EXPECT_EQ(user_.Text(kPhase0 + 1), "Information printed on printer");
  EXPECT_EQ(user_.Text(kPhase0 + 2), "Connection to printer closed");
  EXPECT_EQ(Finish(result), 1);
  // The 500 ms pause between the writes leaves no event; only channel calls are recorded.
  EXPECT_THAT(seen_.Events(),
              ElementsAre("open Trevalo M37 5000", "clear", "write 4 5000", "write 5 5000", "close"));
  EXPECT_THAT(seen_.written, ElementsAre(0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x01));
}

// Covers a refused open, which leaves no channel to close, and a limit of 6, which lets the first
// command through and cuts the second after 2 bytes.
TEST_F(PrintInfoJob, ErrorsStayUntilTheUserClosesAndTheChannelIsClosed) {
  const struct {
    bool opens;
    size_t write_limit;
    const char* error;
    std::vector<std::string> events;
  } cases[] = {
      {false, SIZE_MAX, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER", {"open Trevalo M37 5000"}},
      {true, 6, "ERROR\nCOULD NOT PRINT INFORMATION ON PRINTER",
       {"open Trevalo M37 5000", "clear", "write 4 5000", "write 5 5000", "close"}},
  };
  for (const auto& c : cases) {
    // Both cases share the fixture, so the events of the first must go before the second starts.
    // The written bytes keep adding up, but this test does not look at them.
    seen_.events.clear();
    link_.opens = c.opens;
    link_.write_limit = c.write_limit;
    std::future<int> result = Start();
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == c.error; })) << c.error;
    EXPECT_EQ(user_.Text(kClose), "&CLOSE");
    // The error stays on screen until this click, so Finish would run out of time without it.
    ASSERT_TRUE(user_.Click(kClose));
    EXPECT_EQ(Finish(result), 2);
    EXPECT_EQ(seen_.Events(), c.events);
  }
}

TEST_F(PrintInfoJob, CancelDuringThePrintoutShowsCancelledAndCloses) {
  link_.write_limit = SIZE_MAX;
  std::future<int> result = Start();
  // The 500 ms pause between the two writes is the moment to cancel.
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nPRINTING INFORMATION ON PRINTER\n"; }));
  // The stop request is looked at between phases, not between steps, so the second write still
  // goes out and the events below equal those of a full printout.
  ASSERT_TRUE(user_.Click(kClose));
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nPRINT INFO CANCELLED"; }));
  // A cancel gives the same value as an error; only the status text tells them apart.
  EXPECT_EQ(Finish(result), 2);
  // The commands already under way stay sent; the channel is closed.
  EXPECT_THAT(seen_.Events(),
              ElementsAre("open Trevalo M37 5000", "clear", "write 4 5000", "write 5 5000", "close"));
}

// The terminal's reset: one write within 1000 ms, and no clearing of input,
// which a job that only writes has no use for.
TEST_F(PrintInfoJob, TheTerminalResetWritesItsCommandWithoutClearingInput) {
  std::future<int> result = Start(&ResetWorker);
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "\nRESET PRINTER COMPLETED"; }));
  EXPECT_EQ(user_.Caption(), "TREVALO PRINT TERMINAL - RESET PRINTER ...");
  EXPECT_EQ(user_.Text(kPhase0 + 1), "Printer resetted");
  EXPECT_EQ(user_.Text(kPhase0 + 2), "Connection to printer closed");
  EXPECT_EQ(Finish(result), 1);
  // The missing "clear" after the open is the point of this check.
  EXPECT_THAT(seen_.Events(), ElementsAre("open Trevalo M37 5000", "write 4 1000", "close"));
  EXPECT_THAT(seen_.written, ElementsAre(0x1B, 0xF2, 0x03, 0x00));
}

TEST_F(PrintInfoJob, AShortResetWriteIsAnErrorAndClosesTheChannel) {
  // One byte less than the 4-byte command, so the job's only write falls short.
  link_.write_limit = 3;
  std::future<int> result = Start(&ResetWorker);
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.Text(kStatus) == "ERROR\nCOULD NOT RESET PRINTER"; }));
  ASSERT_TRUE(user_.Click(kClose));
  EXPECT_EQ(Finish(result), 2);
  EXPECT_THAT(seen_.Events(), ElementsAre("open Trevalo M37 5000", "write 4 1000", "close"));
}

}  // namespace
}  // namespace twl::jobs
