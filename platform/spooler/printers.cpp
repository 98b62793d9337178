/*
 * Keeps each printer as a registry key under the printers path and translates between that key and
 * the level structures callers exchange. Reads load the key into a PrinterRecord, widen it to a
 * PrinterView with what level 2 adds, and lay the result out in an InfoBlock as structures plus
 * their text. Writes go the other way: CheckLevel2Links first refuses bad ports, drivers and
 * device modes, then StoreLevel2 writes the values, for new and existing printers alike. Adding,
 * deleting or a level 2 change ends with NotifyQueueChanged, which must come after the registry
 * work because the service acts on what it finds there.
 */
#include "platform/spooler/printers.h"

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/info_block.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/detail/live_values.h"
#include "platform/spooler/detail/printer_records.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/job_queue.h"

namespace platform::spooler {

using detail::Fail;
using detail::KeyValues;
using detail::PrinterRecord;
using registry::Access;
using registry::Hive;
using registry::Key;

namespace detail {

// Nullopt means the key could not be opened as a printer, and the last error is the one
// OpenPrinterKey left. The stored spelling of the name wins over the caller's; `name` is used only
// when that value is absent or is not text.
std::optional<PrinterRecord> LoadPrinterRecord(std::string_view name) {
  const Key key = OpenPrinterKey(name, Access::kRead);
  if (!key) return std::nullopt;
  const KeyValues values(key);
  PrinterRecord record;
  const registry::Value* stored_name = values.Find(kPrinterName);
  record.name = stored_name ? registry::StringOf(*stored_name).value_or(std::string(name)) : std::string(name);
  record.share_name = ReadString(values, kPrinterShareName);
  record.port = ReadString(values, kPrinterPort);
  record.driver = ReadString(values, kPrinterDriver);
  record.comment = ReadString(values, kPrinterComment);
  record.location = ReadString(values, kPrinterLocation);
  record.print_processor = ReadString(values, kPrinterPrintProcessor);
  record.datatype = ReadString(values, kPrinterDatatype);
  record.parameters = ReadString(values, kPrinterParameters);
  // The fallbacks match what StoreLevel2 enforces on writing: the local attribute is set and the
  // priority is at least 1.
  record.attributes = ReadDword(values, kPrinterAttributes, kPrinterAttributeLocal);
  record.priority = ReadDword(values, kPrinterPriority, 1);
  record.status = ReadDword(values, kPrinterStatus);
  // Stays empty when the printer has no device mode of its own; EffectiveDeviceMode settles what
  // level 2 reports.
  if (const registry::Value* mode = values.Find(kPrinterDefaultDevMode)) record.stored_device_mode = mode->data;
  return record;
}

// These are plain subkey names, so a name listed here may still fail to load as a printer. Nullopt
// is a failed listing, which EnumPrinters reports as an error rather than as an empty list.
std::optional<std::vector<std::string>> PrinterNames() { return SubkeyNames(kPrintersPath); }

}  // namespace detail

namespace {

// Level 5 reports these two fixed values for every printer; they are not kept in the printer's
// key.
constexpr uint32_t kDeviceNotSelectedTimeoutMs = 15000;
constexpr uint32_t kTransmissionRetryTimeoutMs = 45000;

// All that PutPrinter needs for one printer, gathered before the block is built. `device_mode`
// stays empty and `job_count` 0 at levels other than 2, so the cheaper levels skip both look-ups.
struct PrinterView {
  PrinterRecord record;
  std::vector<uint8_t> device_mode;
  uint32_t job_count = 0;
};

PrinterView ViewOf(PrinterRecord record, uint32_t level) {
  PrinterView view;
  if (level == 2) {
    view.device_mode = detail::EffectiveDeviceMode(record);
    view.job_count = detail::CountJobsOfPrinter(record.name);
  }
  // Moved only now: both level 2 look-ups above read the record, and after the move its name could
  // no longer be relied on.
  view.record = std::move(record);
  return view;
}

// A size of 0 marks an unknown level, which GetPrinter uses as its level check. Level 6 has a size
// here, but EnumPrinters refuses it with a check of its own.
size_t StructSize(uint32_t level) {
  switch (level) {
    case 1: return sizeof(PrinterInfo1);
    case 2: return sizeof(PrinterInfo2);
    case 4: return sizeof(PrinterInfo4);
    case 5: return sizeof(PrinterInfo5);
    case 6: return sizeof(PrinterInfo6);
    default: return 0;
  }
}

// Writes one printer as structure number `index` of the block. Each text goes into the block
// first, and the pointer that comes back is stored in the structure before Put places it. The
// caller must have checked the level: anything not listed is written as a PrinterInfo6.
void PutPrinter(detail::InfoBlock& block, size_t index, uint32_t level, const PrinterView& view) {
  const PrinterRecord& p = view.record;
  switch (level) {
    case 1: {
      PrinterInfo1 info{};
      info.flags = kPrinterEnumLocal;
      // Empty parts keep their commas: printer "Office" with driver "Laser" and no location gives
      // "Office,Laser,".
      info.description = block.String(p.name + "," + p.driver + "," + p.location);
      info.name = block.String(p.name);
      info.comment = block.String(p.comment);
      block.Put(index, info);
      break;
    }
    case 2: {
      PrinterInfo2 info{};
      info.server_name = block.String("");
      info.printer_name = block.String(p.name);
      info.share_name = block.String(p.share_name);
      info.port_name = block.String(p.port);
      info.driver_name = block.String(p.driver);
      info.comment = block.String(p.comment);
      info.location = block.String(p.location);
      info.device_mode =
          view.device_mode.empty() ? nullptr : reinterpret_cast<const DeviceMode*>(block.Bytes(view.device_mode));
      info.print_processor = block.String(p.print_processor);
      info.datatype = block.String(p.datatype);
      info.parameters = block.String(p.parameters);
      info.attributes = p.attributes;
      info.priority = p.priority;
      info.status = p.status;
      info.job_count = view.job_count;
      block.Put(index, info);
      break;
    }
    case 4: {
      PrinterInfo4 info{};
      info.printer_name = block.String(p.name);
      info.server_name = block.String("");
      info.attributes = p.attributes;
      block.Put(index, info);
      break;
    }
    case 5: {
      PrinterInfo5 info{};
      info.printer_name = block.String(p.name);
      info.port_name = block.String(p.port);
      info.attributes = p.attributes;
      info.device_not_selected_timeout = kDeviceNotSelectedTimeoutMs;
      info.transmission_retry_timeout = kTransmissionRetryTimeoutMs;
      block.Put(index, info);
      break;
    }
    default: {
      PrinterInfo6 info{};
      info.status = p.status;
      block.Put(index, info);
      break;
    }
  }
}

// Null is accepted, as a device mode is optional, and the test must come first because the size is
// worked out from the structure itself. A bad one leaves kErrorInvalidParameter.
bool CheckDeviceMode(const DeviceMode* mode) {
  return mode == nullptr || IsValidDeviceMode(mode, DeviceModeTotalSize(*mode)) || Fail(kErrorInvalidParameter);
}

// Writes the values one by one and stops at the first failure, with the last error kept for the
// caller. The printer's name is not written here; AddPrinter sets it once. Null text is stored as
// empty text, except where a default applies.
bool StoreLevel2(const Key& key, const PrinterInfo2& info) {
  const auto text = [](const char* value) { return std::string_view(value ? value : ""); };
  const std::string_view print_processor = text(info.print_processor).empty() ? "winprint" : text(info.print_processor);
  const std::string_view datatype = text(info.datatype).empty() ? "RAW" : text(info.datatype);
  // Attributes of 0 are stored as kPrinterAttributeLocal alone, and a priority of 0 as 1; a
  // priority of 5 stays 5.
  bool ok = key.SetString(detail::kPrinterShareName, text(info.share_name)) &&
            key.SetString(detail::kPrinterPort, text(info.port_name)) &&
            key.SetString(detail::kPrinterComment, text(info.comment)) &&
            key.SetString(detail::kPrinterLocation, text(info.location)) &&
            key.SetString(detail::kPrinterPrintProcessor, print_processor) &&
            key.SetString(detail::kPrinterDatatype, datatype) &&
            key.SetString(detail::kPrinterParameters, text(info.parameters)) &&
            key.SetDword(detail::kPrinterAttributes, info.attributes | kPrinterAttributeLocal) &&
            key.SetDword(detail::kPrinterPriority, info.priority == 0 ? 1 : info.priority) &&
            key.SetDword(detail::kPrinterStatus, info.status);
  // Without a device mode in `info` the stored one is left as it is, so a level 2 change can omit
  // it without losing it.
  if (ok && info.device_mode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(info.device_mode);
    ok = key.SetValue(detail::kPrinterDefaultDevMode, registry::kRegBinary,
                      {bytes, DeviceModeTotalSize(*info.device_mode)});
  }
  // The driver goes last: with it the key counts as a printer (a new one
  // only once everything else is in place).
  if (ok) ok = key.SetString(detail::kPrinterDriver, text(info.driver_name));
  return ok;
}

// Every port of a printer (several stand joined by ',') must be one the port
// table knows, so a mistyped port shows at once instead of at the first job.
bool CheckPorts(std::string_view ports) {
  if (ports.empty()) return Fail(kErrorInvalidParameter);
  for (const std::string& port : PrinterPorts(ports)) {
    if (!portmon::GetPortTransport(port)) return Fail(kErrorUnknownPort);
  }
  return true;
}

// Runs before anything is written, so a refused call leaves the registry untouched. With several
// faults the port is reported first, then the driver, then the device mode.
bool CheckLevel2Links(const PrinterInfo2& info) {
  if (!CheckPorts(info.port_name ? info.port_name : "")) return false;
  if (!info.driver_name || !*info.driver_name) return Fail(kErrorUnknownPrinterDriver);
  // The driver must already have a record. Whatever made the load fail, the caller sees
  // kErrorUnknownPrinterDriver.
  if (!detail::LoadDriverRecord(info.driver_name)) return Fail(kErrorUnknownPrinterDriver);
  return CheckDeviceMode(info.device_mode);
}

}  // namespace

// Splits at commas, trims spaces and tabs around each name and drops empty names: " LPT1:,
// ,USB001" gives "LPT1:" and "USB001". Order and duplicates are kept.
std::vector<std::string> PrinterPorts(std::string_view ports) {
  std::vector<std::string> names;
  while (!ports.empty()) {
    const size_t comma = ports.find(',');
    std::string_view name = ports.substr(0, comma);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    // The last name has no comma after it. Going on would add 1 to npos, which wraps to 0, so
    // nothing would be removed and the loop would never end.
    if (comma == std::string_view::npos) break;
    ports.remove_prefix(comma + 1);
  }
  return names;
}

// `returned` is cleared first and set only on success, so a failed call, such as one with too
// small a buffer, reports no structures. Without kPrinterEnumLocal in `flags` no printer is looked
// up and the list is empty.
bool EnumPrinters(uint32_t flags, const char* name, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
                  uint32_t* returned) {
  if (returned) *returned = 0;
  if (!detail::IsLocalServer(name)) return false;
  if (level != 1 && level != 2 && level != 4 && level != 5) return Fail(kErrorInvalidLevel);
  std::vector<PrinterView> views;
  if (flags & kPrinterEnumLocal) {
    const std::optional<std::vector<std::string>> printers = detail::PrinterNames();
    if (!printers) return false;
    for (const std::string& printer : *printers) {
      // A printer deleted between the listing and the read is simply left out.
      if (std::optional<PrinterRecord> record = detail::LoadPrinterRecord(printer)) {
        views.push_back(ViewOf(std::move(*record), level));
      }
    }
  }
  // The array of structures comes to this many bytes, say three times sizeof(PrinterInfo4) for
  // three printers at level 4; the texts need room beyond it.
  const size_t fixed = views.size() * StructSize(level);
  const bool ok = detail::BuildInfoBlock(buffer, size, needed, fixed, [&](detail::InfoBlock& block) {
    for (size_t i = 0; i < views.size(); ++i) PutPrinter(block, i, level, views[i]);
  });
  if (ok && returned) *returned = static_cast<uint32_t>(views.size());
  return ok;
}

// Use access is enough. The handle supplies only the name, and the values are read from the
// registry on each call, so changes made since the handle was opened show up.
bool GetPrinter(PrinterHandle printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return false;
  if (StructSize(level) == 0) return Fail(kErrorInvalidLevel);
  std::optional<PrinterRecord> record = detail::LoadPrinterRecord(handle->printer);
  if (!record) return false;
  const PrinterView view = ViewOf(std::move(*record), level);
  return detail::BuildInfoBlock(buffer, size, needed, StructSize(level),
                                [&](detail::InfoBlock& block) { PutPrinter(block, 0, level, view); });
}

// Works in two ways: a non-zero `command` acts on the printer and requires level 0, while command
// 0 stores the structure that `level` names. Access was settled when the handle was opened and is
// only compared here.
bool SetPrinter(PrinterHandle printer, uint32_t level, const void* info, uint32_t command) {
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return false;
  if (handle->access != PrinterAccess::kFull) return Fail(kErrorAccessDenied);
  // Opening the key also proves that the printer still exists, which matters for a purge too,
  // though that does not use the key.
  const Key key = detail::OpenPrinterKey(handle->printer, Access::kAll);
  if (!key) return false;

  if (command != 0) {
    if (level != 0) return Fail(kErrorInvalidLevel);
    switch (command) {
      case kPrinterControlPurge:
        // The service keeps jobs spooled before it opened the printer's port (job_queue.h).
        if (!detail::KeepsQueueOnThisThread(handle->printer, detail::CountJobsOfPrinter(handle->printer))) {
          detail::DeleteJobsOfPrinter(handle->printer);
        }
        // A queue that was kept counts as success as well.
        return true;
      case kPrinterControlSetStatus:
        if (!info) return Fail(kErrorInvalidParameter);
        // Has no initializer because the jump to `default` passes over it, which C++ allows only
        // for a plain declaration like this one. The copy below makes no demand on the alignment
        // of `info`.
        uint32_t status;
        std::memcpy(&status, info, sizeof status);
        return key.SetDword(detail::kPrinterStatus, status);
      default: return Fail(kErrorInvalidPrinterCommand);
    }
  }
  if (!info) return Fail(kErrorInvalidParameter);
  switch (level) {
    case 2: {
      const auto& level2 = *static_cast<const PrinterInfo2*>(info);
      // A printer cannot be renamed this way. For a handle on "Office", a null or empty name and
      // "OFFICE" pass, while "Office 2" is refused.
      if (level2.printer_name && *level2.printer_name && !EqualsIgnoreCase(level2.printer_name, handle->printer)) {
        return Fail(kErrorInvalidParameter);
      }
      if (!CheckLevel2Links(level2)) return false;
      if (!StoreLevel2(key, level2)) return false;
      NotifyQueueChanged();  // the service follows a printer to its new port
      return true;
    }
    // Changes the status alone and leaves every other value as it is, without notifying the
    // service.
    case 6: return key.SetDword(detail::kPrinterStatus, static_cast<const PrinterInfo6*>(info)->status);
    default: return Fail(kErrorInvalidLevel);
  }
}

// Every argument check comes before the key is created, so a refused call leaves nothing behind.
// On success the caller gets a full access handle and must close it with ClosePrinter.
PrinterHandle AddPrinter(const char* server, uint32_t level, const PrinterInfo2* info) {
  if (!detail::IsLocalServer(server)) return nullptr;
  // Fail sets the last error and yields false; the comma drops that result so that the function
  // returns a null handle.
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied), nullptr;
  if (level != 2) return Fail(kErrorInvalidLevel), nullptr;
  if (!info) return Fail(kErrorInvalidParameter), nullptr;
  const std::string_view name = info->printer_name ? info->printer_name : "";
  if (!detail::IsValidPrinterName(name)) return Fail(kErrorInvalidPrinterName), nullptr;
  if (!CheckLevel2Links(*info)) return nullptr;

