// The report job: its inquiry of the 39 items against a simulated printer of
// this process (answering, silent on one item, failing now and then, stopped),
// the whole workbook of a fixed printer state, and the job's endings through
// its worker context.
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "toolkit/diagnostic_report/configuration_list_texts.h"
#include "toolkit/diagnostic_report/report_job.h"
#include "toolkit/diagnostic_report/tests/workbook_reading.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "toolkit/answers/answer_texts.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::dit {
namespace {

using testing::Row;

// A channel into the simulated printer that drops the answers of chosen
// tries and moves the fake clock by a read's time-out whenever a read comes
// back short, as a real port would keep the caller waiting.
class FlakyChannel final : public dx::ByteChannel {
 public:
  FlakyChannel(dx::ByteChannel& inner, platform::FakeTickCounter& clock) : inner_(inner), clock_(clock) {}
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    ++writes;
    // Decided once per write and kept for all reads until the next write. An unset drop_write
    // loses nothing.
    drop_ = drop_write && drop_write(writes);
    // The request still reaches the simulated printer, so a loss looks like a missing answer and
    // not like a request that was never sent.
    return inner_.Write(bytes, timeout_ms);
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    size_t got = 0;
    if (drop_) {
      // Discards the answer as well as withholding it, so it cannot be read later as the answer to
      // the next try.
      inner_.ClearInput();
    } else {
      got = inner_.Read(bytes, timeout_ms);
    }
    // Only short reads cost time. Complete answers leave the clock alone, so the retry window is
    // used up by losses and the tests need no real waiting.
    if (got < bytes.size()) clock_.Advance(timeout_ms);
    return got;
  }
  bool ClearInput() override { return inner_.ClearInput(); }

  // Given the number of the write (from 1), whether its answer is lost.
  std::function<bool(int)> drop_write;
  int writes = 0;

 private:
  dx::ByteChannel& inner_;
  platform::FakeTickCounter& clock_;
  bool drop_ = false;
};

sim::PrinterKind QzM37() {
  sim::PrinterKind kind;
  kind.model = sim::Model::kM37;
  kind.edition = sim::Edition::kQz;
  kind.presenter_fitted = true;
  return kind;
}

class ReportInquiry : public ::testing::Test {
 protected:
  // Returns the number of items fetched. Progress is cleared for each call, while answers_ keeps
  // what an earlier call left in it.
  size_t Inquire(const std::function<bool()>& stopped = [] { return false; }) {
    progress_.clear();
    return InquireReportItems(flaky_, answers_, stopped, [this](int p) { progress_.push_back(p); });
  }

  // Declaration order matters: flaky_ holds references to the clock and the channel, so both must
  // be built before it and destroyed after it.
  platform::FakeTickCounter clock_{5000};
  link::testing::SimulatedPrinterLink link_{QzM37()};
  std::unique_ptr<link::PrinterChannel> channel_ = link_.Open("Trevalo M37", 0);
  FlakyChannel flaky_{*channel_, clock_};
  ReportAnswers answers_{};
  std::vector<int> progress_;
};

TEST_F(ReportInquiry, AnsweringPrinterGivesEveryItemWithProgressInPerMille) {
  EXPECT_EQ(Inquire(), kReportItemCount);
  // One report per item, made as index * 1000 / 39 rounded down: item 1 gives 25 (25.6), item 3
  // gives 76 (76.9) and the last, index 38, gives 974. The value 1000 is therefore not reported.
  ASSERT_EQ(progress_.size(), kReportItemCount);
  EXPECT_EQ(progress_[0], 0);
  EXPECT_EQ(progress_[1], 25);
  EXPECT_EQ(progress_[2], 51);
  EXPECT_EQ(progress_[3], 76);
  EXPECT_EQ(progress_.back(), 974);
  // Exactly one request per item when nothing is lost.
  EXPECT_EQ(flaky_.writes, 39);
  EXPECT_EQ(answers_.configuration[2], kQzConfigurationLength);  // the block's own length
  EXPECT_NE(answers::FieldText(answers_.manufacturing.serial_number), "");
}

TEST_F(ReportInquiry, ItemThatNeverArrivesIsRetriedForTheWindowThenTheInquiryEnds) {
  // Writes 1 to 4 are answered and all from 5 on are lost, so the fifth item is tried in writes 5
  // to 9 and the 34 items after it are not requested.
  flaky_.drop_write = [](int write) { return write >= 5; };  // the presenter record on
  EXPECT_EQ(Inquire(), 4u);
  // Each try costs the read time-out on the clock: the window of 5000 ms
  // after the flash record allows five tries.
  EXPECT_EQ(flaky_.writes, 4 + 5);
}

