/*
 * Turns the tool's settings into a fixed-size profile record and back, decides which controls a
 * firmware code allows, supplies two printer jobs and tracks whether the printer still answers.
 * Record layout, profile section and initial block depend on the edition, so saving and loading
 * must be given the same one. The firmware code ties the parts together: it is stored with the
 * settings, mapped to and from a list position, and compared in ControlEnabled.
 */
#include "toolkit/configuration_tool/configuration_tool_state.h"

#include <algorithm>
#include <cstring>

#include "common/text_fields/text_fields.h"
#include "platform/profile/profile.h"

namespace twl::configuration {
namespace {

// The record starts zeroed, so whatever is not set below is stored as zeros.
template <typename Record>
std::vector<uint8_t> Encode(const ToolSettings& settings) {
  Record record{};
  SetFieldText(record.printer_name, settings.printer_name);
  record.firmware_code.set(settings.firmware_code);
  // A path as long as the field or longer is left out whole, since a shortened one would name a
  // different file.
  if (settings.last_data_file.size() < sizeof record.last_data_file) {
    SetFieldText(record.last_data_file, settings.last_data_file);
  }
  // A shorter block leaves the rest of the field zero; a longer one is cut at the field's size.
  std::copy_n(settings.block.begin(), std::min(settings.block.size(), sizeof record.block), record.block);
  record.inquire_on_connect = settings.inquire_on_connect ? 1 : 0;
  record.reset_after_upload = settings.reset_after_upload ? 1 : 0;
  std::vector<uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

template <typename Record>
std::optional<ToolSettings> Decode(std::span<const uint8_t> bytes) {
  // The size is the only check made on a record, and it keeps the memcpy below within the input.
  // The decoded block always has the full size of the record's field.
  if (bytes.size() != sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, bytes.data(), sizeof record);
  ToolSettings settings;
  settings.printer_name = FieldText(record.printer_name);
  settings.firmware_code = record.firmware_code.value();
  settings.last_data_file = FieldText(record.last_data_file);
  settings.block.assign(record.block, record.block + sizeof record.block);
  // A stored value other than 1 reads as off.
  settings.inquire_on_connect = record.inquire_on_connect == 1;
  settings.reset_after_upload = record.reset_after_upload == 1;
  return settings;
}

// Positions in these lists are the selection numbers that FirmwareEntryOf and FirmwareCodeOf
// convert, and the last entry is the fallback for an unknown code, so the newest firmware must
// stay last.
const ListEntry kQzFirmware[] = {{"V1.00a and up", 1000}};
const ListEntry kFirstEditionFirmware[] = {
    {"V1.00  - V1.01", 1000}, {"V1.02  - V1.03h", 1020}, {"V1.03j - V2.00c", 1030}, {"V2.00", 2000},
    {"V2.01a - V2.01c", 2010}, {"V2.01d - V2.01h", 2014}, {"V2.01i and up", 2019}};

// The firmware a first-edition control needs; every control not listed
// needs 1000.
struct FirmwareNeed {
  uint8_t page;
  uint16_t control;
  uint16_t code;
};
namespace fp = first_page;
// Page and control together form the key, because a control number can occur on more than one
// page: 1054 is listed for two.
constexpr FirmwareNeed kFirstEditionNeeds[] = {
    {fp::kControlSettings1, 1070, 1020}, {fp::kControlSettings1, 1049, 1020}, {fp::kControlSettings1, 1069, 1020},
    {fp::kPaperSettings, 1071, 1020},    {fp::kPaperSettings, 1901, 1030},    {fp::kPrinterSettings, 1042, 2000},
    {fp::kControlSettings1, 1050, 2000}, {fp::kControlSettings1, 1054, 2000}, {fp::kControlSettings1, 1055, 2000},
    {fp::kControlSettings2, 1054, 2000}, {fp::kPrintSettings, 1056, 2000},    {fp::kPrintSettings, 1057, 2000},
    {fp::kPrintSettings, 1058, 2000},    {fp::kPrintSettings, 1021, 2000},    {fp::kPaperSettings, 1902, 2010},
    {fp::kPaperSettings, 1018, 2019},    {fp::kPaperSettings, 1019, 2019},    {fp::kSensorSettings, 1025, 2019},
    {fp::kSensorSettings, 1026, 2019},   {fp::kSensorSettings, 1027, 2019},   {fp::kSensorSettings, 1028, 2019},
    {fp::kSensorSettings, 1029, 2019},
};

}  // namespace

// Separate sections keep the two editions from overwriting each other's record, as both use the
// same key.
std::string_view ToolStateSection(Edition edition) {
  return edition == Edition::kQz ? "Tzl-ConfigurationTool-Data" : "Twl-ConfigurationTool-Data";
}

ToolSettings InitialToolSettings(Edition edition) {
  ToolSettings settings;
  if (edition == Edition::kQz) {
    const auto block = InitialQzBlock();
    settings.block.assign(block.begin(), block.end());
    settings.firmware_code = 1000;
  } else {
    const auto block = InitialFirstEditionBlock();
    settings.block.assign(block.begin(), block.end());
    settings.firmware_code = 1030;
  }
  return settings;
}

std::vector<uint8_t> EncodeToolState(Edition edition, const ToolSettings& settings) {
  return edition == Edition::kQz ? Encode<QzToolState>(settings) : Encode<FirstEditionToolState>(settings);
}

std::optional<ToolSettings> DecodeToolState(Edition edition, std::span<const uint8_t> record) {
  return edition == Edition::kQz ? Decode<QzToolState>(record) : Decode<FirstEditionToolState>(record);
}

// Raises an older first-edition code to 2019, so the initial 1030 also starts as 2019, while a
// higher restored code is kept.
uint16_t FirmwareCodeAtStart(Edition edition, uint16_t restored) {
  if (edition == Edition::kQz) return 1000;
  return std::max<uint16_t>(restored, 2019);
}

bool SaveToolState(const std::filesystem::path& profile, Edition edition, const ToolSettings& settings) {
  return platform::profile::WriteProfileStruct(profile, ToolStateSection(edition), kToolStateKey,
                                               EncodeToolState(edition, settings));
}

// The buffer must have the edition's exact record size, because DecodeToolState rejects any other.
// A failed read or decode yields the initial settings, so the caller always gets a usable result.
ToolSettings LoadToolState(const std::filesystem::path& profile, Edition edition) {
  std::vector<uint8_t> record(edition == Edition::kQz ? sizeof(QzToolState) : sizeof(FirstEditionToolState));
  if (platform::profile::ReadProfileStruct(profile, ToolStateSection(edition), kToolStateKey, record)) {
    if (std::optional<ToolSettings> settings = DecodeToolState(edition, record)) return std::move(*settings);
  }
  return InitialToolSettings(edition);
}

std::span<const ListEntry> FirmwareList(Edition edition) {
  if (edition == Edition::kQz) return kQzFirmware;
  return kFirstEditionFirmware;
}

int FirmwareEntryOf(Edition edition, uint16_t code) {
  const std::span<const ListEntry> list = FirmwareList(edition);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].value == code) return static_cast<int>(i);
  }
  return static_cast<int>(list.size()) - 1;
}

