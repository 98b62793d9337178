/*
 * Composes the lines of the about box and puts them into its controls. When the dialog starts, it
 * reads the version texts of the caller's module file, merges them with the caller's texts and the
 * defaults, and sets the caption and each item from the result. The merging needs no window, so it
 * works on plain texts and a record that may be null.
 */
#include "Twl-ToolBox2/about_dialog.h"

#include "Twl-ToolBox2/resources.h"
#include "platform/ui/application.h"

namespace twl::tb2 {
namespace {

// Only null counts as missing: an empty caller text wins over the record and leaves its line
// blank.
std::string Pick(const char* caller, const std::optional<std::string>& record, const char* fallback) {
  if (caller) return caller;
  if (record) return *record;
  return fallback;
}

}  // namespace

std::string VersionLineOf(const ModuleVersionTexts& record) {
  std::string line = "Release " + record.release + " - Version " + record.version;
  // The letters appear only for a beta: release 8, version 2.04 and letters "a" give "Release 8 -
  // Version 2.04a - BETA", and without the flag the letters are dropped.
  if (record.beta) line += record.beta_letters + " - BETA";
  if (record.module_date) line += " - " + *record.module_date;
  return line;
}

AboutLines ComposeAboutLines(const AboutTexts& texts, const ModuleVersionTexts* record) {
  // Static because the lambda below returns a reference, which must still be valid when there is
  // no record.
  static const std::optional<std::string> kNone;
  auto from_record = [&](std::optional<std::string> ModuleVersionTexts::*field) -> const std::optional<std::string>& {
    return record ? record->*field : kNone;
  };
  AboutLines lines;
  lines.caption = "QUARNHOLT - Info on ... ";
  // Unlike the module line, the caption has no default: with no name from either source it ends
  // after the dots and space.
  if (texts.module_name) {
    lines.caption += texts.module_name;
  } else if (record && record->module_name) {
    lines.caption += *record->module_name;
  }
  lines.product_name = Pick(texts.product_name, from_record(&ModuleVersionTexts::product_name), "-");
  lines.product_version = Pick(texts.product_version, from_record(&ModuleVersionTexts::product_version), "-");
  lines.module_name = Pick(texts.module_name, from_record(&ModuleVersionTexts::module_name), "-");
  // A caller's version line replaces the composed one as a whole; the two are never mixed.
  lines.version_line = Pick(texts.version_line, record ? std::optional<std::string>(VersionLineOf(*record)) : kNone,
                            "Release ? - Version ?.??");
  lines.build_text = texts.build_text ? texts.build_text : "-";
  lines.copyright = Pick(texts.copyright_holder, from_record(&ModuleVersionTexts::module_copyright), "Copyright \xA9 by");
  lines.author = Pick(texts.author, from_record(&ModuleVersionTexts::module_author), "-");
  return lines;
}

}  // namespace twl::tb2

Twl_Tb2DlgAbout::Twl_Tb2DlgAbout(const twl::tb2::AboutTexts& texts)
    : Dialog(twl::tb2::kAboutTemplate, twl::tb2::Resources()), texts_(texts) {}

bool Twl_Tb2DlgAbout::OnInitDialog() {
  Dialog::OnInitDialog();
  const std::string path = platform::ui::ModuleFilePath(texts_.module);
  const std::optional<twl::tb2::ModuleVersionTexts> record = twl::tb2::ReadModuleVersionTexts(path);
  // The record stays in this function; the composed lines hold copies of its texts.
  const twl::tb2::AboutLines lines = twl::tb2::ComposeAboutLines(texts_, record ? &*record : nullptr);
  // Every text goes in as it is: nothing in it is a format.
  SetText(lines.caption);
  SetItemText(twl::tb2::kAboutProductName, lines.product_name);
  SetItemText(twl::tb2::kAboutProductVersion, lines.product_version);
  SetItemText(twl::tb2::kAboutModuleName, lines.module_name);
  SetItemText(twl::tb2::kAboutVersionLine, lines.version_line);
  SetItemText(twl::tb2::kAboutBuildText, lines.build_text);
  SetItemText(twl::tb2::kAboutCopyright, lines.copyright);
  SetItemText(twl::tb2::kAboutAuthor, lines.author);
  return true;
}
