/*
 * Writes BMP files from a callback asked once per pixel, reads files back as bytes, and plays the
 * user who waits for the progress dialog to end and closes it. Both writers fill a buffer row by
 * row from y = 0 and pass WriteBmp the stride they used.
 */
#include "toolkit/upload_builder/testing/tool_testing.h"

#include <fstream>
#include <iterator>

#include "platform/imaging/bmp_writer.h"

namespace twl::builder::testing {

bool WritePictureFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                      const std::function<platform::imaging::Bgra(uint32_t x, uint32_t y)>& colour) {
  const size_t stride = size_t{width} * 3;
  std::vector<uint8_t> data(stride * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const platform::imaging::Bgra c = colour(x, y);
      // Rows carry no padding here: at width 5 the stride is 15, so pixel (2, 1) starts at byte 15
      // + 6 = 21.
      uint8_t* pixel = data.data() + y * stride + x * 3;
      pixel[0] = c.blue;
      pixel[1] = c.green;
      pixel[2] = c.red;
    }
  }
  platform::imaging::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bits_per_pixel = 24;
  picture.stride = stride;
  picture.data = data;
  return platform::imaging::WriteBmp(path, picture);
}

bool WriteBlackWhiteFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::function<bool(uint32_t x, uint32_t y)>& black) {
  // One bit a pixel, 1 black: small files even for the tall wide-font sets.
  const size_t stride = (size_t{width} + 7) / 8;
  std::vector<uint8_t> data(stride * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of its row.
      if (black(x, y)) data[y * stride + x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
    }
  }
  platform::imaging::BmpPicture picture;
  picture.width = width;
  picture.height = height;
  picture.bits_per_pixel = 1;
  picture.stride = stride;
  picture.data = data;
  return platform::imaging::WriteBmp(path, picture);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // Stream buffer iterators skip nothing, so whitespace and zero bytes are kept.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FinishProgressDialog(platform::ui::testing::User& user, const std::string& final_status,
                          std::string* seen_status) {
  constexpr int kProgressTemplate = 300;
  constexpr int kStatusText = 3011;
  constexpr int kCloseButton = 3010;
  // Every poll looks the dialog and its text up again and tests them for null, since either may
  // not exist yet.
  const bool ended = user.WaitUntil([&] {
    return platform::ui::testing::User::ActiveDialog() &&
           platform::ui::testing::User::ActiveDialog()->template_id() == kProgressTemplate &&
           platform::ui::testing::User::Find(kStatusText) &&
           platform::ui::testing::User::Find(kStatusText)->text() == final_status;
  });
  // Read before the early return, so the caller also learns which status stood there when the wait
  // ran out.
  if (seen_status) *seen_status = user.Text(kStatusText);
  if (!ended) return false;
  if (!user.Click(kCloseButton)) return false;
  return user.WaitUntil([&] { return user.ActiveTemplateId() != kProgressTemplate; });
}

}  // namespace twl::builder::testing
