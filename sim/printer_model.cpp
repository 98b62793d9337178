/*
 * Turns a printer's model and edition into their written names and back, and picks the
 * configuration block length and identity texts that go with them. The functions share no state
 * and depend on their arguments alone. The names and identity texts handed out are views of string
 * literals, so they stay valid for the whole run.
 */
#include "sim/printer_model.h"

#include <algorithm>
#include <cctype>

#include "common/printer_command_language.h"

namespace twl::sim {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The casts matter because std::tolower is undefined for negative values, which a plain char
  // above 0x7F can be. Texts of different lengths are unequal.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::string_view ModelName(Model model) { return model == Model::kM24 ? "M24" : "M37"; }
std::string_view EditionName(Edition edition) { return edition == Edition::kFirst ? "first" : "qz"; }

std::optional<Model> ParseModel(std::string_view text) {
  if (EqualsIgnoringCase(text, "M24")) return Model::kM24;
  if (EqualsIgnoringCase(text, "M37")) return Model::kM37;
  return std::nullopt;
}

std::optional<Edition> ParseEdition(std::string_view text) {
  if (EqualsIgnoringCase(text, "first")) return Edition::kFirst;
  if (EqualsIgnoringCase(text, "qz")) return Edition::kQz;
  return std::nullopt;
}

size_t ConfigurationBlockLength(Edition edition) {
  return edition == Edition::kFirst ? pcl::kLengthConfigurationFirstEdition : pcl::kLengthConfigurationQz;
}

IdentityTexts IdentityOf(const PrinterKind& kind) {
  // Invented but well-formed, so that every decoder of the information answer
  // meets filled fields of the right widths; the four kinds differ visibly.
  const bool m24 = kind.model == Model::kM24;
  if (kind.edition == Edition::kFirst) {
    // The initialisers go by position, so they must follow the field order of IdentityTexts.
    return {m24 ? "M24-1E-0056-00" : "M37-1E-0080-00",
            m24 ? "SIM24F0000117" : "SIM37F0000231",
            "2019-11-04",
            m24 ? "FW24-1E-STD" : "FW37-1E-STD",
            "1.31.007",
            "2020-06-18"};
  }
  return {m24 ? "M24-QZ-0056-02" : "M37-QZ-0080-02",
          m24 ? "SIM24Q0004412" : "SIM37Q0005120",
          "2023-02-27",
          m24 ? "FW24-QZ-STD" : "FW37-QZ-STD",
          "2.04.011",
          "2024-03-12"};
}

}  // namespace twl::sim