TEST_F(ReportInquiry, WindowStartsAgainAtEverySuccess) {
  // Writes 1 and 2 are lost and 3 is answered, and so on: 78 losses in the whole run. One window
  // shared by all items would run out after a handful of them, so finishing shows that each
  // success restarts it.
  flaky_.drop_write = [](int write) { return write % 3 != 0; };  // two losses before each answer
  EXPECT_EQ(Inquire(), kReportItemCount);
  EXPECT_EQ(flaky_.writes, 3 * 39);
}

TEST_F(ReportInquiry, StopEndsTheInquiryAfterTheRunningTry) {
  int asked = 0;
  // The stop question is asked before each try: the first three answers are no, the fourth is yes,
  // so three items are fetched with three writes and the fourth is not started.
  EXPECT_EQ(Inquire([&] { return ++asked > 3; }), 3u);
  EXPECT_EQ(flaky_.writes, 3);
}

TEST(ReportAuthorTest, NamesUpToAHundredCharactersAreWrittenWhole) {
  EXPECT_EQ(ReportAuthor(std::string(100, 'a')), std::string(100, 'a'));
  // One character over the limit replaces the name altogether; it is not cut to 100. A missing and
  // an empty name get the same replacement.
  EXPECT_EQ(ReportAuthor(std::string(101, 'a')), "NO-DATA");
  EXPECT_EQ(ReportAuthor(std::nullopt), "NO-DATA");
  EXPECT_EQ(ReportAuthor(std::string()), "NO-DATA");
}

// The environment's user variables as a case sets them; restored after.
class ScopedUserVariables {
 public:
  // A null pointer unsets the variable, while "" sets it to an empty value; the cases below need
  // both.
  ScopedUserVariables(const char* user, const char* logname) {
    Set("USER", user);
    Set("LOGNAME", logname);
  }
  ~ScopedUserVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  ScopedUserVariables(const ScopedUserVariables&) = delete;
  ScopedUserVariables& operator=(const ScopedUserVariables&) = delete;

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change because a later setenv or unsetenv may invalidate
    // the pointer from getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // An empty optional means the variable was not set, so the destructor removes it again instead
  // of leaving it set to "".
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Started without a login's environment, the report still names the account.
TEST(ReportAuthorTest, TheEnvironmentsUserElseTheAccountsName) {
  const passwd* account = ::getpwuid(::geteuid());
  ASSERT_NE(account, nullptr);
  // Copied at once, since getpwuid returns static storage that a later lookup may overwrite.
  const std::string account_name = account->pw_name;
  // The order tested is USER, then LOGNAME, then the account's name, with an empty variable
  // treated like an unset one.
  const struct {
    const char* user;
    const char* logname;
    std::string expected;
  } cases[] = {
      {"ines", "other", "ines"},
      {nullptr, "olav", "olav"},
      {"", "olav", "olav"},
      {nullptr, nullptr, account_name},
      {"", "", account_name},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each case starts from the original environment.
    ScopedUserVariables variables(c.user, c.logname);
    EXPECT_EQ(ReportUserName(), c.expected) << (c.user ? c.user : "(unset)") << " " << (c.logname ? c.logname : "(unset)");
    EXPECT_EQ(CurrentReportStamp().author, c.expected);
  }
}

// Binary mode keeps the bytes as they are for the golden comparison. A file that cannot be opened
// reads as an empty string, so a missing golden file shows up as a failed comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ReportStamp FixedStamp(std::string author) {
  ReportStamp stamp;
  stamp.author = std::move(author);
  // tm_year counts from 1900 and tm_mon from 0, so 126, 2 and 4 mean 4 March 2026.
  stamp.local.tm_year = 126;
  stamp.local.tm_mon = 2;
  stamp.local.tm_mday = 4;
  stamp.local.tm_hour = 5;
  stamp.local.tm_min = 6;
  stamp.local.tm_sec = 7;
  stamp.utc = stamp.local;
  // One hour behind local time, so a mix-up shows: the Time row must read 05:06:07 and the Created
  // property 04:06:07.
  stamp.utc.tm_hour = 4;
  return stamp;
}