  // Tells a key made by this call from one that was already there, which decides both the
  // duplicate check and whether a failure may delete the key.
  bool created = false;
  const Key key =
      Key::Create(Hive::kLocalMachine, detail::JoinKey(detail::kPrintersPath, name), Access::kAll, &created);
  if (!key) return nullptr;
  // A key without a driver holds only left-over printer data and is taken over.
  if (!created && key.GetString(detail::kPrinterDriver)) return Fail(kErrorPrinterAlreadyExists), nullptr;
  // What an earlier printer of the name published is not the new one's.
  detail::ForgetLiveValuesOfPrinter(name);
  const auto added = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  if (!key.SetString(detail::kPrinterName, name) || !StoreLevel2(key, *info) ||
      !detail::WriteQword(key, detail::kPrinterAdded, static_cast<uint64_t>(added.count()))) {
    // The error is saved because deleting the tree can overwrite it. Only a key created here is
    // removed; one taken over held printer data before this call and keeps it.
    const uint32_t error = GetLastError();
    if (created) Key::Open(Hive::kLocalMachine, detail::kPrintersPath, Access::kAll).DeleteTree(name);
    SetLastError(error);
    return nullptr;
  }
  NotifyQueueChanged();  // the service opens the new printer's port
  return OpenPrinter(std::string(name).c_str(), PrinterAccess::kFull);
}

