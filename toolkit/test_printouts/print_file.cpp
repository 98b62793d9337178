/*
 * Builds the byte stream of a test printout in memory and sends it in one write.
 * PrintFileWithSettings loads the file, PrintFileStream copies it between the tool's head and
 * tail, and BlankOwnFraming then works on that copy, so the caller's bytes stay as they were.
 * Zeros replace the old commands instead of the bytes being cut out, which keeps the length at
 * file size plus kFramingBytes.
 */
#include "toolkit/test_printouts/print_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "common/printer_command_language.h"

namespace twl::printouts {
namespace {

constexpr size_t kShortestFramedFile = 27;
constexpr uint8_t kDensityHead[] = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDensity, 0x01};
// Stops before the length byte, so a speed command is recognised whatever length it announces.
constexpr uint8_t kSpeedHead[] = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed};
constexpr uint8_t kEndOfPrintHead[] = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 0x01};
constexpr uint8_t kPresenterHead[] = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPresenter, 0x04};

bool HeadAt(std::span<const uint8_t> file, size_t at, std::span<const uint8_t> head) {
  return at + head.size() <= file.size() && std::equal(head.begin(), head.end(), file.begin() + static_cast<ptrdiff_t>(at));
}

// Zeroes the command at `at`: its four head bytes and the data its length
// byte announces, bounded by the file.
void BlankCommand(std::span<uint8_t> file, size_t at) {
  // A length byte of 4 gives 8, so a presenter command at l - 8 is zeroed exactly up to the file's
  // last byte.
  const size_t length = pcl::kPrintControlHeadBytes + file[at + 3];
  const size_t end = std::min(file.size(), at + length);
  std::fill(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(end), 0);
}

}  // namespace

bool BlankOwnFraming(std::span<uint8_t> file) {
  const size_t l = file.size();
  // Keeps l - 21 below from wrapping around: at the shortest length, 27, it is 6.
  if (l < kShortestFramedFile) return false;
  const std::array<size_t, 5> places = {0, 5, l - 21, l - 16, l - 8};
  // All five heads must match before the first byte is zeroed, so a file with only some of them
  // goes out unchanged.
  if (!HeadAt(file, places[0], kDensityHead) || !HeadAt(file, places[1], kSpeedHead) ||
      !HeadAt(file, places[2], kEndOfPrintHead) || !HeadAt(file, places[3], kPresenterHead) ||
      !HeadAt(file, places[4], kPresenterHead)) {
    return false;
  }
  for (size_t at : places) BlankCommand(file, at);
  return true;
}

std::vector<uint8_t> PrintFileStream(std::span<const uint8_t> file, uint16_t speed, int32_t density,
                                     uint8_t presentation_timeout_s) {
  // The casts keep the low byte: a speed of 300 goes out as 0x01 0x2C, a density of -1 as 0xFF.
  const std::array<uint8_t, 11> head = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDensity, 0x01,
                                        static_cast<uint8_t>(density),
                                        pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcSpeed, 0x02,
                                        static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed)};
  const std::array<uint8_t, 13> tail = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcEndOfPrint, 0x01, pcl::kCutFull,
                                        pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPresenter, 0x04, 0x01,
                                        presentation_timeout_s, 0x01, 0x00};
  static_assert(head.size() + tail.size() == kFramingBytes);
  std::vector<uint8_t> stream(head.size() + file.size() + tail.size());
  const auto file_at = std::copy(head.begin(), head.end(), stream.begin());
  const auto tail_at = std::copy(file.begin(), file.end(), file_at);
  std::copy(tail.begin(), tail.end(), tail_at);
  // Limited to the file's part of the stream, because the tool's own density and speed commands
  // would match at offsets 0 and 5 of the whole.
  BlankOwnFraming(std::span<uint8_t>(stream).subspan(head.size(), file.size()));
  return stream;
}

bool PrintFileWithSettings(dx::ByteChannel& channel, const std::string& path, uint16_t speed, int32_t density,
                           uint8_t presentation_timeout_s) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty() || in.bad()) return false;
  const std::vector<uint8_t> stream = PrintFileStream(file, speed, density, presentation_timeout_s);
  return channel.Write(stream, kPrintFileWriteTimeoutMs) == stream.size();
}

}  // namespace twl::printouts
