// The diagnostic report job that runs in the second tool box's progress
// dialog: it opens a channel of its own to the printer, fetches the seven
// records, seven blocks and 25 recorded tickets afresh (phase 0), then
// writes the workbook (phase 1). A report that cannot be fetched or written
// ends with an error in the dialog and the result 2; only a complete
// workbook ever appears under the chosen name.
//
// Threads: CreateXmlReportThread runs on the progress dialog's worker thread
// and reaches the dialog only through the context. The other functions are
// plain and keep no state.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/diagnostic_report/report_answers.h"
#include "toolkit/diagnostic_report/report_sections.h"
#include "common/data_exchange/byte_channel.h"
#include "common/dio_context.h"
#include "toolkit/printer_link/printer_link.h"

namespace twl::dit {

// The job's caller value 2. The main dialog keeps it alive and unchanged
// while the progress dialog runs.
struct ReportJobRecord {
  const char* printer_name = nullptr;  // NUL-terminated
  const char* report_path = nullptr;   // NUL-terminated, at most 259 characters
  link::PrinterLink* link = nullptr;
  // The configuration block's list texts; null while none are at hand.
  const ConfigurationListTexts* configuration_lists = nullptr;
};

// Seven records, seven blocks, 25 tickets.
inline constexpr size_t kReportItemCount = 39;
// Without a single item arriving for this long the job gives up.
inline constexpr uint32_t kReportItemWindowMs = 5000;
inline constexpr uint32_t kReportConnectTimeoutMs = 15000;

// Fetches item `index` (0..38, in the job's order) into its place in
// `answers`, once. True when exactly the expected answer came whole.
bool InquireReportItem(dx::ByteChannel& channel, ReportAnswers& answers, size_t index);

// Fetches the items in order, each until it arrives, giving up when
// kReportItemWindowMs pass (on the tick counter) without a success or when
// `stopped` says so (asked before each try). `progress` receives the per
// mille done before each try. Returns the number of items that arrived.
size_t InquireReportItems(dx::ByteChannel& channel, ReportAnswers& answers, const std::function<bool()>& stopped,
                          const std::function<void(int)>& progress);

// What the report's head and header say of its making.
struct ReportStamp {
  std::string author;  // as the system gives it; "NO-DATA" when unknown
  std::tm local{};
  std::tm utc{};
};
// The user name as the author: a name of 1 to 100 characters, else "NO-DATA".
std::string ReportAuthor(const std::optional<std::string>& user_name);
// The name of the user running the program: $USER, else $LOGNAME, else the
// name of the account the program runs as; nothing when none is known.
std::optional<std::string> ReportUserName();
// The current user and time.
ReportStamp CurrentReportStamp();

// Writes the whole workbook to `path`; true when it is complete there. On
// failure nothing new is left under `path`.
bool WriteReport(const std::filesystem::path& path, const ReportAnswers& answers, const ReportStamp& stamp,
                 const ConfigurationListTexts* lists);

// How a run of the job ends, before the ending's waits.
enum class ReportEnding { kCompleted, kCancelled, kFailed };
struct ReportJobResult {
  ReportEnding ending = ReportEnding::kFailed;
  std::string error;  // the error text of a failure
};
// The job up to its ending: connect, inquire, write. Reports its phases
// through the context; touches neither the return value nor the finished
// flag beyond setting the return value 2 at its start.
ReportJobResult RunReportJob(DioContext* context);

// The progress dialog's worker: value 2 of the context is a ReportJobRecord.
// Return value 1 when the report was written and not cancelled, else 2.
uint32_t CreateXmlReportThread(DioContext* context);

}  // namespace twl::dit
