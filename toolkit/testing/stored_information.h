// Test fixture: a printer's stored information answer for the dialogs that
// show one (upload, firmware patch and diagnostic tools), renewed by the test
// and read by the dialog's timer. Every field of the answer holds a value none
// of the others could show, so a control that shows its neighbour's field is
// seen; `kShownTexts` are the texts a connected printer's fields then read.
//
// Threads: the test renews the answer while the dialog's thread reads it (a
// mutex guards it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <string>

#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "toolkit/information_answer/information_answer.h"

namespace twl::tools::testing {

// The answer, with `patch_code` as the firmware patch code.
inline PrinterInfoResponse DistinctInformation(uint32_t patch_code) {
  PrinterInfoResponse r{};
  std::strncpy(r.part_number, "M37-QZ", sizeof r.part_number);
  std::strncpy(r.serial_number, "SN-2018-0042", sizeof r.serial_number);
  std::strncpy(r.manufacturing_date, "2018-07-02", sizeof r.manufacturing_date);
  r.configuration_code.set(0x00C0FFEE);
  r.sensor_code.set(0x0000BEEF);
  r.feature_code.set(0x00FACADE);
  std::strncpy(r.firmware_part_number, "FW-QZ-37", sizeof r.firmware_part_number);
  std::strncpy(r.firmware_version, "V3.00", sizeof r.firmware_version);
  std::strncpy(r.firmware_build_date, "2018JUL02", sizeof r.firmware_build_date);
  r.firmware_patch_code.set(patch_code);
  return r;
}

// What the fields of that answer show, but the patch code ("[%8.8x]" of it).
inline const info::InformationFieldTexts kShownTexts{
    .part_number = "M37-QZ",
    .serial_number = "SN-2018-0042",
    .manufacturing_date = "2018-07-02",
    .configuration_code = "[00c0ffee]",
    .sensor_code = "[0000beef]",
    .feature_code = "[00facade]",
    .firmware_part_number = "FW-QZ-37",
    .firmware_version = "V3.00",
    .firmware_build_date = "2018JUL02",
    .firmware_patch_code = {},
};

class StoredInformation {
 public:
  // Reads as the tool box does: the answer and its stamp, or kNoDataResponse
  // (and nothing) until the first answer.
  info::InformationReader Reader() {
    return [this](const std::string&, std::span<uint8_t> buffer) {
      std::lock_guard lock(mutex_);
      if (stamp_ != kNoDataResponse) {
        const PrinterInfoResponse answer = DistinctInformation(patch_code_);
        std::memcpy(buffer.data(), &answer, std::min(buffer.size(), sizeof answer));
      }
      return stamp_;
    };
  }
  // The printer answers at `now` with `patch_code`.
  void Answer(uint32_t now, uint32_t patch_code) {
    std::lock_guard lock(mutex_);
    stamp_ = now;
    patch_code_ = patch_code;
  }

 private:
  std::mutex mutex_;
  uint32_t stamp_ = kNoDataResponse;
  uint32_t patch_code_ = 0;
};

}  // namespace twl::tools::testing