TEST_F(ReportInquiry, WorkbookOfAFixedPrinterStateMatchesItsGoldenText) {
  // Two tickets printed, so the recorded tickets have columns.
  const std::vector<uint8_t> ticket = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDotLine, 2, 0xF0, 0x0F,
                                       pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 1, 2};
  // Written to the channel directly, past flaky_, so these writes are not counted as inquiry
  // tries.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(channel_->Write(ticket, 100), ticket.size());
  // Drops whatever the printer may have sent meanwhile, so the first inquiry does not take it for
  // its answer.
  channel_->ClearInput();
  ASSERT_EQ(Inquire(), kReportItemCount);
  platform::testing::ScopedMachineRoot root;
  const auto path = root.path() / "report.xml";
  ASSERT_TRUE(WriteReport(path, answers_, FixedStamp("tester"), &QzConfigurationListTexts()));
  const std::string text = ReadFile(path);
  const auto golden_path = std::filesystem::path(TZL_DIT_REPORT_GOLDEN_DIR) / "qz_m37_report.xml";
  // The temporary stream is closed at the end of this statement, so the next line reads the
  // complete new file and the comparison passes. Check the changed golden file itself after such a
  // run.
  if (std::getenv("TWL_UPDATE_GOLDEN")) std::ofstream(golden_path, std::ios::binary) << text;
  EXPECT_EQ(text, ReadFile(golden_path)) << "set TWL_UPDATE_GOLDEN=1 to rewrite " << golden_path;

  const auto rows = testing::ReadWorkbookRows(path);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 205u);
  EXPECT_EQ((*rows)[0], (Row{"Application", "TREVALO-QZ DIAGNOSTIC TOOL"}));
  EXPECT_EQ((*rows)[1], (Row{"Date", "04.03.2026"}));
  EXPECT_EQ((*rows)[2], (Row{"Time", "05:06:07"}));
  EXPECT_EQ((*rows)[3], (Row{"Author", "tester"}));
  EXPECT_NE(text.find("<Created>2026-03-04T04:06:07Z</Created>"), std::string::npos);
  const auto info = testing::SectionRows(*rows, "Printer Info");
  ASSERT_EQ(info.size(), 10u);
  // SectionRows leaves out the title column: index 0 of a row is the label and index 1 the first
  // value.
  EXPECT_EQ(info[1][1], answers::FieldText(answers_.information.serial_number));
  const auto tickets = testing::SectionRows(*rows, "Recorded Tickets");
  ASSERT_EQ(tickets.size(), 18u);
  EXPECT_EQ(tickets[0], (Row{"Record Number", "Record #0", "Record #1"}));
}

TEST_F(ReportInquiry, PrinterTextsWithMarkupAndControlBytesStillGiveAWellFormedWorkbook) {
  ASSERT_EQ(Inquire(), kReportItemCount);
  const char serial[] = "A<B&C\x01\xB0";
  // sizeof includes the terminating zero, which ends the field right after the new text, ahead of
  // any remains of the longer old serial number.
  std::memcpy(answers_.information.serial_number, serial, sizeof serial);
  std::memcpy(answers_.flash.area_information[0], "</Data>", 8);
  answers_.flash.area_status[0] = 1;
  platform::testing::ScopedMachineRoot root;
  const auto path = root.path() / "report.xml";
  ASSERT_TRUE(WriteReport(path, answers_, FixedStamp("o'<&>"), nullptr));
  const auto rows = testing::ReadWorkbookRows(path);
  ASSERT_TRUE(rows.has_value());
  // The reader resolves references, so the markup comes back as typed. Byte 0x01 has become "?",
  // and 0xB0 comes back as the degree sign U+00B0.
  EXPECT_EQ(testing::SectionRows(*rows, "Printer Info")[1][1], "A<B&C?\u00B0");
  EXPECT_TRUE(testing::SectionRows(*rows, "Flash Memory")[0][1].starts_with("</Data> - "));
  EXPECT_EQ((*rows)[3][1], "o'<&>");
}

// ---- The job through its worker context ---------------------------------------

// Opens FlakyChannels into the simulated printer.
class FlakyLink final : public link::PrinterLink {
 public:
  FlakyLink(link::PrinterLink& inner, platform::FakeTickCounter& clock) : inner_(inner), clock_(clock) {}
  std::unique_ptr<link::PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override {
    auto channel = inner_.Open(printer, timeout_ms);
    if (!channel) return nullptr;
    // The rule is copied when the channel is opened, so drop_write must be set before the job
    // runs. Writes are counted from 1 again for each channel.
    return std::make_unique<Channel>(std::move(channel), clock_, drop_write);
  }
  std::function<bool(int)> drop_write;

 private:
  class Channel final : public link::PrinterChannel {
   public:
    Channel(std::unique_ptr<link::PrinterChannel> inner, platform::FakeTickCounter& clock,
            std::function<bool(int)> drop)
        : inner_(std::move(inner)), flaky_(*inner_, clock) {
      flaky_.drop_write = std::move(drop);
    }
    size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override { return flaky_.Write(bytes, timeout_ms); }
    size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override { return flaky_.Read(bytes, timeout_ms); }
    bool ClearInput() override { return flaky_.ClearInput(); }
    bool Close() override { return inner_->Close(); }

   private:
    // Must stay declared before flaky_, which is initialised with a reference to the object it
    // owns.
    std::unique_ptr<link::PrinterChannel> inner_;
    FlakyChannel flaky_;
  };
  link::PrinterLink& inner_;
  platform::FakeTickCounter& clock_;
};

