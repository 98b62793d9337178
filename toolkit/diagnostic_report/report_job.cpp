/*
 * Runs a report from printer to file in one pass and then plays out its ending in the dialog. Run
 * opens the channel, InquireReportItems walks one running index through the record table, the
 * block table and the ticket slots, and WriteReport turns the filled ReportAnswers into a
 * workbook. The stop flag and the dialog are reached through the DioContext, which is the state
 * shared with the dialog. Run reports an ending without waiting; CreateXmlReportThread picks the
 * matching ending function and sets the finished flag last.
 */
#include "toolkit/diagnostic_report/report_job.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "toolkit/answers/block_exchange.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "common/block_answer_records.h"
#include "platform/core/format.h"
#include "platform/core/tick.h"

namespace twl::dit {
namespace {

constexpr size_t kRecordItemCount = 7;
constexpr size_t kBlockItemCount = 7;
constexpr size_t kMaxUserNameChars = 100;
// The longest sleep between two looks at the stop flag, so a stop is noticed after about this
// time.
constexpr uint32_t kStopPollMs = 50;
constexpr uint32_t kEndingWaitMs = 1000;
constexpr std::string_view kNoData = "NO-DATA";

// The accessor is a plain function pointer, which a lambda without captures converts to. The table
// can therefore be constant and serve whichever ReportAnswers the caller passes in.
struct RecordItem {
  uint8_t bit;
  uint8_t answer_id;
  std::span<uint8_t> (*bytes)(ReportAnswers&);
};

// The records and blocks in the order the job fetches them.
const std::array<RecordItem, kRecordItemCount> kRecordItems = {{
    {0x01, pcl::kAnswerStatus, [](ReportAnswers& a) { return BytesOf(a.status); }},
    {0x02, pcl::kAnswerInformation, [](ReportAnswers& a) { return BytesOf(a.information); }},
    {0x04, pcl::kAnswerSensors, [](ReportAnswers& a) { return BytesOf(a.sensors); }},
    {0x08, pcl::kAnswerFlash, [](ReportAnswers& a) { return BytesOf(a.flash); }},
    {0x10, pcl::kAnswerPresenter, [](ReportAnswers& a) { return BytesOf(a.presenter); }},
    {0x20, pcl::kAnswerLifeCycle, [](ReportAnswers& a) { return BytesOf(a.life_cycle); }},
    {0x40, pcl::kAnswerRecordedData, [](ReportAnswers& a) { return BytesOf(a.recorded_data); }},
}};

// Like RecordItem, but a block is asked for by a 32-bit mask where a record has an 8-bit one.
struct BlockItem {
  uint32_t mask;
  uint8_t answer_id;
  std::span<uint8_t> (*bytes)(ReportAnswers&);
};

const std::array<BlockItem, kBlockItemCount> kBlockItems = {{
    {kBlockMarkTest, pcl::kAnswerMarkTest, [](ReportAnswers& a) { return BytesOf(a.mark_test); }},
    {kBlockSensorAdjustment, pcl::kAnswerSensorAdjustment,
     [](ReportAnswers& a) { return BytesOf(a.sensor_adjustment); }},
    {kBlockMemoryInfo, pcl::kAnswerMemoryInfo, [](ReportAnswers& a) { return BytesOf(a.memory_info); }},
    {kBlockRecordingInfo, pcl::kAnswerRecordingInfo, [](ReportAnswers& a) { return BytesOf(a.recording_info); }},
    {kBlockSensorInfo, pcl::kAnswerSensorInfo, [](ReportAnswers& a) { return BytesOf(a.sensor_info); }},
    {kBlockManufacturing, pcl::kAnswerManufacturing, [](ReportAnswers& a) { return BytesOf(a.manufacturing); }},
    {kBlockConfiguration, pcl::kAnswerQzConfiguration,
     [](ReportAnswers& a) { return std::span<uint8_t>(a.configuration); }},
}};
// 7 + 7 + 25 = 39. A table that grows without kReportItemCount would otherwise end the fetch
// before the last tickets.
static_assert(kRecordItemCount + kBlockItemCount + kReportTicketCount == kReportItemCount);

// Counts the sleeps rather than the clock: 1000 ms is 20 sleeps of 50 ms, and a time that is no
// multiple of 50 is rounded up.
void WaitUnlessStopped(const DioContext* context, uint32_t ms) {
  for (uint32_t waited = 0; waited < ms && !context->StopRequested(); waited += kStopPollMs) {
    platform::Sleep(kStopPollMs);
  }
}

void WaitForStop(const DioContext* context) {
  while (!context->StopRequested()) platform::Sleep(kStopPollMs);
}

// The closing text stays readable for a second before the dialog is told that the thread is
// completed. A stop during that second merely shortens it; the return value still becomes 1.
void Completed(DioContext* context) {
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCREATING REPORT COMPLETED");
  WaitUnlessStopped(context, kEndingWaitMs);
  Twl_Tb2_DioThreadIsCompleted(context);
  Twl_Tb2_DioSetDlgReturnVal(context, 1);
  WaitForStop(context);
}

// The stop flag is already set on this path, so WaitUnlessStopped would return at once and the
// text would hardly be seen. The plain loop keeps it up for the full second. The return value
// stays at the 2 that Run set.
void Cancelled(DioContext* context) {
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCREATE XML REPORT CANCELLED");
  for (uint32_t waited = 0; waited < kEndingWaitMs; waited += kStopPollMs) platform::Sleep(kStopPollMs);
}

// The error stays in the dialog until the user closes it.
void Failed(DioContext* context, const char* error) {
  // Passed as an argument and not as the format, so a percent sign in the error text is printed as
  // it is.
  Twl_Tb2_DioThreadHasError(context, "%s", error);
  WaitForStop(context);
}

ReportJobResult Run(DioContext* context) {
  Twl_Tb2_DioSetDlgTitle(context, "TREVALO DIAGNOSTIC TOOL - CREATE XML REPORT ...");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Inquiring information from the printer");
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "Create XPM report");
  // Set before anything can fail, so all early returns leave 2 behind; Completed alone replaces it
  // with 1.
  Twl_Tb2_DioSetDlgReturnVal(context, 2);
  const auto* job = static_cast<const ReportJobRecord*>(context->value2);

