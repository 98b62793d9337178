#include "common/version_record.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace twl {
namespace {

// The one string table the package's readers look in: neutral language, code
// page 1252, as every module of the package is built.
bool HasPackageStringTable(const platform::version::VersionBlock& block) {
  return block.language == platform::version::kVersionLanguageNeutral &&
         block.code_page == platform::version::kVersionCodePage1252;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the parts of a version text one run of digits after another.
class PartReader {
 public:
  explicit PartReader(std::string_view text) : text_(text) {}

  // The next run of decimal digits; nothing when the text ends first.
  std::optional<std::string_view> NextPart() {
    while (at_ < text_.size() && !IsDigit(text_[at_])) ++at_;
    if (at_ == text_.size()) return std::nullopt;
    const size_t start = at_;
    while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

template <size_t kSize>
void CopyText(char (&field)[kSize], const std::string& text) {
  static_assert(kSize > 0);
  const size_t length = text.size() < kSize ? text.size() : kSize - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

std::optional<FileVersionTexts> ParseFileVersion(std::string_view text) {
  constexpr size_t kMaxReleaseDigits = 3;
  constexpr size_t kMaxMinorDigits = 2;
  constexpr size_t kMaxVersionLength = 5;
  constexpr size_t kMaxBetaDigits = 3;

  PartReader reader(text);
  FileVersionTexts out;

  const auto release = reader.NextPart();
  if (!release || release->size() > kMaxReleaseDigits) return std::nullopt;
  out.release = *release;

  const auto minor = reader.NextPart();
  if (!minor || minor->size() > kMaxMinorDigits) return std::nullopt;
  out.version = *minor;
  out.version += '.';

  // The third part reads as hundredths: 2.4 is shown as 2.04.
  const auto build = reader.NextPart();
  if (!build) return std::nullopt;
  if (build->size() == 1) out.version += '0';
  if (out.version.size() + build->size() > kMaxVersionLength) return std::nullopt;
  out.version += *build;

  const auto beta = reader.NextPart();
  if (!beta || beta->size() > kMaxBetaDigits) return std::nullopt;
  out.beta = beta->size() > 1 || (*beta)[0] != '0';
  out.beta_letters = *beta;
  // A beta's number is shown as letters: 1 is 'a', 2 is 'b', and 0 is '`'.
  if (out.beta) {
    for (char& c : out.beta_letters) c = static_cast<char>(c + 0x30);
  }
  return out;
}

std::unique_ptr<VersionRecord> MakeVersionRecord(platform::version::VersionBlock block) {
  if (!HasPackageStringTable(block)) return nullptr;
  const auto file_version = block.FindString("FileVersion");
  if (!file_version) return nullptr;
  const auto texts = ParseFileVersion(*file_version);
  if (!texts) return nullptr;

  auto record = std::make_unique<VersionRecord>();
  record->version_block = std::move(block);
  CopyText(record->version_text, texts->version);
  CopyText(record->release_text, texts->release);
  record->beta_flag = texts->beta ? 1 : 0;
  CopyText(record->beta_letters, texts->beta_letters);
  return record;
}

std::unique_ptr<VersionRecord> ReadVersionRecord(const std::filesystem::path& path) {
  std::optional<platform::version::VersionBlock> block = platform::version::ReadVersionBlock(path);
  if (!block) return nullptr;
  return MakeVersionRecord(std::move(*block));
}

const char* FindVersionString(const VersionRecord& record, std::string_view key) {
  if (!HasPackageStringTable(record.version_block)) return nullptr;
  // FindString hands out a view of the stored std::string, whose data is
  // NUL-terminated and lives as long as the record.
  const auto value = record.version_block.FindString(key);
  return value ? value->data() : nullptr;
}

std::string ComposeReleaseText(const VersionRecord& record) {
  std::string text = "R";
  text += record.release_text;
  text += "-V";
  text += record.version_text;
  if (record.beta_flag != 0) text += record.beta_letters;
  return text;
}

}  // namespace twl
