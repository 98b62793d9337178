// An XML settings file of any content, opened, read, written and saved again
// through the library's exports: nothing may crash, hang or read past a
// buffer, and whatever is written must read back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Twl-ToolBox2/twl_tb2_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/twl_tb2_xml_fuzz_" + std::to_string(::getpid()) + ".xml";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // The first element's name is the key most inputs will have.
  std::string key = "Key";
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const size_t open = text.find('<', text.find("<Configuration") + 1); open != std::string::npos) {
    const size_t end = text.find_first_of(" />", open + 1);
    if (end != std::string::npos && end > open + 1) key = text.substr(open + 1, end - open - 1);
  }
  CTwl_Tb2XmlSettings* doc = Twl_Tb2_XmlOpenFile("Fuzz", path.c_str());
  if (doc == nullptr) return 0;
  char small[8];
  Twl_Tb2_XmlSettingReadString(doc, key.c_str(), "d", small, sizeof small);
  const uint32_t needed = Twl_Tb2_XmlSettingReadString(doc, key.c_str(), "d", nullptr, 0);
  std::string whole(needed, '\0');
  Twl_Tb2_XmlSettingReadString(doc, key.c_str(), "d", whole.data(), needed);
  uint8_t bytes[16];
  Twl_Tb2_XmlSettingReadData(doc, key.c_str(), true, bytes, sizeof bytes);
  Twl_Tb2_XmlSettingReadDword(doc, key.c_str(), 1);
  Twl_Tb2_XmlSettingReadInt(doc, key.c_str(), 1);
  Twl_Tb2_XmlSettingReadBoolean(doc, key.c_str(), true);

  // What goes in comes out, whatever the text holds.
  Twl_Tb2_XmlSettingWriteString(doc, "Echo", text.c_str());
  const uint32_t length = Twl_Tb2_XmlSettingReadString(doc, "Echo", "", nullptr, 0);
  std::string echo(length, '\0');
  Twl_Tb2_XmlSettingReadString(doc, "Echo", "", echo.data(), length);
  if (std::strcmp(echo.c_str(), text.c_str()) != 0) __builtin_trap();
  Twl_Tb2_XmlCloseFile(doc);
  return 0;
}
