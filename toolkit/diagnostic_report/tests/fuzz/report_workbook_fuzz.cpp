// Fuzzes the whole report with arbitrary answers of the printer and an
// arbitrary user name: whatever bytes the printer sends, the workbook must be
// well-formed XML with its 205 rows, and every text the parser reads back
// must be free of the control bytes that XML cannot carry.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "toolkit/diagnostic_report/report_job.h"
#include "toolkit/diagnostic_report/tests/workbook_reading.h"

using namespace twl::dit;

namespace {

const std::filesystem::path& ReportPath() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tzl_report_fuzz_" + std::to_string(::getpid()) + ".xml");
  return path;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "report fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  ReportAnswers answers{};
  const size_t taken = std::min(size, sizeof answers);
  std::memcpy(&answers, bytes, taken);
  ReportStamp stamp;
  stamp.author = ReportAuthor(std::string(reinterpret_cast<const char*>(bytes) + taken, size - taken));
  if (!WriteReport(ReportPath(), answers, stamp, nullptr)) Fail("the report was not written");
  const auto rows = testing::ReadWorkbookRows(ReportPath());
  if (!rows) Fail("the workbook is not well-formed");
  if (rows->size() != 205) Fail("the workbook lost or gained rows");
  for (const testing::Row& row : *rows) {
    for (const std::string& cell : row) {
      for (const char c : cell) {
        if (static_cast<uint8_t>(c) < 0x20 && c != '\n' && c != '\t') Fail("a control byte reached a cell");
      }
    }
  }
  std::filesystem::remove(ReportPath());
  return 0;
}