  Twl_Tb2_DioSetDlgPhaseActive(context, 0);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Inquiring information from the printer ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nINQUIRING INFORMATION FROM PRINTER");
  std::unique_ptr<link::PrinterChannel> channel;
  // With no job, link or printer name the channel stays null and the run fails below. Past that
  // check job is known to be non-null, which is why later uses do not test it again.
  if (job && job->link && job->printer_name) channel = job->link->Open(job->printer_name, kReportConnectTimeoutMs);
  if (!channel) return {ReportEnding::kFailed, "ERROR\nCOULD NOT CONNECT TO PRINTER"};

  // Large enough to keep off the worker's stack.
  auto answers = std::make_unique<ReportAnswers>();
  const size_t done = InquireReportItems(
      *channel, *answers, [context] { return context->StopRequested(); },
      [context](int per_mille) { Twl_Tb2_DioSetDlgPhaseProgress(context, 0, per_mille); });
  // The printer is released before the file is written, since from here on the answers in memory
  // are enough.
  channel->Close();
  channel.reset();
  // The count falls short both when the time window runs out and when a stop breaks off the fetch,
  // so either one takes this ending. The cancelled ending belongs to a stop first seen after the
  // last item arrived.
  if (done < kReportItemCount) return {ReportEnding::kFailed, "ERROR\nCOULD NOT INQUIRE ALL INFORMATION"};
  Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "Information from printer inquired ");
  Twl_Tb2_DioSetDlgPhaseDone(context, 0);
  if (context->StopRequested()) return {ReportEnding::kCancelled, {}};

  Twl_Tb2_DioSetDlgPhaseActive(context, 1);
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "Creating XML report  ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCREATING XML REPORT");
  // Once begun, the file is written to its end whatever the stop flag says.
  if (!job->report_path || !WriteReport(job->report_path, *answers, CurrentReportStamp(), job->configuration_lists)) {
    return {ReportEnding::kFailed, "ERROR\nCOULD NOT CREATE XML REPORT"};
  }
  Twl_Tb2_DioSetDlgPhaseTxt(context, 1, "XML report created");
  Twl_Tb2_DioSetDlgPhaseDone(context, 1);
  // The workbook is already complete at this point. A stop changes the ending and the return value
  // but does not remove the file.
  if (context->StopRequested()) return {ReportEnding::kCancelled, {}};
  return {ReportEnding::kCompleted, {}};
}

// tm_mon counts from 0 and tm_year from 1900: day 5, month 2, year 124 gives "05.03.2024".
std::string DateText(const std::tm& t) {
  return platform::Format("%2.2u.%2.2u.%4.4u", static_cast<unsigned>(t.tm_mday), static_cast<unsigned>(t.tm_mon + 1),
                          static_cast<unsigned>(t.tm_year + 1900));
}

std::string TimeText(const std::tm& t) {
  return platform::Format("%2.2u:%2.2u:%2.2u", static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
                          static_cast<unsigned>(t.tm_sec));
}

// The closing Z marks UTC and is fixed text, so the caller must pass a time broken down by
// gmtime_r, not a local one.
std::string CreatedText(const std::tm& t) {
  return platform::Format("%4.4u-%2.2u-%2.2uT%2.2u:%2.2u:%2.2uZ", static_cast<unsigned>(t.tm_year + 1900),
                          static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday),
                          static_cast<unsigned>(t.tm_hour), static_cast<unsigned>(t.tm_min),
                          static_cast<unsigned>(t.tm_sec));
}

}  // namespace

