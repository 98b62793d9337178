// What the simulated printer remembers across runs (configuration block,
// counters, firmware patch mask, uploaded blocks) and the file that keeps it.
//
// The file is text, one "key=value" a line, '#' lines are comments; the
// configuration block is written as hexadecimal pairs, each uploaded block as
// "upload-<type>-name" and "upload-<type>-data" in plain hexadecimal. Keys this build does not
// know are kept and written back, so a state written by a later simulator
// survives a run of this one. Saving writes a temporary file in the same
// folder, syncs it and renames it into place: a crash leaves the old or the new
// state, never half of one. Not thread-safe; one printer owns its state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/printer_model.h"

namespace twl::sim {

// Counters over the printer's life. Lengths are kept in dot rows (1/8 mm) so
// that no ticket's length is rounded away.
struct PrinterCounters {
  uint64_t time_powered_seconds = 0;
  uint64_t printed_dot_rows = 0;      // paper stepped under the head
  uint64_t burned_dot_rows = 0;       // rows with at least one black dot
  uint64_t burned_rows_below_0c = 0;
  uint64_t burned_rows_above_50c = 0;
  uint64_t burned_rows_above_70c = 0;
  uint64_t tickets = 0;       // tickets kept as pictures
  uint64_t lost_tickets = 0;  // tickets spoiled by paper out, open cover, jam or reset
  uint64_t cuts = 0;          // partial and full cuts
  uint64_t next_ticket_number = 1;
  uint64_t system_starts = 0;
  uint64_t hard_resets = 0;
  uint64_t paper_loads = 0;
  uint64_t paper_jams = 0;
  uint64_t cutter_jams = 0;
  uint64_t presenter_jams = 0;
  uint64_t flash_writes = 0;
  uint64_t eeprom_writes = 0;
  uint64_t presenter_processed = 0;
  uint64_t presenter_ejected = 0;
  uint64_t presenter_rejected = 0;

  bool operator==(const PrinterCounters&) const = default;
};

// A block the printer took in through a data exchange: what its flash keeps
// of the latest upload of one content type.
struct UploadedBlock {
  std::string name;           // the block's name field
  std::vector<uint8_t> data;  // its data bytes, without header and CRC-16

  bool operator==(const UploadedBlock&) const = default;
};

struct PrinterState {
  Model model = Model::kM37;
  Edition edition = Edition::kQz;
  std::vector<uint8_t> configuration;  // the edition's block length
  uint32_t firmware_patch_mask = 0;
  PrinterCounters counters;
  std::map<uint16_t, UploadedBlock> uploads;  // by block type
  std::map<std::string, std::string> other_entries;  // keys of later simulators, kept as read

  bool operator==(const PrinterState&) const = default;
};

// A factory-new printer of `kind`.
PrinterState FactoryState(const PrinterKind& kind);

// Parses a state file's text for a printer of `kind`. Fails (nothing, with
// `error` naming the line) on a malformed line, a bad number, a configuration
// block of the wrong length, or a state that belongs to another model or
// edition: the simulator refuses to start rather than lose that printer's state.
std::optional<PrinterState> ParseState(std::string_view text, const PrinterKind& kind, std::string& error);
std::string FormatState(const PrinterState& state);

// Reads the state file; a file that does not exist gives the factory state.
std::optional<PrinterState> LoadStateFile(const std::filesystem::path& path, const PrinterKind& kind,
                                          std::string& error);
// Replaces the state file atomically. Returns false with `error` set on failure
// (the old file is then untouched).
bool SaveStateFile(const std::filesystem::path& path, const PrinterState& state, std::string& error);

}  // namespace twl::sim
