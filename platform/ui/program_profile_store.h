// The program profile of the dialog layer's applications, kept by the
// profile facility: "<program>.INI" in the machine root's Windows folder,
// text entries as they are and binary entries in the structure form (hex
// pairs and a checksum), so a damaged entry reads as absent.
//
// The file is found anew at each call, so a machine root chosen after the
// application was made is the one used. Safe from any thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/application.h"

namespace platform::ui {

class ProgramProfileStore final : public ProfileStore {
 public:
  explicit ProgramProfileStore(std::string program_name) : program_name_(std::move(program_name)) {}

  std::optional<std::string> GetString(std::string_view section, std::string_view key) override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view section, std::string_view key) override;
  bool WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data) override;
  bool DeleteSection(std::string_view section) override;

 private:
  std::string program_name_;
};

}  // namespace platform::ui
