#include "Twl-ToolBox2/module_version.h"

#include "platform/version/version_reader.h"

namespace twl::tb2 {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves `at` to the next digit; false when the text ends first.
bool SkipToDigit(std::string_view text, size_t& at) {
  while (at < text.size() && !IsDigit(text[at])) ++at;
  return at < text.size();
}

// Up to `max` digits from `at`; false when a further digit follows.
bool TakeDigits(std::string_view text, size_t& at, size_t max, std::string& out) {
  while (at < text.size() && IsDigit(text[at])) {
    if (out.size() >= max) return false;
    out += text[at++];
  }
  return true;
}

}  // namespace

std::optional<ModuleVersionTexts> ParseFileVersionText(std::string_view text) {
  ModuleVersionTexts v;
  size_t at = 0;
  if (!SkipToDigit(text, at) || !TakeDigits(text, at, 3, v.release)) return std::nullopt;
  if (!SkipToDigit(text, at)) return std::nullopt;
  std::string minor;
  if (!TakeDigits(text, at, 2, minor)) return std::nullopt;
  v.version = minor + ".";
  if (!SkipToDigit(text, at)) return std::nullopt;
  // A single-digit third part gets a leading zero; the version text holds at
  // most five characters.
  if (at + 1 >= text.size() || !IsDigit(text[at + 1])) v.version += '0';
  while (at < text.size() && IsDigit(text[at])) {
    if (v.version.size() >= 5) return std::nullopt;
    v.version += text[at++];
  }
  if (!SkipToDigit(text, at) || !TakeDigits(text, at, 3, v.beta_letters)) return std::nullopt;
  v.beta = v.beta_letters.size() > 1 || v.beta_letters[0] != '0';
  if (v.beta) {
    for (char& c : v.beta_letters) c = static_cast<char>(c + 0x30);
  }
  return v;
}

std::optional<ModuleVersionTexts> ReadModuleVersionTexts(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<platform::version::VersionBlock> block = platform::version::ReadVersionBlock(path);
  if (!block) return std::nullopt;
  const std::optional<std::string_view> file_version = block->FindString("FileVersion");
  if (!file_version) return std::nullopt;
  std::optional<ModuleVersionTexts> v = ParseFileVersionText(*file_version);
  if (!v) return std::nullopt;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    if (const std::optional<std::string_view> value = block->FindString(key)) return std::string(*value);
    return std::nullopt;
  };
  v->module_name = text("ModuleName");
  v->module_date = text("ModuleDate");
  v->module_author = text("ModuleAuthor");
  v->module_copyright = text("ModuleCopyright");
  v->product_name = text("ProductName");
  v->product_version = text("ProductVersion");
  return v;
}

}  // namespace twl::tb2
