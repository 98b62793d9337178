// The normalisations of the settings records: the ranges that every module
// may rely on after a read, in the two variants the package applies (a
// record read from printer data, and defaults read from the driver's INI file),
// and the cleaning of the page-dump switch record.
//
// Pure functions on a caller's record; safe from any thread.
#pragma once

#include "common/driver_settings.h"

namespace twl::tb {

// Brings a settings record into range as every reader of the stored record
// does: signed adjustments, brightness and contrast to -100..100, speed to
// 50..350, render engine above 2 to 1, levels to at most 100, switches to 0/1,
// cutter values above 2 to 0, BundleCapacity to 0, PresentationTimeout 0 to
// 30 and then to 1..150, MaxLoggingTime to at most 7, the trailing sixteen
// bytes to zero. The text fields end with a NUL inside their field.
void NormalizeStoredSettings(DriverSettings& settings);

// The same for defaults read from the driver's INI file, with three
// differences: BundleCapacity is clamped to 0..99, PresentationTimeout to
// 1..150 (no 0-to-30 step), ReducedFormLengthEnabled becomes 0/1. The logging
// fields keep their values; only the directory text is terminated in its field.
void NormalizeIniSettings(DriverSettings& settings);

// Every switch of the page-dump record becomes 1 when above 0, else 0; the
// trailing ten bytes become zero.
void NormalizeDebugSettings(DebugSettings& settings);

}  // namespace twl::tb
