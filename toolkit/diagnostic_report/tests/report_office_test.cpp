// The report as a person meets it: a workbook written from a simulated
// printer of this process, opened by a real spreadsheet program (headless
// Calc converts it to csv and to pdf) and read back there. The conversions
// run as programs of their own, with a private profile in the test's folder
// (so concurrent runs never share one) and a bounded time.
//
// A machine without the spreadsheet program fails here with what to install:
// the check must not pass unnoticed where it cannot run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/diagnostic_report/configuration_list_texts.h"
#include "toolkit/diagnostic_report/report_job.h"
#include "toolkit/printer_link/testing/simulated_printer_link.h"
#include "platform/core/tick.h"
#include "platform/testing/scoped_machine_root.h"
#include "sim/printer_model.h"

namespace twl::dit {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

// A conversion that takes longer than this has hung; the program and every
// process it started are ended.
constexpr auto kConversionLimit = std::chrono::seconds(150);

std::optional<fs::path> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `program` with `arguments` in a process group of its own, its output
// into `log`; the exit status, or nothing when it had to be killed. The
// spreadsheet program starts helpers of its own, so the whole group goes.
std::optional<int> RunBounded(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& log) {
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::setpgid(0, 0);
    if (FILE* out = std::freopen(log.c_str(), "w", stdout)) ::dup2(::fileno(out), STDERR_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::setpgid(child, child);
  const auto deadline = std::chrono::steady_clock::now() + kConversionLimit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      // Helpers it left behind must not outlive the test.
      ::kill(-child, SIGKILL);
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::nullopt;
}

// The rows of a csv text (comma separated, fields quoted with '"', a quote
// inside doubled).
std::vector<Row> ParseCsv(std::string_view text) {
  std::vector<Row> rows;
  Row row;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  if (!field.empty() || !row.empty()) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The value cells of the row of `section` and `label`; empty when there is none.
Row ValuesOf(const std::vector<Row>& rows, std::string_view section, std::string_view label) {
  for (const Row& row : rows) {
    if (row.size() >= 2 && row[0] == section && row[1] == label) {
      Row values(row.begin() + 2, row.end());
      while (!values.empty() && values.back().empty()) values.pop_back();
      return values;
    }
  }
  return {};
}

class ReportInASpreadsheetProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto office = FindProgram("soffice");
    ASSERT_TRUE(office.has_value())
        << "soffice was not found on PATH: this test opens the diagnostic report in LibreOffice's headless Calc. "
           "Install it with scripts/install-deps.sh (Debian package libreoffice-calc-nogui).";
    office_ = *office;

    // Two tickets printed and cut, so the counters and the recorded tickets
    // have values of their own.
    const std::vector<uint8_t> ticket = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDotLine, 2, 0xF0, 0x0F,
                                         pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 1, 2};
    for (int i = 0; i < 2; ++i) ASSERT_EQ(channel_->Write(ticket, 100), ticket.size());
    channel_->ClearInput();
    ReportAnswers answers{};
    ASSERT_EQ(InquireReportItems(*channel_, answers, [] { return false; }, [](int) {}), kReportItemCount);
    ReportStamp stamp = CurrentReportStamp();
    stamp.author = "tester";
    ASSERT_TRUE(WriteReport(report_, answers, stamp, &QzConfigurationListTexts()));
  }

  // Converts the report with `filter` into `folder`; the conversion's output
  // is shown when it fails.
  void Convert(const std::string& filter, const fs::path& folder) {
    const fs::path log = root_.path() / "soffice.log";
    const std::optional<int> status =
        RunBounded(office_,
                   {"-env:UserInstallation=file://" + (root_.path() / "office-profile").string(), "--headless",
                    "--norestore", "--convert-to", filter, "--outdir", folder.string(), report_.string()},
                   log);
    ASSERT_TRUE(status.has_value()) << "soffice did not end within its time:\n" << ReadFile(log);
    ASSERT_EQ(*status, 0) << ReadFile(log);
  }