// A selection outside the list, such as -1 for none, gives 2019.
uint16_t FirmwareCodeOf(Edition edition, int selection) {
  const std::span<const ListEntry> list = FirmwareList(edition);
  if (selection < 0 || static_cast<size_t>(selection) >= list.size()) return 2019;
  return static_cast<uint16_t>(list[static_cast<size_t>(selection)].value);
}

// Codes below 1000 disable everything. In the first edition a listed control needs at least its
// code: 1071 on the paper page is off at 1000 and on from 1020.
bool ControlEnabled(Edition edition, ControlKey key, uint16_t firmware_code) {
  if (firmware_code < 1000) return false;
  if (edition == Edition::kQz) return true;
  // The one control with an upper limit: it is enabled from 1000 to 1999 and goes off at 2000, so
  // it can't be expressed in the table of minimum codes.
  if (key.page == fp::kControlSettings2 && key.control == 1052) return firmware_code < 2000;
  for (const FirmwareNeed& need : kFirstEditionNeeds) {
    if (need.page == key.page && need.control == key.control) return firmware_code >= need.code;
  }
  return true;
}

// The job is built on the first call and shared afterwards, so the reference stays valid until the
// program ends.
const jobs::PrinterJob& ConfigurationPrintInfoJob() {
  static const jobs::PrinterJob job = [] {
    jobs::PrinterJob entry = jobs::PrintInfoJob("trevalo configuration TOOL - PRINT INFO ...");
    // Replaces the whole step list of the job made by PrintInfoJob; the two writes keep this
    // order.
    entry.steps = {jobs::Write({0x1B, 0xF2, 0x01, 0x00}, 5000), jobs::Write({0x1B, 0xF0, 0x06, 0x01, 0x02}, 5000)};
    entry.open_timeout_ms = 5000;
    entry.completed_wait_ms = 250;
    entry.cancelled_wait_ms = 500;
    return entry;
  }();
  return job;
}

const jobs::PrinterJob& ConfigurationResetJob() {
  static const jobs::PrinterJob job = [] {
    jobs::PrinterJob entry = jobs::ResetJob("TREVALO CONFIGURATION TOOL - RESET PRINTER ...");
    // The reset is sent between two pauses, so the job does not end directly after the write.
    entry.steps = {jobs::Pause(1000), jobs::WriteReset(5000), jobs::Pause(1000)};
    entry.open_timeout_ms = 5000;
    entry.completed_wait_ms = 1000;
    entry.cancelled_wait_ms = 1000;
    return entry;
  }();
  return job;
}

// Call repeatedly with the current tick count and the stamp of the latest answer, if there is one.
// Without a stamp the last known one goes on ageing until the connection counts as lost. The
// unsigned difference survives a counter wrap: stamp 0xFFFFFFF0 and now 0x10 are 32 ms apart.
ConnectionCheck ConnectionWatch::Tick(uint32_t now, std::optional<uint32_t> stamp, bool inquire_on_connect) {
  ConnectionCheck check;
  const bool new_answer = stamp && stamp != stamp_;
  if (stamp) stamp_ = stamp;
  // Wrapping arithmetic, as the tick counter wraps after 49 days.
  const bool connected = stamp_ && now - *stamp_ <= kConnectedAnswerAgeMs;
  // A new answer asks for a refresh even when the connection state is unchanged. A request is due
  // only on the change to connected, so connected_ must be updated after it has been compared.
  // Turning inquire_on_connect on during a connection has no effect until the next one.
  if (new_answer || connected != connected_) {
    check.refresh = true;
    check.request_due = inquire_on_connect && connected && !connected_;
    connected_ = connected;
  }
  // While a request is pending, a reconnect does not ask for a second one. Tick sets the flag but
  // does not clear it.
  if (check.request_due && request_pending_) check.request_due = false;
  if (check.request_due) request_pending_ = true;
  check.connected = connected_;
  return check;
}

}  // namespace twl::configuration
