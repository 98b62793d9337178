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
  // or one that is not a settings document gives a fresh document too, but
  // the file is then kept as it is (see foreign()).
  CTwl_Tb2XmlSettings(std::string_view application_name, std::filesystem::path path);
  // Indents and saves (see Close), then frees the document.
  ~CTwl_Tb2XmlSettings();
  CTwl_Tb2XmlSettings(const CTwl_Tb2XmlSettings&) = delete;
  CTwl_Tb2XmlSettings& operator=(const CTwl_Tb2XmlSettings&) = delete;

  // True when the file belongs to someone else and will not be written.
  bool foreign() const { return foreign_; }

  // The element text of a setting (before any unescaping), or nullopt when
  // the setting is absent.
  std::optional<std::string> ReadText(std::string_view key) const;
  // Sets the element text of a setting, creating the element as the root's
  // last child when needed. False when the key cannot be an element name or
  // the document has no root.
  bool WriteText(std::string_view key, std::string_view text);
  void Clear();

  // Puts a line break and three blanks before every setting and a line break
  // after the last one, then saves unless the file is another's. False when
  // nothing was written (thread last error set).
  bool Save();

 private:
  platform::xml::Node FindSetting(std::string_view key) const;

  std::filesystem::path path_;
  platform::xml::Document document_;
  platform::xml::Node root_;
  bool foreign_ = false;
};
