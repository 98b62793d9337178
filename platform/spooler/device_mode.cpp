/*
 * Builds, checks and merges device modes, and answers what papers and bins a printer's driver
 * offers. A device mode is handled as one block of bytes, the fixed DeviceMode followed by the
 * driver's private part, and is copied into a local struct whenever its members are needed.
 * DocumentProperties starts from the printer's effective mode, merges the caller's wishes into it
 * as far as the model data allows, and hands out the result. DeviceCapabilities reads the same
 * model data without building a mode. Both return -1 on failure.
 */
#include "platform/spooler/device_mode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/printer_records.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/model_data.h"

namespace platform::spooler {

using detail::Fail;

bool IsValidDeviceMode(const void* bytes, size_t size) {
  if (!bytes || size < sizeof(DeviceMode)) return false;
  DeviceMode mode;
  // Copied out because the bytes may come from a vector or a registry value, with no promise of
  // alignment for the struct.
  std::memcpy(&mode, bytes, sizeof mode);
  // The total has to match exactly: a block that is cut short or carries trailing bytes is as
  // invalid as one of another layout.
  return mode.layout_version == kDeviceModeLayoutVersion && mode.size == sizeof(DeviceMode) &&
         DeviceModeTotalSize(mode) == size;
}

namespace {

// Cuts a long name to field_size - 1 bytes and fills the rest with zeros, so the field always ends
// in a NUL and no old text stays behind it.
void CopyName(char* field, size_t field_size, std::string_view name) {
  std::memset(field, 0, field_size);
  std::memcpy(field, name.data(), std::min(name.size(), field_size - 1));
}

// Sets a bit in `fields` only for members it really fills: paper, bin and resolution stay unnamed
// when the model has no usable default for them.
std::vector<uint8_t> DefaultDeviceMode(std::string_view printer, const ModelData& model) {
  DeviceMode mode{};
  CopyName(mode.device_name, sizeof mode.device_name, printer);
  mode.layout_version = kDeviceModeLayoutVersion;
  mode.driver_version = model.driver_version;
  mode.size = sizeof(DeviceMode);
  mode.driver_extra = static_cast<uint16_t>(model.private_devmode.size());
  mode.fields = kDmOrientation | kDmScale | kDmCopies | kDmColor | kDmDuplex;
  mode.orientation = kOrientationPortrait;
  mode.scale = 100;
  mode.copies = 1;
  mode.color = kColorMonochrome;
  mode.duplex = kDuplexSimplex;
  if (const ModelPaper* paper = model.FindPaper(model.default_paper)) {
    mode.fields |= kDmPaperSize | kDmFormName;
    mode.paper_size = paper->number;
    CopyName(mode.form_name, sizeof mode.form_name, paper->name);
  }
  if (model.FindBin(model.default_bin)) {
    mode.fields |= kDmDefaultSource;
    mode.default_source = model.default_bin;
  }
  if (model.resolution > 0) {
    mode.fields |= kDmPrintQuality | kDmYResolution;
    mode.print_quality = model.resolution;
    mode.y_resolution = model.resolution;
  }
  // The private part follows directly after the fixed struct, where Merge later looks for it.
  std::vector<uint8_t> bytes(sizeof mode + model.private_devmode.size());
  std::memcpy(bytes.data(), &mode, sizeof mode);
  std::copy(model.private_devmode.begin(), model.private_devmode.end(), bytes.begin() + sizeof mode);
  return bytes;
}

const ModelPaper* PaperNamed(const ModelData& model, const char* name, size_t size) {
  // The name may fill its field without a closing NUL, so strnlen stops at the field's end. Unlike
  // registry names, paper names are compared with regard to case.
  const std::string_view wanted(name, strnlen(name, size));
  for (const ModelPaper& paper : model.papers) {
    if (paper.name == wanted) return &paper;
  }
  return nullptr;
}

// Takes into `base` the members of `input` that its fields name and the
// driver accepts, and `input`'s private part when it is of the driver's kind.
void Merge(std::vector<uint8_t>& base_bytes, const std::vector<uint8_t>& input_bytes, const ModelData& model) {
  DeviceMode base;
  DeviceMode input;
  std::memcpy(&base, base_bytes.data(), sizeof base);
  std::memcpy(&input, input_bytes.data(), sizeof input);
  const uint32_t asked = input.fields;
  uint32_t taken = 0;
  // Applies one member when the input names it and its value is acceptable. A refused value is no
  // error: with copies = 0, for instance, the base keeps its own number and the bit is not added.
  const auto take = [&](uint32_t bit, bool acceptable, auto apply) {
    if ((asked & bit) && acceptable) {
      apply();
      taken |= bit;
    }
  };
  take(kDmOrientation, input.orientation == kOrientationPortrait || input.orientation == kOrientationLandscape,
       [&] { base.orientation = input.orientation; });
  // Number and form name describe one paper, so both are set together; the lookup in the body
  // cannot fail, as it was the condition for running it.
  take(kDmPaperSize, model.FindPaper(input.paper_size) != nullptr, [&] {
    base.paper_size = input.paper_size;
    CopyName(base.form_name, sizeof base.form_name, model.FindPaper(input.paper_size)->name);
  });
  take(kDmPaperLength, input.paper_length > 0, [&] { base.paper_length = input.paper_length; });
  take(kDmPaperWidth, input.paper_width > 0, [&] { base.paper_width = input.paper_width; });
  take(kDmScale, input.scale >= 1 && input.scale <= 1000, [&] { base.scale = input.scale; });
  take(kDmCopies, input.copies >= 1 && input.copies <= 999, [&] { base.copies = input.copies; });
  take(kDmDefaultSource, model.FindBin(input.default_source) != nullptr,
       [&] { base.default_source = input.default_source; });
  take(kDmPrintQuality, input.print_quality > 0, [&] { base.print_quality = input.print_quality; });
  take(kDmColor, input.color == kColorMonochrome || input.color == kColorColor, [&] { base.color = input.color; });
  take(kDmDuplex, input.duplex == kDuplexSimplex, [&] { base.duplex = input.duplex; });
  take(kDmYResolution, input.y_resolution > 0, [&] { base.y_resolution = input.y_resolution; });
  // A form is a paper of the driver by name; it brings its paper number along.
  const ModelPaper* form = PaperNamed(model, input.form_name, sizeof input.form_name);
  // Comes after the paper size on purpose: when the input names both and they differ, the form
  // wins. An unknown form leaves the paper chosen by number in place.
  take(kDmFormName, form != nullptr, [&] {
    base.paper_size = form->number;
    CopyName(base.form_name, sizeof base.form_name, form->name);
    taken |= kDmPaperSize;
  });
  // Bits are only added, so members the base already named stay named when the input does not
  // mention them.
  base.fields |= taken;
  std::memcpy(base_bytes.data(), &base, sizeof base);
  // Equal extra sizes make the copied part fit exactly behind the base's struct, and equal driver
  // versions mean that both sides read it alike. Otherwise the base keeps its own private part.
  if (input.driver_extra == base.driver_extra && input.driver_version == base.driver_version) {
    std::copy(input_bytes.begin() + input.size, input_bytes.end(), base_bytes.begin() + base.size);
  }
}

}  // namespace

namespace detail {

// A printer without a stored mode passes size 0 here, which fails the check and leads to the
// driver's default.
std::vector<uint8_t> EffectiveDeviceMode(const PrinterRecord& printer) {
  if (IsValidDeviceMode(printer.stored_device_mode.data(), printer.stored_device_mode.size())) {
    return printer.stored_device_mode;
  }
  const std::optional<ModelData> model = LoadDriverModelData(printer.driver);
  if (!model) return {};
  return DefaultDeviceMode(printer.name, *model);
}

}  // namespace detail

int32_t DocumentProperties(PrinterHandle printer, const char* device_name, DeviceMode* output, const DeviceMode* input,
                           uint32_t mode) {
  (void)device_name;
  const auto handle = detail::LookUpPrinterHandle(printer);
  if (!handle) return -1;
  const std::optional<detail::PrinterRecord> record = detail::LoadPrinterRecord(handle->printer);
  if (!record) return -1;
  std::vector<uint8_t> result = detail::EffectiveDeviceMode(*record);
  if (result.empty()) return -1;
  // Mode 0 asks only for the size, private part included. The output buffer of a later call must
  // have room for that many bytes, since the call is not told its length.
  if (mode == 0) return static_cast<int32_t>(result.size());
  if ((mode & kDmOutBuffer) && !output) return Fail(kErrorInvalidParameter), -1;

  // With the flag set but no input, the merge is skipped and the effective mode is used as it is.
  if ((mode & kDmInBuffer) && input) {
    // Checked before the copy below, which takes its length from this header.
    if (input->layout_version != kDeviceModeLayoutVersion || input->size != sizeof(DeviceMode)) {
      return Fail(kErrorInvalidParameter), -1;
    }
    // Copied first: the output may be the same buffer.
    const auto* bytes = reinterpret_cast<const uint8_t*>(input);
    const std::vector<uint8_t> input_bytes(bytes, bytes + DeviceModeTotalSize(*input));
    const std::optional<ModelData> model = detail::LoadDriverModelData(record->driver);
    if (!model) return -1;
    Merge(result, input_bytes, *model);
  }
  // Written last, so a failed call leaves the caller's buffer untouched.
  if (mode & kDmOutBuffer) std::memcpy(output, result.data(), result.size());
  return kIdOk;
}

int32_t DeviceCapabilities(const char* printer_name, const char* port, uint16_t capability, void* output,
                           const DeviceMode* device_mode) {
  (void)port;
  (void)device_mode;
  if (!printer_name) return Fail(kErrorInvalidPrinterName), -1;
  const std::optional<detail::PrinterRecord> record = detail::LoadPrinterRecord(printer_name);
  if (!record) return -1;
  // Turning away other capabilities here means that the default case of the switch below can only
  // be kDcPaperNames.
  if (capability != kDcPapers && capability != kDcPaperSize && capability != kDcBins && capability != kDcBinNames &&
      capability != kDcPaperNames) {
    return Fail(kErrorNotSupported), -1;
  }
  const std::optional<ModelData> model = detail::LoadDriverModelData(record->driver);
  if (!model) return -1;
  const bool bins = capability == kDcBins || capability == kDcBinNames;
  const size_t count = bins ? model->bins.size() : model->papers.size();
  // Without an output buffer only the count is returned, from which a caller can work out the
  // size: count times the size of one entry, such as kPaperNameSize for paper names.
  if (output) {
    auto* out = static_cast<uint8_t*>(output);
    for (size_t i = 0; i < count; ++i) {
      switch (capability) {
        case kDcPapers:
        case kDcBins: {
          const int16_t number = bins ? model->bins[i].number : model->papers[i].number;
          const auto word = static_cast<uint16_t>(number);
          // Entries are packed without gaps, number i at byte 2 * i, and copied bytewise because
          // the buffer need not be aligned.
          std::memcpy(out + i * sizeof word, &word, sizeof word);
          break;
        }
        case kDcPaperSize: {
          const PaperExtent extent{model->papers[i].width, model->papers[i].length};
          std::memcpy(out + i * sizeof extent, &extent, sizeof extent);
          break;
        }
        case kDcBinNames:
          CopyName(reinterpret_cast<char*>(out + i * kBinNameSize), kBinNameSize, model->bins[i].name);
          break;
        default:
          // Each name has a field of fixed width, so name i starts at i * kPaperNameSize however
          // short the names before it are.
          CopyName(reinterpret_cast<char*>(out + i * kPaperNameSize), kPaperNameSize, model->papers[i].name);
          break;
      }
    }
  }
  return static_cast<int32_t>(count);
}

}  // namespace platform::spooler
