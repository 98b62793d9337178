// Test support: an upload file as the upload tool sends it (checked, its
// block chain's content mask, its block area through the data exchange) into
// a simulated printer in the same process, and what the printer kept.
// Not thread-safe; one upload at a time.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace twl::builder::testing {

struct SimulatedUploadResult {
  bool file_valid = false;    // the upload file check passed
  bool exchanged = false;     // the printer accepted the exchange
  std::string failure;        // what went wrong otherwise
  // What the printer kept, by block type: the block's name and data.
  std::map<uint16_t, std::pair<std::string, std::vector<uint8_t>>> kept;
};

SimulatedUploadResult UploadToSimulatedPrinter(std::span<const uint8_t> file);

}  // namespace twl::builder::testing
