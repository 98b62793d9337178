/*
 * Turns C calls with typed values into the element texts of a settings document and back. The
 * writers format a value as text and pass it through WriteValue, which escapes it before the
 * document stores it. The readers take the unescaped text from ReadValue and parse it, or fall
 * back to the caller's default when there is none. Opening hands out a heap object that the caller
 * must give back to the close function; its destructor saves, so through these functions changes
 * reach the disk only at that close.
 */
#include "Twl-ToolBox2/twl_tb2_xml.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Twl-ToolBox2/settings_text.h"
#include "Twl-ToolBox2/xml_settings.h"
#include "platform/core/format.h"

namespace {

// Writing: the value's text, escaped for the document.
void WriteValue(CTwl_Tb2XmlSettings* document, const char* key, const std::string& text) {
  if (document == nullptr || key == nullptr) return;
  // WriteText's result is dropped because the exported writers return nothing; a rejected key
  // leaves its trace in the thread's last error.
  document->WriteText(key, twl::tb2::EscapeEntities(text));
}

// Reading: the element's text with the entities turned back, or nothing.
std::optional<std::string> ReadValue(CTwl_Tb2XmlSettings* document, const char* key) {
  if (document == nullptr || key == nullptr) return std::nullopt;
  const std::optional<std::string> text = document->ReadText(key);
  // An element that exists but is empty gives an empty string, not nullopt, so the readers parse
  // it instead of taking the default.
  if (!text) return std::nullopt;
  return twl::tb2::UnescapeEntities(*text);
}

}  // namespace

extern "C" {

CTwl_Tb2XmlSettings* Twl_Tb2_XmlOpenFile(const char* application_name, const char* path) {
  if (application_name == nullptr || path == nullptr) return nullptr;
  try {
    // Building the object allocates and loads the file; an exception must not cross the C
    // interface, so it becomes null.
    return new CTwl_Tb2XmlSettings(application_name, path);
  } catch (...) {
    return nullptr;
  }
}

void Twl_Tb2_XmlCloseFile(CTwl_Tb2XmlSettings* document) { delete document; }

void Twl_Tb2_XmlClearSettings(CTwl_Tb2XmlSettings* document) {
  if (document != nullptr) document->Clear();
}

void Twl_Tb2_XmlSettingWriteBoolean(CTwl_Tb2XmlSettings* document, const char* key, bool value) {
  WriteValue(document, key, value ? "true" : "false");
}

void Twl_Tb2_XmlSettingWriteByte(CTwl_Tb2XmlSettings* document, const char* key, uint8_t value) {
  // The cast gives %lu the type it demands; a bare uint8_t would be passed as an int.
  WriteValue(document, key, platform::Format("%lu", static_cast<unsigned long>(value)));
}

void Twl_Tb2_XmlSettingWriteDword(CTwl_Tb2XmlSettings* document, const char* key, uint32_t value) {
  WriteValue(document, key, platform::Format("%lu", static_cast<unsigned long>(value)));
}

void Twl_Tb2_XmlSettingWriteInt(CTwl_Tb2XmlSettings* document, const char* key, int32_t value) {
  WriteValue(document, key, platform::Format("%ld", static_cast<long>(value)));
}

void Twl_Tb2_XmlSettingWriteData(CTwl_Tb2XmlSettings* document, const char* key, const uint8_t* bytes,
                                 uint16_t count) {
  WriteValue(document, key, bytes ? twl::tb2::HexText(std::span<const uint8_t>(bytes, count)) : std::string());
}

void Twl_Tb2_XmlSettingWriteString(CTwl_Tb2XmlSettings* document, const char* key, const char* text) {
  // Control characters are escaped before WriteValue escapes the entities; the string reader
  // undoes the two in the opposite order.
  WriteValue(document, key, twl::tb2::EscapeControlCharacters(text ? text : ""));
}

bool Twl_Tb2_XmlSettingReadBoolean(CTwl_Tb2XmlSettings* document, const char* key, bool default_value) {
  const std::optional<std::string> text = ReadValue(document, key);
  return text ? twl::tb2::ReadBoolean(*text) : default_value;
}

uint8_t Twl_Tb2_XmlSettingReadByte(CTwl_Tb2XmlSettings* document, const char* key, uint8_t default_value) {
  const std::optional<std::string> text = ReadValue(document, key);
  // A stored "300" is 0x12C, so the result is 0x2C, which is 44.
  return text ? static_cast<uint8_t>(twl::tb2::ReadUnsigned32(*text) & 0xFF) : default_value;
}

uint32_t Twl_Tb2_XmlSettingReadDword(CTwl_Tb2XmlSettings* document, const char* key, uint32_t default_value) {
  const std::optional<std::string> text = ReadValue(document, key);
  return text ? twl::tb2::ReadUnsigned32(*text) : default_value;
}

int32_t Twl_Tb2_XmlSettingReadInt(CTwl_Tb2XmlSettings* document, const char* key, int32_t default_value) {
  const std::optional<std::string> text = ReadValue(document, key);
  return text ? twl::tb2::ReadSigned32(*text) : default_value;
}

uint16_t Twl_Tb2_XmlSettingReadData(CTwl_Tb2XmlSettings* document, const char* key, bool keep, uint8_t* buffer,
                                    uint16_t count) {
  std::string fallback;
  // The buffer's present bytes become the fallback text, so the decoding below writes the same
  // bytes back when the setting is absent or has the wrong length.
  if (keep && buffer != nullptr) fallback = twl::tb2::HexText(std::span<const uint8_t>(buffer, count));
  std::string text = ReadValue(document, key).value_or(fallback);
  // Without `keep` the fallback is empty, so for a count above 0 the next check returns 0 and the
  // buffer stays untouched.
  if (text.size() != size_t{count} * 2) text = fallback;
  if (buffer == nullptr || text.size() != size_t{count} * 2) return 0;
  twl::tb2::DecodeHexText(text, std::span<uint8_t>(buffer, count));
  return count;
}

uint32_t Twl_Tb2_XmlSettingReadString(CTwl_Tb2XmlSettings* document, const char* key, const char* default_text,
                                      char* buffer, uint32_t size) {
  // The default takes the same path as a stored text, so backslash sequences in it are turned back
  // too.
  const std::string text =
      twl::tb2::UnescapeControlCharacters(ReadValue(document, key).value_or(default_text ? default_text : ""));
  // The test for a size above 0 also keeps `size - 1` from wrapping round. With "hello" and a size
  // of 4, the buffer gets "hel" and a NUL, and the result is 6.
  if (buffer != nullptr && size > 0) {
    // Never past the caller's field: a longer text is cut, and the result
    // (above `size`) tells the caller so.
    const size_t copied = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
  }
  return static_cast<uint32_t>(text.size() + 1);
}

}  // extern "C"
