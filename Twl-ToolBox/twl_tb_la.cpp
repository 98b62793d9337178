#include "Twl-ToolBox/twl_tb_la.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "Twl-ToolBox/memory_block.h"
#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"

extern "C" {

void* Twl_Tb_La_AllocMem(size_t size) { return twl::tb::AllocateBlock(size); }

size_t Twl_Tb_La_AllocMemSize(const void* block) { return twl::tb::BlockSize(block); }

// A library must not stop its caller with a message box, and dropping the
// appended bytes while reporting success would lose data: failure is a null
// result, and the caller still holds the old block.
void* Twl_Tb_La_AllocMemCat(void* block, const void* bytes, size_t count) {
  return twl::tb::ConcatenateBlock(block, bytes, count);
}

char16_t* Twl_Tb_La_AllocStr(const char16_t* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::u16string_view(text).size();
  auto* copy = static_cast<char16_t*>(twl::tb::AllocateBlock((length + 1) * sizeof(char16_t)));
  if (copy != nullptr) std::memcpy(copy, text, length * sizeof(char16_t));
  return copy;
}

char* Twl_Tb_La_AllocStrA(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(twl::tb::AllocateBlock(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

char* Twl_Tb_La_AllocStrCat(const char* a, const char* b) {
  const size_t length_a = a != nullptr ? std::strlen(a) : 0;
  const size_t length_b = b != nullptr ? std::strlen(b) : 0;
  auto* joined = static_cast<char*>(twl::tb::AllocateBlock(length_a + length_b + 1));
  if (joined == nullptr) return nullptr;
  if (length_a > 0) std::memcpy(joined, a, length_a);
  if (length_b > 0) std::memcpy(joined + length_a, b, length_b);
  return joined;
}

char* Twl_Tb_La_AllocStrWc2Mb(const char16_t* text) {
  if (text == nullptr) return nullptr;
  const std::u16string_view wide(text);
  std::string converted;
  try {
    converted = platform::Utf16ToCp1252(wide);
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
  // The block keeps the size callers have always been given; the text, one
  // byte per character at most, always fits with its NUL.
  auto* narrow = static_cast<char*>(twl::tb::AllocateBlock(2 * wide.size() + 2));
  if (narrow != nullptr) std::memcpy(narrow, converted.data(), converted.size());
  return narrow;
}

int Twl_Tb_La_Free(void* block) { return twl::tb::FreeBlock(block) ? 1 : 0; }

}  // extern "C"
