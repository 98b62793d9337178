// Fuzzes the plug-in's stored records as the test tool shows them: any
// writer may have put any bytes into the values, and the answers in them are
// the printer's. The first byte picks the record and the tick of the showing
// moves with it; the rest are the record's bytes (short input is zero-filled).
// Checks that every field has a text, that no text runs past its field and
// that the age is shown whenever the data is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "Twl-PrintMonPluginTest/plugin_record_texts.h"

namespace {

using twl::pmpt::kInvalidText;

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename Record>
Record RecordOf(const uint8_t* data, size_t size) {
  Record record{};
  std::memcpy(&record, data, std::min(size, sizeof record));
  return record;
}

void CheckTexts(const std::map<int, std::string>& texts, size_t fields, int age_field) {
  Check(texts.size() == fields);
  for (const auto& [id, text] : texts) Check(text.size() <= 64 && text.find('\0') == std::string::npos);
  const bool data_shown = std::any_of(texts.begin(), texts.end(), [&](const auto& field) {
    return field.first != age_field && field.second != kInvalidText && field.second.find("TREVALO") == std::string::npos;
  });
  if (data_shown) Check(texts.at(age_field) != kInvalidText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const uint32_t now = pick * 0x01010101u;
  ++data;
  --size;
  switch (pick % 3) {
    case 0:
      CheckTexts(twl::pmpt::JobInfoTexts(RecordOf<twl::PmpJobInfo>(data, size), now), 5, twl::pmpt::kJobAge);
      break;
    case 1:
      CheckTexts(twl::pmpt::PrinterInfoTexts(RecordOf<twl::PmpPrinterInfo>(data, size), now), 12,
                 twl::pmpt::kInfoAge);
      break;
    default:
      CheckTexts(twl::pmpt::PrinterStatusTexts(RecordOf<twl::PmpPrinterStatus>(data, size), now), 8,
                 twl::pmpt::kStatusAge);
      break;
  }
  return 0;
}
