// The printer's information answer as the upload, firmware patch and
// configuration tools show it: the stored answer read once a second, the
// printer counted as connected while that answer is young enough, and the
// texts of its fields ("<INVALID>" while disconnected, "<UNDEFINED>" for an
// empty text, codes as "[%8.8x]").
//
// Threads: an InformationAnswerWatch belongs to the dialog that polls it; the
// text function is pure and safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/printer_command_language.h"

namespace twl::info {

inline constexpr size_t kInformationLength = pcl::kLengthInformation;  // 109
inline constexpr const char* kInvalidText = "<INVALID>";
inline constexpr const char* kUndefinedText = "<UNDEFINED>";

// The texts of the answer's fields, in the order of the record.
struct InformationFieldTexts {
  std::string part_number;
  std::string serial_number;
  std::string manufacturing_date;
  std::string configuration_code;
  std::string sensor_code;
  std::string feature_code;
  std::string firmware_part_number;
  std::string firmware_version;
  std::string firmware_build_date;
  std::string firmware_patch_code;
};

// The texts of `answer` (109 bytes) while `connected`; every field
// "<INVALID>" when not connected or when the answer has another length. A
// text field is read only within its width, so an answer without NULs shows
// no more than its field holds.
InformationFieldTexts InformationTexts(std::span<const uint8_t> answer, bool connected);

// Reads the stored information answer of a printer into a 109-byte buffer
// and returns its stamp, or 0xFFFFFFFF when there is none (as
// Twl_Tb_Dat_GetPrinterInfo does).
using InformationReader = std::function<uint32_t(const std::string& printer, std::span<uint8_t> buffer)>;

// The stored answer through the tool box.
uint32_t ReadStoredInformation(const std::string& printer, std::span<uint8_t> buffer);

// Follows one printer's stored information answer: each Poll reads it; a
// stamp other than the last seen is a change; the printer is connected while
// the age of the last stamp (on the platform's tick counter) is below
// `connected_limit_ms`.
class InformationAnswerWatch {
 public:
  InformationAnswerWatch(uint32_t connected_limit_ms, InformationReader reader = ReadStoredInformation);

  // Reads the answer; true when its stamp changed or the connected state
  // flipped (the display needs a refresh).
  bool Poll(const std::string& printer);
  // Forgets the last stamp and counts the printer as disconnected (another
  // printer was chosen).
  void Forget();

  bool connected() const { return connected_; }
  std::span<const uint8_t> answer() const { return answer_; }
  InformationFieldTexts texts() const { return InformationTexts(answer_, connected_); }

 private:
  uint32_t limit_ms_;
  InformationReader reader_;
  std::array<uint8_t, kInformationLength> answer_{};
  bool have_stamp_ = false;
  uint32_t stamp_ = 0;
  bool connected_ = false;
};

}  // namespace twl::info
