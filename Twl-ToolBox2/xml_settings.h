// The object behind the exported XML settings functions: one settings file
// opened for one application. Values cross this class as code page 1252
// texts, already turned into their element text (see settings_text.h); the
// class converts to and from the document's Unicode.
//
// Threads: one object belongs to one thread at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/xml_document.h"

class CTwl_Tb2XmlSettings {
 public:
  // Opens the file as the exported open function describes: a missing file
  // (or an empty one) gives a fresh document; a file of another application
  // or one that is not a settings document gives a fresh document too, and
  // the file is kept: the save first moves it aside under a name that says
  // what it is ("<file>.foreign" or "<file>.damaged", numbered "-2", "-3" ...
  // when that name is taken) and then writes this application's settings.
  // A file that cannot be read at all (no read access, not a regular file)
  // is left where it is and is not written.
  CTwl_Tb2XmlSettings(std::string_view application_name, std::filesystem::path path);
  // Indents and saves (see Close), then frees the document.
  ~CTwl_Tb2XmlSettings();
  CTwl_Tb2XmlSettings(const CTwl_Tb2XmlSettings&) = delete;
  CTwl_Tb2XmlSettings& operator=(const CTwl_Tb2XmlSettings&) = delete;

  // Where a file that was not this application's settings was moved by the
  // save; empty while nothing was moved.
  const std::filesystem::path& set_aside() const { return set_aside_; }

  // The element text of a setting (before any unescaping), or nullopt when
  // the setting is absent.
  std::optional<std::string> ReadText(std::string_view key) const;
  // Sets the element text of a setting, creating the element as the root's
  // last child when needed. False when the key cannot be an element name or
  // the document has no root.
  bool WriteText(std::string_view key, std::string_view text);
  void Clear();

  // Puts a line break and three blanks before every setting and a line break
  // after the last one, moves a file that is not this application's aside
  // (see above), then saves. False when nothing was written (thread last
  // error set).
  bool Save();

 private:
  // What stands at the path when it is not this application's settings.
  enum class Found { kOwnOrNothing, kForeign, kDamaged, kUnreadable };

  platform::xml::Node FindSetting(std::string_view key) const;
  bool SetFoundFileAside();

  std::filesystem::path path_;
  platform::xml::Document document_;
  platform::xml::Node root_;
  Found found_ = Found::kOwnOrNothing;
  std::filesystem::path set_aside_;
};
