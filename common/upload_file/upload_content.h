// The kinds of content an upload file carries (the block type of each block,
// and the bit of the same number in the file's content mask), and the names
// the tools show for them. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twl::upload {

enum UploadContentType : uint16_t {
  kContentFirmware = 0,
  kContentFont1 = 1,
  kContentLogo = 2,
  kContentFont2 = 3,
  kContentData = 4,
  kContentWideFont = 5,
  kContentImages = 6,
  kContentStandardFont = 7,
  kContentCustomerFont = 8,
  kContentFactoryFont = 9,
  kContentCodePages = 10,
  kContentTicketValidation = 11,
};

// Types 0 to 11 have a name; the bits 12 to 15 of a content mask have none.
inline constexpr uint16_t kNamedContentTypes = 12;

// The contents words of the information text, one per builder.
inline constexpr std::string_view kContentsRegisteredImages = "REGISTERED IMAGES";
inline constexpr std::string_view kContentsRegisteredFonts = "REGISTERED FONTS";
inline constexpr std::string_view kContentsWideFont = "WIDE FONT";
inline constexpr std::string_view kContentsTicketValidation = "TICKET VALIDATION";

// The name of a block type ("FIRMWARE", "FONT-#1", ...); empty for a type
// without a name.
std::string_view ContentTypeName(uint32_t type);

// The names of the set bits 0 to 11 of `mask`, in ascending order, joined by
// ", "; "UNDEFINED" when none of them is set.
std::string ContentNames(uint16_t mask);

}  // namespace twl::upload