// The time AddPrinter stored, in microseconds of the system clock, or 0 when the printer cannot be
// opened. A printer deleted and added again under the same name gets a new time.
uint64_t PrinterAddedAt(std::string_view printer) {
  const Key key = detail::OpenPrinterKey(printer, Access::kRead);
  return key ? detail::ReadQword(key, detail::kPrinterAdded) : 0;
}

bool DeletePrinter(PrinterHandle printer) { return DeletePrinter(printer, nullptr); }

// The handle stays open after the deletion and must still be closed; later calls that look the
// printer up through it fail. `jobs_deleted` is filled only once the printer's key is gone.
bool DeletePrinter(PrinterHandle printer, uint32_t* jobs_deleted) {
  if (jobs_deleted) *jobs_deleted = 0;
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return false;
  if (handle->access != PrinterAccess::kFull) return Fail(kErrorAccessDenied);
  // Checked before any job is touched, so a handle left over from a deleted printer stops here.
  if (!detail::OpenPrinterKey(handle->printer, Access::kRead)) return false;
  // Counted before the deletion, since afterwards the jobs are no longer there to count.
  const uint32_t jobs = detail::CountJobsOfPrinter(handle->printer);
  detail::DeleteJobsOfPrinter(handle->printer);
  const Key printers = Key::Open(Hive::kLocalMachine, detail::kPrintersPath, Access::kAll);
  // Takes the whole tree, including the printer data that modules stored under the printer.
  if (!printers || !printers.DeleteTree(handle->printer)) return false;
  detail::RemoveQueueIndex(handle->printer);
  // Must follow the removal of the key. A new published value gets its place only while the
  // printer exists, so forgetting them earlier would let another process publish one again in
  // between.
  detail::ForgetLiveValuesOfPrinter(handle->printer);
  // Noted before the notification below, so the service finds the name and job count when it
  // wakes.
  detail::NoteDeletedPrinter(handle->printer, jobs);
  if (jobs_deleted) *jobs_deleted = jobs;
  NotifyQueueChanged();  // the service leaves the printer's port and says what went with it
  return true;
}

}  // namespace platform::spooler