// Each table takes its share off the index before the next is tried. Index 6 is the last record, 7
// the first block, 14 ticket 0 and 38 ticket 24; 39 leaves 25 after both subtractions and is
// refused.
bool InquireReportItem(dx::ByteChannel& channel, ReportAnswers& answers, size_t index) {
  if (index < kRecordItemCount) {
    const RecordItem& item = kRecordItems[index];
    return answers::InquireRecord(channel, item.bytes(answers), item.bit, item.answer_id);
  }
  index -= kRecordItemCount;
  if (index < kBlockItemCount) {
    const BlockItem& item = kBlockItems[index];
    return answers::InquireBlock(channel, item.bytes(answers), item.mask, item.answer_id);
  }
  index -= kBlockItemCount;
  if (index >= kReportTicketCount) return false;
  // The span is rebuilt with a fixed extent of 80, which the compiler does not compare with the
  // record's size. TicketRecordBlock must not become shorter than that.
  return answers::InquireTicketRecord(channel, static_cast<uint8_t>(index),
                                      std::span<uint8_t, 80>(BytesOf(answers.tickets[index]).data(), 80));
}

// The number done is also the index of the next item, so a failed try repeats the same item and
// none is skipped. The window restarts at each success: an item that takes 4 seconds to arrive
// still leaves the next one its full 5.
size_t InquireReportItems(dx::ByteChannel& channel, ReportAnswers& answers, const std::function<bool()>& stopped,
                          const std::function<void(int)>& progress) {
  size_t done = 0;
  uint32_t stamp = Twl_Tb_Lt_GetStampMs();
  while (!stopped()) {
    // The age is looked at between tries, so a try under way is not cut short. Because a full
    // count breaks off here, the last progress reported is 38 * 1000 / 39 = 974, not 1000.
    if (Twl_Tb_Lt_GetAgeMs(stamp) >= kReportItemWindowMs || done == kReportItemCount) break;
    progress(static_cast<int>(done * 1000 / kReportItemCount));
    if (InquireReportItem(channel, answers, done)) {
      ++done;
      stamp = Twl_Tb_Lt_GetStampMs();
    }
  }
  return done;
}

// An overlong name is replaced, not shortened. The length is counted in bytes, and the name is
// left unescaped for the writing functions to handle.
std::string ReportAuthor(const std::optional<std::string>& user_name) {
  if (!user_name || user_name->empty() || user_name->size() > kMaxUserNameChars) return std::string(kNoData);
  return *user_name;
}

std::optional<std::string> ReportUserName() {
  for (const char* variable : {"USER", "LOGNAME"}) {
    // A variable that is set but empty counts as missing, and the next one is tried.
    if (const char* value = std::getenv(variable); value && *value) return value;
  }
  // Started without a login's environment (by a service, cron, env -i).
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when there is no such account and then leaves found null, so both
  // are tested. pw_name points into buffer; the return copies it into a string before buffer goes
  // away.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return found->pw_name;
  }
  return std::nullopt;
}

ReportStamp CurrentReportStamp() {
  ReportStamp stamp;
  stamp.author = ReportAuthor(ReportUserName());
  // The clock is read once, so the local and the UTC time describe the same moment even across a
  // change of second.
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &stamp.local);
  gmtime_r(&now, &stamp.utc);
  return stamp;
}

bool WriteReport(const std::filesystem::path& path, const ReportAnswers& answers, const ReportStamp& stamp,
                 const ConfigurationListTexts* lists) {
  // The file's own properties take the escaped author and the UTC time, while the header rows
  // below take the raw author, which WriteReportHeader escapes itself, and the local time.
  CTzl_DitXmlReportWriter writer(path, {XmlText(stamp.author), CreatedText(stamp.utc)});
  if (!writer.ok()) return false;
  WriteReportHeader(writer, stamp.author, DateText(stamp.local), TimeText(stamp.local));
  WriteReportSections(writer, answers, lists);
  return writer.Close();
}

// For callers that want the outcome without the ending's texts and waits, and without the finished
// flag being set.
ReportJobResult RunReportJob(DioContext* context) { return Run(context); }

uint32_t CreateXmlReportThread(DioContext* context) {
  const ReportJobResult result = Run(context);
  switch (result.ending) {
    case ReportEnding::kCompleted: Completed(context); break;
    case ReportEnding::kCancelled: Cancelled(context); break;
    case ReportEnding::kFailed: Failed(context, result.error.c_str()); break;
  }
  // Comes after the ending function, the last to use the dialog. Completed and Failed return once
  // a stop is requested, so the flag stays clear while their text is on show.
  context->SetFinished();
  return 0;
}

}  // namespace twl::dit
