#include "Twl-ToolBox/twl_tb_cmd.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "Twl-ToolBox/coded_command.h"

namespace {

using twl::CommandSession;

// Sessions live on the library's heap: the record and its two buffers are
// plain allocations, freed only by Twl_Tb_Cmd_Exit.
CommandSession* NewSession() { return static_cast<CommandSession*>(std::calloc(1, sizeof(CommandSession))); }

void FreeSession(CommandSession* session) {
  std::free(session->coded_text);
  std::free(session->raw_bytes);
  std::free(session);
}

}  // namespace

extern "C" {

CommandSession* Twl_Tb_Cmd_InitCoded(const char* text, uint32_t length) {
  if (text == nullptr || length == 0) return nullptr;
  // A raw buffer that size cannot exist where size_t is 32 bits wide. Compared
  // in 64 bits so that builds where it always fits see no constant comparison.
  if (uint64_t{length} > uint64_t{std::numeric_limits<size_t>::max()} / 2) return nullptr;
  CommandSession* session = NewSession();
  if (session == nullptr) return nullptr;
  const size_t capacity = twl::tb::RawCapacityOfCodedText(length);
  session->coded_text = static_cast<char*>(std::malloc(length));
  session->raw_bytes = static_cast<uint8_t*>(std::malloc(capacity));
  if (session->coded_text == nullptr || session->raw_bytes == nullptr) {
    FreeSession(session);
    return nullptr;
  }
  std::memcpy(session->coded_text, text, length);
  session->coded_length = length;
  session->raw_length = static_cast<uint32_t>(twl::tb::ReadCodedText(
      std::string_view(session->coded_text, length), std::span<uint8_t>(session->raw_bytes, capacity)));
  return session;
}

CommandSession* Twl_Tb_Cmd_InitRaw(const uint8_t* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return nullptr;
  // The coded length is a 32-bit field: refuse what its text would overflow.
  if (count > (std::numeric_limits<uint32_t>::max() - 2) / 3) return nullptr;
  const size_t coded_length = twl::tb::CodedLengthOfRaw(count);
  CommandSession* session = NewSession();
  if (session == nullptr) return nullptr;
  session->raw_bytes = static_cast<uint8_t*>(std::malloc(count));
  session->coded_text = static_cast<char*>(std::malloc(coded_length));
  if (session->coded_text == nullptr || session->raw_bytes == nullptr) {
    FreeSession(session);
    return nullptr;
  }
  std::memcpy(session->raw_bytes, bytes, count);
  session->raw_length = count;
  session->coded_length = static_cast<uint32_t>(
      twl::tb::WriteCodedText(std::span<const uint8_t>(session->raw_bytes, count),
                              std::span<char>(session->coded_text, coded_length)));
  return session;
}

int Twl_Tb_Cmd_GetRaw(CommandSession* session, const uint8_t** bytes, uint32_t* count) {
  if (session == nullptr || bytes == nullptr || count == nullptr) return 0;
  *bytes = session->raw_bytes;
  *count = session->raw_length;
  return 1;
}

int Twl_Tb_Cmd_GetCoded(CommandSession* session, const char** text, uint32_t* length) {
  if (session == nullptr || text == nullptr || length == nullptr) return 0;
  *text = session->coded_text;
  *length = session->coded_length;
  return 1;
}

int Twl_Tb_Cmd_GetCodedStr(CommandSession* session, const char** text) {
  if (session == nullptr || text == nullptr) return 0;
  *text = session->coded_text;
  return 1;
}

void Twl_Tb_Cmd_Exit(CommandSession* session) {
  if (session != nullptr) FreeSession(session);
}

}  // extern "C"
