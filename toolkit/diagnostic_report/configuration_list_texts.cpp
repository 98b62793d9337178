/*
 * Looks up a configuration block's number in one of the block library's lists, with CodePage and
 * Current choosing the list and TextOf searching it, and returns nullopt for a number without an
 * entry, so the caller decides what to show instead.
 */
#include "toolkit/diagnostic_report/configuration_list_texts.h"

#include "common/configuration_blocks/configuration_form.h"

namespace twl::dit {
namespace {

namespace cfg = twl::configuration;

std::optional<std::string_view> TextOf(const cfg::ConfigurationList& list, uint8_t number) {
  for (const cfg::ListEntry& entry : list) {
    if (entry.value == number) return entry.text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> BlockLibraryListTexts::CodePage(uint8_t number) const {
  return TextOf(cfg::CodePageList(), number);
}

std::optional<std::string_view> BlockLibraryListTexts::Current(CurrentList list, uint8_t number) const {
  switch (list) {
    case CurrentList::kA:
      return TextOf(cfg::EntryCurrentList(), number);
    case CurrentList::kB:
      return TextOf(cfg::MinimumEntryCurrentList(), number);
    case CurrentList::kC:
      return TextOf(cfg::MaximumEntryCurrentList(), number);
    case CurrentList::kD:
      return TextOf(cfg::ExitCurrentList(), number);
  }
  // Reached only when list holds a value outside the four enumerators, for example one cast from
  // an integer.
  return std::nullopt;
}

const ConfigurationListTexts& QzConfigurationListTexts() {
  static const BlockLibraryListTexts texts;
  return texts;
}

}  // namespace twl::dit
