// Fuzzes the coded command reader with arbitrary texts, and with texts shaped
// like the first line of a hex dump so that the dump form is reached as well.
// Checks what must hold for any input: the capacity bound, the session's copy
// of the text, and that the coded form of the result reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Twl-ToolBox/twl_tb_cmd.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string DumpShaped(const uint8_t* data, size_t size) {
  // "> 0x00000000 [" + 95 characters of the fuzzer's choice + "] \"" + the rest.
  std::string text = "> 0x00000000 [";
  std::string field(95, '-');
  for (size_t i = 0; i < field.size() && i < size; ++i) field[i] = static_cast<char>(data[i]);
  text += field;
  text += "] \"";
  if (size > field.size()) text.append(reinterpret_cast<const char*>(data) + field.size(), size - field.size());
  if (text.size() < 114) text.append(114 - text.size(), '"');
  return text;
}

void ReadAndCheck(const std::string& text) {
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
  if (text.empty()) {
    Check(session == nullptr);
    return;
  }
  Check(session != nullptr);
  const char* coded = nullptr;
  uint32_t coded_length = 0;
  Check(Twl_Tb_Cmd_GetCoded(session, &coded, &coded_length) == 1);
  Check(coded_length == text.size() && std::memcmp(coded, text.data(), text.size()) == 0);
  const uint8_t* raw = nullptr;
  uint32_t raw_length = 0;
  Check(Twl_Tb_Cmd_GetRaw(session, &raw, &raw_length) == 1);
  Check(raw_length <= 2 * text.size());

  if (raw_length > 0) {
    twl::CommandSession* back = Twl_Tb_Cmd_InitRaw(raw, raw_length);
    Check(back != nullptr);
    const char* back_text = nullptr;
    uint32_t back_length = 0;
    Check(Twl_Tb_Cmd_GetCoded(back, &back_text, &back_length) == 1);
    Check(back_length == 3 * raw_length + 2 && back_text[back_length - 1] == '\0');
    twl::CommandSession* again = Twl_Tb_Cmd_InitCoded(back_text, back_length - 1);
    const uint8_t* again_raw = nullptr;
    uint32_t again_length = 0;
    Check(again != nullptr && Twl_Tb_Cmd_GetRaw(again, &again_raw, &again_length) == 1);
    Check(again_length == raw_length && std::memcmp(again_raw, raw, raw_length) == 0);
    Twl_Tb_Cmd_Exit(again);
    Twl_Tb_Cmd_Exit(back);
  }
  Twl_Tb_Cmd_Exit(session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == '>') {
    ReadAndCheck(DumpShaped(data + 1, size - 1));
  } else {
    ReadAndCheck(std::string(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
