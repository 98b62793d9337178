// Test support for the upload-file builders: picture files written from a
// function of the pixel position, and a person in front of a builder's
// progress dialog who waits for its end and closes it.
// For the test thread; not thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/imaging/picture.h"
#include "platform/ui/testing/user.h"

namespace twl::builder::testing {

// Writes a 24-bit BMP file of `width` x `height` pixels coloured by
// `colour(x, y)`; true when written.
bool WritePictureFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                      const std::function<platform::imaging::Bgra(uint32_t x, uint32_t y)>& colour);

// The same for pixels that are pure black or white.
bool WriteBlackWhiteFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                         const std::function<bool(uint32_t x, uint32_t y)>& black);

// The whole file, or empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);

// With the progress dialog (template 300) open: waits until its status text
// is `final_status` (bounded), then presses its button and waits until the
// dialog has gone. False when the status never came or the dialog stayed;
// `seen_status` then holds the last status text.
bool FinishProgressDialog(platform::ui::testing::User& user, const std::string& final_status,
                          std::string* seen_status = nullptr);

}  // namespace twl::builder::testing