  platform::FakeTickCounter clock_{5000};
  const sim::PrinterKind kind_{};  // a QZ edition M37 with its presenter
  link::testing::SimulatedPrinterLink link_{kind_};
  std::unique_ptr<link::PrinterChannel> channel_ = link_.Open("Trevalo M37", 0);
  platform::testing::ScopedMachineRoot root_;
  fs::path report_ = root_.path() / "report.xml";
  fs::path office_;
};

TEST_F(ReportInASpreadsheetProgram, ShowsThePrintersValuesInItsOneSheet) {
  const fs::path folder = root_.path() / "csv";
  // UTF-8, every sheet to a file of its own named after the sheet.
  ASSERT_NO_FATAL_FAILURE(Convert("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                                  folder));
  std::vector<fs::path> sheets;
  for (const auto& entry : fs::directory_iterator(folder)) sheets.push_back(entry.path().filename());
  ASSERT_EQ(sheets, std::vector<fs::path>{"report-Sheet1.csv"});
  const std::vector<Row> rows = ParseCsv(ReadFile(folder / sheets[0]));

  // No row lost: the header's four and the thirteen sections', each after a
  // blank row.
  ASSERT_EQ(rows.size(), 205u);
  EXPECT_EQ(rows[0][0], "Application");
  EXPECT_EQ(rows[0][1], "TREVALO-QZ DIAGNOSTIC TOOL");
  EXPECT_EQ(rows[3][1], "tester");

  const sim::IdentityTexts identity = sim::IdentityOf(kind_);
  const sim::PrinterCounters& counters = link_.printer().state().counters;
  ASSERT_EQ(counters.cuts, 2u);
  struct Case {
    std::string_view section;
    std::string_view label;
    Row values;
  };
  const Case cases[] = {
      {"Printer Info", "Serial Number", {std::string(identity.serial_number)}},
      {"Printer Info", "Firmware Version", {std::string(identity.firmware_version)}},
      {"Manufacturing Settings", "Serial Number", {std::string(identity.serial_number)}},
      {"Life Cycle", "Number Of Paper Cuts", {std::to_string(counters.cuts)}},
      {"Recorded Tickets", "Ticket Number", {"2", "1"}},
      // Characters beyond ASCII arrive as themselves, not as two Latin-1 letters.
      {"Recorded Tickets", "Print Head Temperature", {"MIN +24\u00B0C, MAX +32\u00B0C", "MIN +24\u00B0C, MAX +32\u00B0C"}},
      // Texts that look like numbers stay the texts the report wrote.
      {"Configuration Settings", "Serial Communication Settings - Data Bits", {"8*"}},
      {"Memory Info", "Heap #1 Memory Usage", {"TOTAL  131072 / CURRENT    2048 / MAX   65536 (BYTES)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + std::string(c.label));
    EXPECT_EQ(ValuesOf(rows, c.section, c.label), c.values);
  }
}

TEST_F(ReportInASpreadsheetProgram, PrintsToPdf) {
  const fs::path folder = root_.path() / "pdf";
  ASSERT_NO_FATAL_FAILURE(Convert("pdf", folder));
  const std::string pdf = ReadFile(folder / "report.pdf");
  ASSERT_TRUE(pdf.starts_with("%PDF-")) << "no pdf written";

  const auto pdftotext = FindProgram("pdftotext");
  ASSERT_TRUE(pdftotext.has_value()) << "pdftotext was not found on PATH: install it with scripts/install-deps.sh "
                                        "(Debian package poppler-utils).";
  const fs::path text = folder / "report.txt";
  const std::optional<int> status = RunBounded(*pdftotext, {(folder / "report.pdf").string(), text.string()},
                                               folder / "pdftotext.log");
  ASSERT_EQ(status, std::optional<int>(0)) << ReadFile(folder / "pdftotext.log");
  const std::string printed = ReadFile(text);
  EXPECT_NE(printed.find(std::string(sim::IdentityOf(kind_).serial_number)), std::string::npos);
  EXPECT_NE(printed.find("Configuration Settings"), std::string::npos);
  EXPECT_NE(printed.find("+24\u00B0C"), std::string::npos);
}

}  // namespace
}  // namespace twl::dit
