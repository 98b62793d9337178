// The report's code-page and sensor-current texts, taken from the
// configuration block library's own lists, so the report reads a block the
// way the configuration tool shows it. Read-only after first use; safe from
// any thread.
#pragma once

#include "toolkit/diagnostic_report/report_sections.h"

namespace twl::dit {

class BlockLibraryListTexts final : public ConfigurationListTexts {
 public:
  std::optional<std::string_view> CodePage(uint8_t number) const override;
  std::optional<std::string_view> Current(CurrentList list, uint8_t number) const override;
};

// The one instance the tool hands to its dialog.
const ConfigurationListTexts& QzConfigurationListTexts();

}  // namespace twl::dit
