// The first-edition diagnostic tool keeps its settings as one raw record in
// the program's profile: entry Block-00 of section "Twl-DiagnosticTool-Data",
// 764 bytes, integers little-endian. Only what the settings record needs
// crosses this file: the encoding, the checked decoding and the profile
// entry.
//
// A record read back is checked before it is used: a text must end within
// its field and every value must lie in the range of its control, or that
// field keeps its default, so a damaged or hand-made entry can never send the
// printer a speed or density it would not take from the dialog.
//
// Pure functions, apart from the two that go to the profile (safe from any
// thread, as the profile is).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "toolkit/diagnostic_tool/dit_settings.h"
#include "platform/profile/program_profile.h"

namespace twl::dit::first {

inline constexpr char kProgramName[] = "Twl-DiagnosticTool";
inline constexpr char kProfileSection[] = "Twl-DiagnosticTool-Data";
inline constexpr char kToolStateEntry[] = "Block-00";

// The stored form.
inline constexpr size_t kToolStateBytes = 764;
inline constexpr size_t kPrinterNameOffset = 0, kPrinterNameWidth = 201;
inline constexpr size_t kDelayOffset = 201;
inline constexpr size_t kSpeedOffset = 202;
inline constexpr size_t kDensityOffset = 204;
inline constexpr size_t kFormCountOffset = 208;
inline constexpr size_t kTimeoutOffset = 209;
inline constexpr size_t kPrintFileOffset = 210, kPathWidth = 260;
inline constexpr size_t kDataFileOffset = 470;
inline constexpr size_t kZeroOffset = 730;
static_assert(kPrinterNameOffset + kPrinterNameWidth == kDelayOffset);
static_assert(kPrintFileOffset + kPathWidth == kDataFileOffset);
static_assert(kDataFileOffset + kPathWidth == kZeroOffset);
static_assert(kZeroOffset + 34 == kToolStateBytes);
static_assert(kPrinterNameWidth == kPrinterNameChars + 1 && kPathWidth == kPathChars + 1);

using ToolStateBytes = std::array<uint8_t, kToolStateBytes>;

// The record of `settings`: texts cut to their fields and NUL-padded; the
// data file path is `settings.report_file`.
ToolStateBytes EncodeToolState(const DitSettings& settings);

// The settings of a stored record: each field that is not terminated within
// its width or lies outside its range is the default. False, with
// `settings` untouched, for a record of another length than 764 bytes.
bool DecodeToolState(std::span<const uint8_t> bytes, DitSettings& settings);

// Reads the entry over `settings` (see DecodeToolState); an absent or damaged
// entry leaves them as they are.
void LoadToolState(const platform::profile::ProgramProfile& profile, DitSettings& settings);
// Writes the whole record; false when the profile could not be written.
bool SaveToolState(platform::profile::ProgramProfile& profile, const DitSettings& settings);

}  // namespace twl::dit::first
