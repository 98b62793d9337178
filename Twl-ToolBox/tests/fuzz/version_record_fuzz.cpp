// Fuzzes the version record: any text as a FileVersion, checked against a
// second reading of the same rules, and any bytes as a module file or a
// version section, whose record must hold only what its fields can.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/version_record.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rules again, put the other way round: cut the text into its runs of
// digits first, then judge the first four.
std::optional<twl::FileVersionTexts> ReferenceParse(std::string_view text) {
  std::vector<std::string> runs;
  std::string run;
  for (const char c : text) {
    if (IsDigit(c)) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  if (runs.size() < 4) return std::nullopt;
  const std::string third = runs[2].size() == 1 ? "0" + runs[2] : runs[2];
  twl::FileVersionTexts texts{runs[0], runs[1] + "." + third, runs[3], runs[3] != "0"};
  if (texts.release.size() > 3 || runs[1].size() > 2 || texts.version.size() > 5 || runs[3].size() > 3) {
    return std::nullopt;
  }
  if (texts.beta) {
    for (char& c : texts.beta_letters) c = static_cast<char>(c + 0x30);
  }
  return texts;
}

void CheckRecord(const twl::VersionRecord& record) {
  Check(std::memchr(record.release_text, '\0', sizeof record.release_text) != nullptr);
  Check(std::memchr(record.version_text, '\0', sizeof record.version_text) != nullptr);
  Check(std::memchr(record.beta_letters, '\0', sizeof record.beta_letters) != nullptr);
  Check(record.beta_flag <= 1);
  Check(twl::ComposeReleaseText(record).size() <= 1 + 3 + 2 + 5 + 3);
  for (const char* key : {"FileVersion", "ModuleName", "ProductVersion"}) {
    if (const char* value = twl::FindVersionString(record, key)) Check(std::strlen(value) <= 0xFFFF);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = twl::ParseFileVersion(text);
  const auto reference = ReferenceParse(text);
  Check(parsed.has_value() == reference.has_value());
  if (parsed) {
    Check(parsed->release == reference->release && parsed->version == reference->version &&
          parsed->beta_letters == reference->beta_letters && parsed->beta == reference->beta);
  }

  const std::span<const uint8_t> bytes(data, size);
  for (auto block : {platform::version::ReadVersionBlockFromImage(bytes), platform::version::ParseVersionBlock(bytes)}) {
    if (!block) continue;
    if (const auto record = twl::MakeVersionRecord(std::move(*block))) CheckRecord(*record);
  }
  return 0;
}
