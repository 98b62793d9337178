// What the two configuration tools keep between runs and decide without a
// dialog: the `ToolState` record of each (916 bytes for the QZ tool, 862 for
// the first-edition tool) in the program's profile, the firmware list with its
// codes, which page controls a firmware code enables, and when the printer
// counts as connected. The tools' dialogs call these; the differences between
// the two tools are data here.
//
// Plain data and functions, and one small class owned by a tool's dialog;
// safe from any thread for distinct objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_blocks/configuration_form.h"
#include "common/little_endian.h"
#include "toolkit/printer_jobs/printer_job.h"

namespace twl::configuration {

#pragma pack(push, 1)
template <size_t BlockLength, size_t TailLength>
struct ToolStateRecord {
  char printer_name[201];       // at most 200 characters and a NUL
  uint8_t reserved1;            // written as 0
  LeU16 firmware_code;
  char last_data_file[260];
  char reserved2[260];          // written as zeros
  uint8_t block[BlockLength];   // the tool's configuration block
  uint8_t inquire_on_connect;   // 1: request the block when the printer connects
  uint8_t reset_after_upload;   // 1: reset the printer after an upload
  uint8_t reserved3[TailLength];
};
#pragma pack(pop)

using QzToolState = ToolStateRecord<kQzBlockLength, 17>;
using FirstEditionToolState = ToolStateRecord<kFirstEditionBlockLength, 16>;
static_assert(sizeof(QzToolState) == 916 && alignof(QzToolState) == 1);
static_assert(sizeof(FirstEditionToolState) == 862 && alignof(FirstEditionToolState) == 1);
static_assert(offsetof(QzToolState, firmware_code) == 202 && offsetof(QzToolState, last_data_file) == 204);
static_assert(offsetof(QzToolState, reserved2) == 464 && offsetof(QzToolState, block) == 724);
static_assert(offsetof(QzToolState, inquire_on_connect) == 897 && offsetof(QzToolState, reserved3) == 899);
static_assert(offsetof(FirstEditionToolState, block) == 724);
static_assert(offsetof(FirstEditionToolState, inquire_on_connect) == 844);
static_assert(offsetof(FirstEditionToolState, reserved3) == 846);

// The state as the tool uses it.
struct ToolSettings {
  std::string printer_name;
  uint16_t firmware_code = 0;
  std::string last_data_file;
  std::vector<uint8_t> block;  // the edition's length
  bool inquire_on_connect = true;
  bool reset_after_upload = true;
};

// The profile section of each tool ("Tzl-ConfigurationTool-Data",
// "Twl-ConfigurationTool-Data"); the entry is Block-00.
std::string_view ToolStateSection(Edition edition);
inline constexpr std::string_view kToolStateKey = "Block-00";

// The state a tool starts from before it restores: the initial block, both
// options enabled, firmware code 1000 (QZ) or 1030 (first edition).
ToolSettings InitialToolSettings(Edition edition);

// The record's bytes. A printer name beyond 200 characters is cut there (no
// printer of that name can then be found, so the tool stays disconnected); a
// data-file path that does not fit is not kept at all, as a cut one would
// name another file.
std::vector<uint8_t> EncodeToolState(Edition edition, const ToolSettings& settings);

// The settings of a record of exactly the edition's length, else nothing.
// Texts end at their field's end whether or not the record holds their NUL.
std::optional<ToolSettings> DecodeToolState(Edition edition, std::span<const uint8_t> record);

// What survives a start: the QZ tool always runs with 1000, the first-edition
// tool raises any code below 2019 to 2019.
uint16_t FirmwareCodeAtStart(Edition edition, uint16_t restored);

bool SaveToolState(const std::filesystem::path& profile, Edition edition, const ToolSettings& settings);
// The saved state, or the initial one when none of the right length is there.
ToolSettings LoadToolState(const std::filesystem::path& profile, Edition edition);

// ---- Firmware list -----------------------------------------------------------

std::span<const ListEntry> FirmwareList(Edition edition);
// The entry a code selects: its own, else the last.
int FirmwareEntryOf(Edition edition, uint16_t code);
// The code of a selected entry; no selection gives 2019.
uint16_t FirmwareCodeOf(Edition edition, int selection);

// Whether a page control is enabled under a firmware code. A disabled control
// keeps its value and is still encoded.
bool ControlEnabled(Edition edition, ControlKey key, uint16_t firmware_code);

// ---- Printer jobs of the buttons "Print Info" and "Reset Printer" ------------

// The information printout: 1B F2 01 00 and at once the end of print
// 1B F0 06 01 02; completion shown for up to 250 ms.
const jobs::PrinterJob& ConfigurationPrintInfoJob();
// The reset: 1000 ms, 1B F2 03 00, 1000 ms; completion shown for up to 1 s.
const jobs::PrinterJob& ConfigurationResetJob();

// ---- Connection --------------------------------------------------------------

// The printer counts as connected while its stored information answer is at
// most this old.
inline constexpr uint32_t kConnectedAnswerAgeMs = 15000;

struct ConnectionCheck {
  bool connected = false;
  bool refresh = false;          // the answer is new or the state changed
  bool request_due = false;      // post the request now
};

// The timer's connection check of one tool.
class ConnectionWatch {
 public:
  // Another printer was selected: no answer kept, disconnected.
  void Reset() { *this = ConnectionWatch(); }

  // One tick at `now`: `stamp` is the stored answer's stamp, nullopt when
  // there is none.
  ConnectionCheck Tick(uint32_t now, std::optional<uint32_t> stamp, bool inquire_on_connect);

  // The request that Tick made due has ended.
  void RequestEnded() { request_pending_ = false; }
  bool connected() const { return connected_; }
  bool request_pending() const { return request_pending_; }

 private:
  std::optional<uint32_t> stamp_;
  bool connected_ = false;
  bool request_pending_ = false;
};

}  // namespace twl::configuration
