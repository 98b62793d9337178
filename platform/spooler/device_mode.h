// Device modes and device capabilities: a printer's settings for a document
// (paper, bin, orientation, colour, copies) and the papers and bins its driver
// offers.
//
// A device mode is the public part below, of this package's own fixed
// layout, directly followed by the driver's private part (`driver_extra`
// bytes), which the driver plug-ins define and carry; the spooler copies it
// unread. The public part is stored byte for byte as printer data and in
// files, so its layout is fixed (packed, little-endian) and checked below.
//
// The papers, bins and defaults come from the model driver data of the
// printer's driver (platform/spooler/model_data.h), the driver's data file in
// the printer-driver directory.
//
// Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

inline constexpr uint16_t kDeviceModeLayoutVersion = 0x0401;
inline constexpr size_t kDeviceNameSize = 32;
inline constexpr size_t kFormNameSize = 32;

// Bits of DeviceMode::fields: which members hold a value.
inline constexpr uint32_t kDmOrientation = 0x00000001;
inline constexpr uint32_t kDmPaperSize = 0x00000002;
inline constexpr uint32_t kDmPaperLength = 0x00000004;
inline constexpr uint32_t kDmPaperWidth = 0x00000008;
inline constexpr uint32_t kDmScale = 0x00000010;
inline constexpr uint32_t kDmCopies = 0x00000100;
inline constexpr uint32_t kDmDefaultSource = 0x00000200;
inline constexpr uint32_t kDmPrintQuality = 0x00000400;
inline constexpr uint32_t kDmColor = 0x00000800;
inline constexpr uint32_t kDmDuplex = 0x00001000;
inline constexpr uint32_t kDmYResolution = 0x00002000;
inline constexpr uint32_t kDmFormName = 0x00010000;

inline constexpr int16_t kOrientationPortrait = 1;
inline constexpr int16_t kOrientationLandscape = 2;
inline constexpr int16_t kColorMonochrome = 1;
inline constexpr int16_t kColorColor = 2;
inline constexpr int16_t kDuplexSimplex = 1;

#pragma pack(push, 1)
struct DeviceMode {
  char device_name[kDeviceNameSize];  // the printer's name, cut to 31 bytes, NUL-padded
  uint16_t layout_version;            // kDeviceModeLayoutVersion
  uint16_t driver_version;            // the driver's version of its private part
  uint16_t size;                      // sizeof(DeviceMode): the public part alone
  uint16_t driver_extra;              // bytes of the private part behind the public part
  uint32_t fields;                    // kDm... bits
  int16_t orientation;                // kOrientation...
  int16_t paper_size;                 // paper number (model driver data)
  int16_t paper_length;               // 0.1 mm, overrides the paper's
  int16_t paper_width;                // 0.1 mm, overrides the paper's
  int16_t scale;                      // percent
  int16_t copies;
  int16_t default_source;             // bin number (model driver data)
  int16_t print_quality;              // dots per inch
  int16_t color;                      // kColor...
  int16_t duplex;                     // kDuplexSimplex
  int16_t y_resolution;               // dots per inch
  int16_t reserved0;
  char form_name[kFormNameSize];      // NUL-terminated
  uint8_t reserved1[28];
};
#pragma pack(pop)
static_assert(sizeof(DeviceMode) == 128);
static_assert(offsetof(DeviceMode, layout_version) == 32);
static_assert(offsetof(DeviceMode, size) == 36);
static_assert(offsetof(DeviceMode, driver_extra) == 38);
static_assert(offsetof(DeviceMode, fields) == 40);
static_assert(offsetof(DeviceMode, orientation) == 44);
static_assert(offsetof(DeviceMode, paper_size) == 46);
static_assert(offsetof(DeviceMode, copies) == 54);
static_assert(offsetof(DeviceMode, default_source) == 56);
static_assert(offsetof(DeviceMode, color) == 60);
static_assert(offsetof(DeviceMode, form_name) == 68);

// The whole size of a device mode: public and private part.
inline size_t DeviceModeTotalSize(const DeviceMode& mode) { return size_t{mode.size} + mode.driver_extra; }

// The bytes of the private part, directly behind the public part.
inline uint8_t* DeviceModePrivatePart(DeviceMode* mode) { return reinterpret_cast<uint8_t*>(mode) + mode->size; }
inline const uint8_t* DeviceModePrivatePart(const DeviceMode* mode) {
  return reinterpret_cast<const uint8_t*>(mode) + mode->size;
}

// True when `size` bytes hold one whole device mode of this layout: the public
// part's size and version as above and exactly its private part behind it.
bool IsValidDeviceMode(const void* bytes, size_t size);

// Modes of DocumentProperties; 0 asks for the size only.
inline constexpr uint32_t kDmOutBuffer = 2;  // write the result into `output`
inline constexpr uint32_t kDmInPrompt = 4;   // would show the driver's dialog; there is none here, so ignored
inline constexpr uint32_t kDmInBuffer = 8;   // merge the fields `input` sets

// Success result of DocumentProperties with kDmOutBuffer.
inline constexpr int32_t kIdOk = 1;

// The printer's device mode for a document: the printer's default device
// mode, or its driver's default when it has none, merged with the members of
// `input` that its `fields` name (kDmInBuffer) and written to `output`
// (kDmOutBuffer). Values the driver does not offer (an unknown paper or bin,
// an orientation other than portrait or landscape, ...) are not taken; the
// private part of `input` is taken when its size and driver version match the
// driver's. `input` and `output` may be the same buffer; `output` must hold
// the size that mode 0 reports. The handle names the printer; `device_name`
// is accepted for the system's form and not used. A form name that is one of
// the driver's papers also sets the paper number.
// Returns: for mode 0, the whole size in bytes; for kDmOutBuffer, kIdOk; a
// negative number with the last error on failure (kErrorInvalidHandle,
// kErrorInvalidParameter for a missing buffer or an input that is no device
// mode, kErrorInvalidPrinterName, or the driver data's error).
int32_t DocumentProperties(PrinterHandle printer, const char* device_name, DeviceMode* output, const DeviceMode* input,
                           uint32_t mode);

// Capabilities asked of DeviceCapabilities.
inline constexpr uint16_t kDcPapers = 2;       // uint16_t paper numbers
inline constexpr uint16_t kDcPaperSize = 3;    // PaperExtent per paper, 0.1 mm
inline constexpr uint16_t kDcBins = 6;         // uint16_t bin numbers
inline constexpr uint16_t kDcBinNames = 12;    // kBinNameSize bytes per bin, NUL-padded
inline constexpr uint16_t kDcPaperNames = 16;  // kPaperNameSize bytes per paper, NUL-padded

inline constexpr size_t kBinNameSize = 24;
inline constexpr size_t kPaperNameSize = 64;

struct PaperExtent {
  int32_t width;   // 0.1 mm
  int32_t length;  // 0.1 mm
};
static_assert(sizeof(PaperExtent) == 8);

// What the printer's driver offers: the number of entries, and, when
// `output` is not null, the entries written to it (the caller sizes it by a
// first call with a null `output`). The port is accepted for the system's
// form and not used: the offer depends on the driver alone. `device_mode` may
// be null; it does not change the offer. -1 with the last error for a printer
// that does not exist (kErrorInvalidPrinterName), an unknown capability
// (kErrorNotSupported), or driver data that cannot be read.
int32_t DeviceCapabilities(const char* printer_name, const char* port, uint16_t capability, void* output,
                           const DeviceMode* device_mode);

}  // namespace platform::spooler
