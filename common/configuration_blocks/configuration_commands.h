// The bytes of the configuration exchange, shared by the package's sender and
// the simulated printer:
//
//   request   1B FF 46 00                  answer 1B FF 47 n, the n block bytes
//   upload    1B FF 26 n, the n bytes      answer 1B FF 27 00
//   reset     1B F2 03 00                  not answered
//
// n is the edition's block length (173 QZ, 120 first edition). Constants only.
#pragma once

#include <cstdint>

#include "common/printer_command_language.h"

namespace twl::configuration {

inline constexpr uint8_t kRequestCode = 0x46;
inline constexpr uint8_t kUploadCode = 0x26;
inline constexpr uint8_t kRequestCommand[] = {pcl::kEsc, pcl::kFamilyExchange, kRequestCode, 0x00};
inline constexpr uint8_t kUploadAcknowledgement[] = {pcl::kEsc, pcl::kFamilyExchange,
                                                     pcl::kAnswerConfigurationUploaded, 0x00};
// The printer's reset, as its command language spells it.
inline constexpr const auto& kResetCommand = pcl::kResetCommand;

}  // namespace twl::configuration
