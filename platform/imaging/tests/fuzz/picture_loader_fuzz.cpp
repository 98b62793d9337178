// Fuzz target of the picture loader: any bytes as a picture file. Nothing
// may crash, read out of bounds, leak or allocate beyond the limit; a picture
// that loads must be whole and consistent, and an indexed one must survive
// being written as a BMP and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/imaging/bmp_writer.h"
#include "platform/imaging/picture.h"

namespace {

using platform::imaging::Picture;

// Small enough that a crafted header cannot make a run slow or large.
constexpr platform::imaging::PictureLimits kLimits{16u << 20};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckPicture(const Picture& picture) {
  const size_t count = size_t{picture.width()} * picture.height();
  Check(picture.width() > 0 && picture.height() > 0);
  Check(picture.pixels().size() == count);
  Check(uint64_t{count} * (4 + (picture.indexed() ? 1 : 0)) <= kLimits.max_picture_bytes);
  Check(picture.indexed() == (picture.bits_per_pixel() <= 8));
  Check(picture.palette().size() <= 256);
  Check(picture.indices().size() == (picture.indexed() ? count : 0));
  if (!picture.indexed() || count > 4096) return;

  const std::span<const uint8_t> indices = picture.indices();
  const platform::imaging::BmpPicture bmp{picture.width(), picture.height(), 8, picture.width(), indices};
  const auto file = platform::imaging::EncodeBmp(bmp);
  Check(file.has_value());
  const auto again = platform::imaging::LoadPictureFromMemory(*file);
  Check(again.has_value());
  Check(std::equal(indices.begin(), indices.end(), again->indices().begin(), again->indices().end()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string message;
  const auto picture = platform::imaging::LoadPictureFromMemory(std::span(data, size), &message, kLimits);
  if (picture) {
    CheckPicture(*picture);
  } else {
    Check(!message.empty());
  }
  return 0;
}
