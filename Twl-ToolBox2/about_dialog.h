// The about box behind Twl_Tb2_DabDoDialogAbout: template 301, filled from
// the caller's texts, the module's version block and the defaults.
// Threads: on its user-interface thread.
#pragma once

#include <optional>
#include <string>

#include "Twl-ToolBox2/module_version.h"
#include "platform/ui/dialog.h"

namespace twl::tb2 {

// What the caller passed; null texts are left to the version block. The
// pointers are not copied: they must outlive the box.
struct AboutTexts {
  void* module = nullptr;
  const char* product_name = nullptr;
  const char* product_version = nullptr;
  const char* module_name = nullptr;
  const char* version_line = nullptr;
  const char* build_text = nullptr;
  const char* copyright_holder = nullptr;
  const char* author = nullptr;
};

// The lines of the box, by the rule: the caller's text, else the record's,
// else the default. `record` is null when the module has no usable block.
struct AboutLines {
  std::string caption;
  std::string product_name;
  std::string product_version;
  std::string module_name;
  std::string version_line;
  std::string build_text;
  std::string copyright;
  std::string author;
};
AboutLines ComposeAboutLines(const AboutTexts& texts, const ModuleVersionTexts* record);

// "Release 8 - Version 2.04[a - BETA][ - 2018JUL02]" of a record.
std::string VersionLineOf(const ModuleVersionTexts& record);

}  // namespace twl::tb2

class Twl_Tb2DlgAbout : public platform::ui::Dialog {
 public:
  explicit Twl_Tb2DlgAbout(const twl::tb2::AboutTexts& texts);

 protected:
  bool OnInitDialog() override;

 private:
  twl::tb2::AboutTexts texts_;
};
