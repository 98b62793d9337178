/*
 * Keeps job, information, status and sensor records in a store up to date as a print monitor
 * reports documents and pages or asks for service. StartMonitor makes the handle that the other
 * entry points need, and EndMonitor destroys it. StartDocument sets the job, which EndDocument and
 * a successful CancelDocument clear again; the job also decides which printer WriteRecord writes
 * to. EndDocument and ServiceRoutine wake the printer through the monitor's write and read
 * functions, then run the queries in kQueries and store each outcome. The page count is kept in
 * the stored job record, not in the handle.
 */
#include "Twl-PrintMonPlugin/plugin_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/printer_command_language.h"

namespace twl::pmp {
namespace {

template <typename Record>
std::span<const uint8_t> BytesOf(const Record& record) {
  return std::span(reinterpret_cast<const uint8_t*>(&record), sizeof(Record));
}

template <typename Record>
std::optional<Record> ReadRecord(const Environment& env, std::string_view printer, std::string_view value) {
  // Zeroed first, so bytes the store does not fill read as 0. The size read is not compared with
  // the record's; callers check Version before relying on the contents.
  Record record{};
  const std::optional<size_t> size =
      env.store->Read(printer, value, std::span(reinterpret_cast<uint8_t*>(&record), sizeof(Record)));
  if (!size) return std::nullopt;
  return record;
}

// Records go to the job's printer while a document is open.
const std::string& WritePrinter(const PluginHandle& handle) {
  return handle.job_printer_name ? *handle.job_printer_name : handle.printer_name;
}

template <typename Record>
void WriteRecord(const Environment& env, const PluginHandle& handle, std::string_view value, const Record& record) {
  // A record that cannot be written is simply older; nobody is told.
  env.store->Write(WritePrinter(handle), value, BytesOf(record));
}

PmpJobInfo FreshJobRecord(const Environment& env, int32_t job_id, uint32_t status) {
  PmpJobInfo job{};
  job.Size = kPmpJobInfoSize;
  job.Version = kPmpJobInfoVersion;
  job.Stamp = env.tick();
  job.JobId = job_id;
  job.Status = status;
  job.Pages = 0;
  return job;
}

// The stored job record, or a fresh one when it is missing or of another version.
PmpJobInfo StoredJobRecord(const Environment& env, const PluginHandle& handle) {
  std::optional<PmpJobInfo> stored = ReadRecord<PmpJobInfo>(env, handle.printer_name, kPmpJobInfoValueName);
  // The fallback's JobId of -1 differs from an ordinary job's id, so EndPage then starts its count
  // at 0 instead of adding to an unusable one.
  if (!stored || stored->Version != kPmpJobInfoVersion) return FreshJobRecord(env, -1, kPmpJobNone);
  return *stored;
}

// Pages is carried over from the caller's record, while id, status and stamp are replaced. Call it
// before ForgetJob, which clears both the id and the printer used here.
void WriteJobRecord(const Environment& env, const PluginHandle& handle, PmpJobInfo job, uint32_t status) {
  job.Size = kPmpJobInfoSize;
  job.Version = kPmpJobInfoVersion;
  job.JobId = handle.job_id;
  job.Status = status;
  job.Stamp = env.tick();
  WriteRecord(env, handle, kPmpJobInfoValueName, job);
}

void ForgetJob(PluginHandle& handle) {
  handle.job_id = -1;
  handle.job_printer_name.reset();
}

template <size_t DataLength>
PmpAnswerRecord<DataLength> EmptyAnswerRecord(const Environment& env, uint32_t size, uint8_t version) {
  PmpAnswerRecord<DataLength> record{};
  record.Head.Size = size;
  record.Head.Version = version;
  record.Head.Stamp = env.tick();
  record.Head.Flags = 0;
  return record;
}

// The three queries, in the order they are made.
enum class Query { kInformation, kStatus, kSensors };

// The bit goes out in the inquiry; answer_id and length must come back in the answer's header. The
// two skip masks are tested against the settings' SkipFlags, one for each occasion on which
// queries run.
struct QueryKind {
  Query query;
  uint8_t bit;
  uint8_t answer_id;
  uint8_t length;
  std::string_view value;
  uint32_t size;
  uint8_t version;
  uint8_t skip_at_end;
  uint8_t skip_at_service;
};

// The order matters: RunQueries gives up on the later entries after a failure, and StartMonitor
// picks entries by index.
constexpr QueryKind kQueries[] = {
    {Query::kInformation, pcl::kRecordInformation, pcl::kAnswerInformation, pcl::kLengthInformation,
     kPmpPrinterInfoValueName, kPmpPrinterInfoSize, kPmpPrinterInfoVersion, kPmpSkipInfoAtDocumentEnd,
     kPmpSkipInfoAtService},
    {Query::kStatus, pcl::kRecordStatus, pcl::kAnswerStatus, pcl::kLengthStatus, kPmpPrinterStatusValueName,
     kPmpPrinterStatusSize, kPmpPrinterStatusVersion, kPmpSkipStatusAtDocumentEnd, kPmpSkipStatusAtService},
    {Query::kSensors, pcl::kRecordSensors, pcl::kAnswerSensors, pcl::kLengthSensors, kPmpPrinterSensorValueName,
     kPmpPrinterSensorSize, kPmpPrinterSensorVersion, kPmpSkipSensorAtDocumentEnd, kPmpSkipSensorAtService},
};

// Writes the answer record of a query: valid with the data, or not valid and empty.
void WriteAnswerRecord(const Environment& env, const PluginHandle& handle, const QueryKind& kind,
                       std::span<const uint8_t> data) {
  // Generic because the three records are different types, with data arrays of different lengths.
  // The stamp is new even when the record is written as not valid.
  auto write = [&](auto record) {
    if (!data.empty()) {
      record.Head.Flags = kPmpAnswerValid;
      std::memcpy(record.Data, data.data(), std::min(data.size(), sizeof(record.Data)));
    }
    WriteRecord(env, handle, kind.value, record);
  };
  switch (kind.query) {
    case Query::kInformation:
      write(EmptyAnswerRecord<pcl::kLengthInformation>(env, kind.size, kind.version));
      break;
    case Query::kStatus:
      write(EmptyAnswerRecord<pcl::kLengthStatus>(env, kind.size, kind.version));
      break;
    case Query::kSensors:
      write(EmptyAnswerRecord<pcl::kLengthSensors>(env, kind.size, kind.version));
      break;
  }
}

bool PortWrite(const PluginHandle& handle, std::span<const uint8_t> bytes, uint32_t timeout_ms) {
  if (handle.write == nullptr) return false;
  uint32_t done = 0;
  const int ok = handle.write(handle.monitor_context, bytes.data(), static_cast<uint32_t>(bytes.size()), &done,
                              timeout_ms);
  // A partial write is a failure even if the monitor reports success, for example 2 of the 3
  // inquiry bytes.
  return ok != 0 && done == bytes.size();
}

uint32_t PortRead(const PluginHandle& handle, std::span<uint8_t> buffer, uint32_t timeout_ms) {
  if (handle.read == nullptr) return 0;
  uint32_t done = 0;
  if (handle.read(handle.monitor_context, buffer.data(), static_cast<uint32_t>(buffer.size()), &done, timeout_ms) ==
      0) {
    return 0;
  }
  return std::min<uint32_t>(done, static_cast<uint32_t>(buffer.size()));
}

// Reads away single bytes until none comes (bounded).
void DiscardInput(const PluginHandle& handle) {
  uint8_t byte = 0;
  // Reads with a timeout of 0. A leftover byte would otherwise shift the header that RunQuery
  // expects at the start of the answer.
  for (uint32_t n = 0; n < kMaxDiscardBytes && PortRead(handle, std::span(&byte, 1), 0) == 1; ++n) {
  }
}

bool WakeUp(const Environment& env, const PluginHandle& handle) {
  DiscardInput(handle);
  const uint8_t nuls[5] = {};
  if (!PortWrite(handle, nuls, kWakeUpWriteTimeoutMs)) return false;
  env.sleep(kWakeUpPauseMs);
  DiscardInput(handle);
  return true;
}

// One query; true when the answer came and was stored.
bool RunQuery(const Environment& env, const PluginHandle& handle, const QueryKind& kind, uint32_t timeout_ms) {
  DiscardInput(handle);
  env.sleep(handle.settings.DelayBeforeInquiry);
  const uint8_t inquiry[3] = {pcl::kGs, pcl::kRecordInquiry, kind.bit};
  bool ok = PortWrite(handle, inquiry, kInquiryWriteTimeoutMs);
  uint8_t answer[4 + 255];
  const size_t wanted = 4 + static_cast<size_t>(kind.length);
  if (ok) {
    env.sleep(handle.settings.DelayBeforeRead);
    // The answer must have the exact length and all four header bytes right: a kind of length 10
    // needs 14 bytes, and 13 fail. The buffer's 259 bytes hold the longest answer an 8-bit length
    // allows.
    ok = PortRead(handle, std::span(answer, wanted), timeout_ms) == wanted && answer[0] == pcl::kEsc &&
         answer[1] == pcl::kFamilyExchange && answer[2] == kind.answer_id && answer[3] == kind.length;
    env.sleep(handle.settings.DelayAfterAnswer);
  }
  // Written on failure as well, so an earlier valid answer is replaced by an empty record and does
  // not pass for a current one.
  WriteAnswerRecord(env, handle, kind, ok ? std::span<const uint8_t>(answer + 4, kind.length)
                                          : std::span<const uint8_t>());
  return ok;
}

// The queries that the skip flags leave in; after a failed one, the later
// ones are not made and their records are written not valid.
void RunQueries(const Environment& env, const PluginHandle& handle, bool at_document_end) {
  bool failed = false;
  bool first = true;
  for (const QueryKind& kind : kQueries) {
    const uint8_t skip = at_document_end ? kind.skip_at_end : kind.skip_at_service;
    // Tested before the failure check, so a skipped query's stored record stays untouched even
    // when an earlier query failed.
    if ((handle.settings.SkipFlags & skip) != 0) continue;
    if (failed) {
      WriteAnswerRecord(env, handle, kind, {});
      continue;
    }
    // At the end of a document the printer may still be printing.
    const uint32_t timeout = at_document_end && first ? kFirstEndQueryTimeoutMs : kQueryTimeoutMs;
    first = false;
    failed = !RunQuery(env, handle, kind, timeout);
  }
}

}  // namespace

bool IsValid(const void* handle) {
  if (handle == nullptr) return false;
  uint32_t magic = 0;
  std::memcpy(&magic, handle, sizeof(magic));
  return magic == kHandleMagic;
}

// Settings that are missing or of another version are replaced by zeros and the default interval;
// the zero delays then take their defaults below. A stored interval of 0 is kept, while one
// between 0 and the minimum is raised.
PmpSettings NormalizeSettings(std::optional<PmpSettings> stored) {
  PmpSettings settings{};
  if (stored && stored->Version == kPmpSettingsVersion) {
    settings = *stored;
  } else {
    settings.ServiceInterval = kDefaultServiceInterval;
  }
  settings.Size = kPmpSettingsSize;
  settings.Version = kPmpSettingsVersion;
  if (settings.ServiceInterval > 0 && settings.ServiceInterval < kMinServiceInterval) {
    settings.ServiceInterval = kMinServiceInterval;
  }
  // A delay of 0 means "use the default", so no delay can be switched off entirely; the shortest
  // is 1.
  auto delay = [](uint16_t value, uint16_t fallback) {
    if (value == 0) value = fallback;
    return std::clamp<uint16_t>(value, 1, kMaxDelay);
  };
  settings.DelayBeforeInquiry = delay(settings.DelayBeforeInquiry, kDefaultDelayBeforeInquiry);
  settings.DelayBeforeRead = delay(settings.DelayBeforeRead, kDefaultDelayBeforeRead);
  settings.DelayAfterAnswer = delay(settings.DelayAfterAnswer, kDefaultDelayAfterAnswer);
  std::memset(settings.Zero, 0, sizeof(settings.Zero));
  return settings;
}

PluginHandle* StartMonitor(const Environment& env, const char* port_name, const char* printer_name,
                           void* monitor_context, uint32_t* interval_seconds, TwlPmpWriteFunction write,
                           TwlPmpReadFunction read) {
  if (port_name == nullptr || printer_name == nullptr) return nullptr;
  auto* handle = new (std::nothrow) PluginHandle;
  if (handle == nullptr) return nullptr;
  handle->port_name = port_name;
  handle->printer_name = printer_name;
  handle->monitor_context = monitor_context;
  handle->write = write;
  handle->read = read;

  const PmpSettings settings =
      NormalizeSettings(ReadRecord<PmpSettings>(env, handle->printer_name, kPmpSettingsValueName));
  WriteRecord(env, *handle, kPmpSettingsValueName, settings);
  handle->settings = settings;
  const uint16_t stored_cancel_timeout = settings.CancelTimeout;
  // Clamped only in the handle, after the settings were written back, so the store keeps the value
  // as it was. A stored 0 thus acts as kMinCancelTimeout.
  handle->settings.CancelTimeout = std::clamp(stored_cancel_timeout, kMinCancelTimeout, kMaxCancelTimeout);
  if (interval_seconds != nullptr) *interval_seconds = settings.ServiceInterval;

  // From here the answer records are reset to not valid and the job record to no job, so nothing
  // from an earlier run looks current.
  WriteAnswerRecord(env, *handle, kQueries[0], {});
  WriteRecord(env, *handle, kPmpJobInfoValueName, FreshJobRecord(env, -1, kPmpJobNone));
  WriteAnswerRecord(env, *handle, kQueries[1], {});
  WriteAnswerRecord(env, *handle, kQueries[2], {});
  return handle;
}

int EndMonitor(PluginHandle* handle) {
  if (!IsValid(handle)) return 0;
  handle->magic = 0;
  delete handle;
  return 1;
}

int StartDocument(const Environment& env, PluginHandle* handle, const char* printer_name, uint32_t job_id) {
  if (!IsValid(handle)) return 0;
  handle->job_id = static_cast<int32_t>(job_id);
  // Set before the record is written, since WriteRecord chooses the printer by it. Without a name,
  // records go to the monitor's own printer.
  handle->job_printer_name = printer_name != nullptr ? std::optional<std::string>(printer_name) : std::nullopt;
  WriteRecord(env, *handle, kPmpJobInfoValueName, FreshJobRecord(env, handle->job_id, kPmpJobPrinting));
  return 1;
}

int StartPage(PluginHandle* handle) { return IsValid(handle) ? 1 : 0; }

int EndPage(const Environment& env, PluginHandle* handle) {
  if (!IsValid(handle)) return 0;
  PmpJobInfo job = StoredJobRecord(env, *handle);
  // A stored record of the same job at 4 pages becomes 5; one of another job restarts at 0.
  job.Pages = job.JobId == handle->job_id ? job.Pages + 1 : 0;
  WriteJobRecord(env, *handle, job, kPmpJobPrinting);
  return 1;
}

int CancelDocument(const Environment& env, PluginHandle* handle, uint32_t seconds) {
  if (!IsValid(handle)) return 0;
  // Below the limit nothing changes and the job stays open; exactly at the limit it is cancelled.
  if (seconds < handle->settings.CancelTimeout) return 0;
  WriteJobRecord(env, *handle, StoredJobRecord(env, *handle), kPmpJobCancelled);
  ForgetJob(*handle);
  return 1;
}

int EndDocument(const Environment& env, PluginHandle* handle) {
  if (!IsValid(handle)) return 0;
  // Queries run while the job is still set, so the answers go to its printer. If the wake-up
  // fails, the answer records stay as they are, but the job is still marked ended and 1 returned.
  if (WakeUp(env, *handle)) RunQueries(env, *handle, /*at_document_end=*/true);
  WriteJobRecord(env, *handle, StoredJobRecord(env, *handle), kPmpJobEnded);
  ForgetJob(*handle);
  return 1;
}

int ServiceRoutine(const Environment& env, PluginHandle* handle) {
  if (!IsValid(handle)) return 0;
  // Only an invalid handle or a failed wake-up gives 0; a failed query shows in its record, not in
  // the result.
  if (!WakeUp(env, *handle)) return 0;
  RunQueries(env, *handle, /*at_document_end=*/false);
  return 1;
}

}  // namespace twl::pmp