// The members are public because the failure cases change them through a ReportJob reference in
// lambdas, and a derived test class may not reach protected members that way.
class ReportJob : public ::testing::Test {
 public:
  ReportJobResult Run() {
    // Rebuilt on each run because cases change path_. It is a member because the record keeps only
    // a pointer to its characters, which must stay valid while the job runs.
    path_text_ = path_.string();
    record_ = {"Trevalo M37", path_text_.c_str(), &flaky_link_, nullptr};
    context_.value1 = const_cast<char*>(record_.printer_name);
    context_.value2 = &record_;
    // Clears the flags of an earlier run; without this, a second run in the same test would start
    // already stopped.
    context_.stop = 0;
    context_.finished = 0;
    return RunReportJob(&context_);
  }

  platform::FakeTickCounter clock_{5000};
  link::testing::SimulatedPrinterLink link_{QzM37()};
  FlakyLink flaky_link_{link_, clock_};
  platform::testing::ScopedMachineRoot root_;
  std::filesystem::path path_ = root_.path() / "report.xml";
  std::string path_text_;
  ReportJobRecord record_;
  DioContext context_;
};

TEST_F(ReportJob, AnsweringPrinterGetsItsReport) {
  EXPECT_EQ(Run().ending, ReportEnding::kCompleted);
  EXPECT_TRUE(testing::ReadWorkbookRows(path_).has_value());
  EXPECT_EQ(link_.opened_for, std::vector<std::string>{"Trevalo M37"});
}

TEST_F(ReportJob, FailuresEndWithTheirErrorAndNoFile) {
  struct Case {
    const char* name;
    std::function<void(ReportJob&)> arrange;
    std::string_view error;
  };
  const Case cases[] = {
      {"no channel", [](ReportJob& t) { t.link_.refuse = true; }, "ERROR\nCOULD NOT CONNECT TO PRINTER"},
      {"silent printer", [](ReportJob& t) { t.link_.printer().SilenceFor(600000); },
       "ERROR\nCOULD NOT INQUIRE ALL INFORMATION"},
      {"presenter record never arrives",
       [](ReportJob& t) { t.flaky_link_.drop_write = [](int write) { return write >= 5; }; },
       "ERROR\nCOULD NOT INQUIRE ALL INFORMATION"},
      {"report cannot be created",
       [](ReportJob& t) { t.path_ = t.root_.path() / "missing folder" / "report.xml"; },
       "ERROR\nCOULD NOT CREATE XML REPORT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so what the previous case arranged is undone before the next
    // one is set up.
    link_.refuse = false;
    flaky_link_.drop_write = nullptr;
    link_.printer().SilenceFor(0);
    path_ = root_.path() / "report.xml";
    c.arrange(*this);
    const ReportJobResult result = Run();
    EXPECT_EQ(result.ending, ReportEnding::kFailed);
    EXPECT_EQ(result.error, c.error);
    EXPECT_FALSE(std::filesystem::exists(path_));
    // The temporary file must be gone too, not just the report.
    EXPECT_FALSE(std::filesystem::exists(path_.string() + ".part"));
  }
}

TEST_F(ReportJob, ExistingReportStaysWhenTheInquiryFails) {
  // The temporary stream closes at the end of the statement, so "old" is on disk before the job
  // starts.
  std::ofstream(path_) << "old";
  link_.printer().SilenceFor(600000);
  EXPECT_EQ(Run().ending, ReportEnding::kFailed);
  EXPECT_EQ(ReadFile(path_), "old");
}

TEST_F(ReportJob, StopDuringTheInquiryIsAnErrorAndStopAfterItCancels) {
  // The stop arrives while the tenth item is being fetched.
  flaky_link_.drop_write = [this](int write) {
    // Setting the flag from the write hook hits an exact point without a second thread. Returning
    // false lets the tenth answer through, so the inquiry stops with 10 of 39 items, and an
    // incomplete inquiry counts as a failure.
    if (write == 10) context_.stop = 1;
    return false;
  };
  ReportJobResult result = Run();
  EXPECT_EQ(result.ending, ReportEnding::kFailed);
  EXPECT_EQ(result.error, "ERROR\nCOULD NOT INQUIRE ALL INFORMATION");
  EXPECT_FALSE(std::filesystem::exists(path_));

  // While the last item is fetched: the inquiry is complete, no file is begun.
  flaky_link_.drop_write = [this](int write) {
    // All 39 items are in by the time the flag is looked at again, so this stop counts as a
    // cancellation and not as an error.
    if (write == 39) context_.stop = 1;
    return false;
  };
  result = Run();
  EXPECT_EQ(result.ending, ReportEnding::kCancelled);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

}  // namespace
}  // namespace twl::dit
