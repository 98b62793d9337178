#include "Twl-ToolBox2/xml_settings.h"

#include <system_error>

#include "Twl-ToolBox2/settings_text.h"
#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"

namespace {

namespace fs = std::filesystem;

// Names tried for a file set aside before the save gives up and leaves the
// file where it is.
constexpr int kSetAsideNames = 100;

// The fresh document of an application. The name goes in as it is, escaped
// only as far as an attribute needs, so a name with a quote cannot break it.
std::string FreshDocument(std::string_view application_name) {
  std::string name;
  for (char c : platform::Cp1252ToUtf8(application_name)) {
    switch (c) {
      case '&': name += "&amp;"; break;
      case '<': name += "&lt;"; break;
      case '"': name += "&quot;"; break;
      default: name += c; break;
    }
  }
  return "<?xml version=\"1.0\" ?><Configuration Application=\"" + name + "\"></Configuration >";
}

// A file that holds nothing (or only blanks) was never anyone's settings.
bool HoldsNothing(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  if (!fs::is_regular_file(path, ec)) return false;
  const auto size = fs::file_size(path, ec);
  return !ec && size == 0;
}

}  // namespace

CTwl_Tb2XmlSettings::CTwl_Tb2XmlSettings(std::string_view application_name, fs::path path)
    : path_(std::move(path)) {
  bool ours = false;
  if (document_.Load(path_)) {
    const platform::xml::Node configuration = document_.SelectSingleNode("//Configuration");
    const std::optional<std::string> owner = configuration.Attribute("Application");
    ours = owner && *owner == platform::Cp1252ToUtf8(application_name);
    if (!ours) found_ = Found::kForeign;
  } else if (const uint32_t error = platform::GetLastError(); !HoldsNothing(path_)) {
    found_ = error == platform::kErrorInvalidData || error == platform::kErrorFileTooLarge ? Found::kDamaged
                                                                                             : Found::kUnreadable;
  }
  if (!ours) document_.LoadXml(FreshDocument(application_name));
  root_ = document_.SelectSingleNode("//Configuration");
}

CTwl_Tb2XmlSettings::~CTwl_Tb2XmlSettings() { Save(); }

platform::xml::Node CTwl_Tb2XmlSettings::FindSetting(std::string_view key) const {
  const std::string name = platform::Cp1252ToUtf8(twl::tb2::ElementNameOfKey(key));
  for (platform::xml::Node child = root_.FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement() && child.Name() == name) return child;
  }
  return {};
}

std::optional<std::string> CTwl_Tb2XmlSettings::ReadText(std::string_view key) const {
  if (!root_) return std::nullopt;
  const platform::xml::Node setting = FindSetting(key);
  if (!setting) return std::nullopt;
  return platform::Utf8ToCp1252(setting.Text());
}

bool CTwl_Tb2XmlSettings::WriteText(std::string_view key, std::string_view text) {
  if (!root_) return false;
  platform::xml::Node setting = FindSetting(key);
  if (!setting) {
    setting = root_.AppendElement(platform::Cp1252ToUtf8(twl::tb2::ElementNameOfKey(key)));
    if (!setting) {
      platform::SetLastError(platform::kErrorInvalidName);
      return false;
    }
  }
  return setting.SetText(platform::Cp1252ToUtf8(text));
}

void CTwl_Tb2XmlSettings::Clear() { root_.RemoveAllChildren(); }

bool CTwl_Tb2XmlSettings::Save() {
  if (root_) {
    // Indentation made by an earlier save was dropped on loading; a second
    // save in one session must not add another layer either.
    for (platform::xml::Node child = root_.FirstChild(); child;) {
      const platform::xml::Node next = child.NextSibling();
      if (child.IsText() && child.Text().find_first_not_of(" \t\r\n") == std::string::npos) root_.RemoveChild(child);
      child = next;
    }
    const std::vector<platform::xml::Node> children = root_.Children();
    for (const platform::xml::Node& child : children) root_.InsertTextBefore(child, "\n   ");
    if (!children.empty()) root_.AppendText("\n");
  }
  if (found_ == Found::kUnreadable) {
    platform::SetLastError(platform::kErrorFileExists);
    return false;
  }
  if ((found_ == Found::kForeign || found_ == Found::kDamaged) && !SetFoundFileAside()) return false;
  return document_.Save(path_);
}

// Moves what was found at the path to the first free name of its kind; the
// file is kept whole, never overwritten, and never taken for ours again.
bool CTwl_Tb2XmlSettings::SetFoundFileAside() {
  const std::string base = path_.string() + (found_ == Found::kForeign ? ".foreign" : ".damaged");
  std::error_code ec;
  for (int n = 1; n <= kSetAsideNames; ++n) {
    const fs::path aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
    if (fs::exists(fs::symlink_status(aside, ec))) continue;
    fs::rename(path_, aside, ec);
    if (ec) break;
    set_aside_ = aside;
    found_ = Found::kOwnOrNothing;
    return true;
  }
  platform::SetLastError(platform::kErrorFileExists);
  return false;
}
