// What kind of printer the simulator stands for: the model (paper width and
// print head) and the edition (firmware family, configuration block), and the
// identity texts it reports. Plain values; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace twl::sim {

enum class Model { kM24, kM37 };
enum class Edition { kFirst, kQz };

// Both heads have 8 dots per millimetre (a dot pitch of 125 um): the M24 prints
// 56 mm as 448 dots (56 bytes a dot line), the M37 80 mm as 640 dots (80 bytes).
inline constexpr uint32_t kDotsPerMillimetre = 8;
inline constexpr uint32_t kDotPitchMicrometres = 125;

constexpr uint32_t HeadDots(Model model) { return model == Model::kM24 ? 448 : 640; }
constexpr uint32_t HeadBytes(Model model) { return HeadDots(model) / 8; }

struct PrinterKind {
  Model model = Model::kM37;
  Edition edition = Edition::kQz;
  bool presenter_fitted = true;
};

// "M24" / "M37" and "first" / "qz", as the command line and the state file write them.
std::string_view ModelName(Model model);
std::string_view EditionName(Edition edition);
std::optional<Model> ParseModel(std::string_view text);      // case-insensitive
std::optional<Edition> ParseEdition(std::string_view text);  // case-insensitive

// Length of the edition's configuration block (120 first edition, 173 QZ).
size_t ConfigurationBlockLength(Edition edition);

// Identity texts of the information answer; each fits its field with its NUL.
struct IdentityTexts {
  std::string_view part_number;           // <= 16 characters
  std::string_view serial_number;         // <= 16
  std::string_view manufacturing_date;    // <= 16
  std::string_view firmware_part_number;  // <= 16
  std::string_view firmware_version;      // <= 10
  std::string_view firmware_build_date;   // <= 12
};
IdentityTexts IdentityOf(const PrinterKind& kind);

}  // namespace twl::sim
