/*
 * Turns the bytes of a picture file into a decoded Picture. Both load functions end in Decode,
 * which picks a decoder by signature, lets it fill a PictureBuilder and takes the result with
 * Finish. A decoder must get through Start before it writes a palette, indices or pixels, and
 * Finish comes last because it moves the picture out. Failures travel back as a LoadFailure, and
 * only Report turns them into the thread last error and the caller's message.
 */
#include "platform/imaging/picture.h"

#include <algorithm>
#include <new>

#include "platform/core/last_error.h"
#include "platform/core/regular_file.h"
#include "platform/imaging/picture_decoders.h"

namespace platform::imaging {

bool PictureBuilder::CheckSize(uint32_t width, uint32_t height, bool indexed) {
  if (width == 0 || height == 0) {
    return Fail(kErrorInvalidData, "the picture has a width or height of 0 (" + std::to_string(width) + " x " +
                                       std::to_string(height) + ")");
  }
  // An indexed picture keeps one index byte beside each BGRA pixel, so it costs 5 bytes per pixel
  // instead of 4.
  const uint64_t bytes_per_pixel = sizeof(Bgra) + (indexed ? 1 : 0);
  // width * height cannot overflow 64 bits; the division keeps the product
  // with the bytes per pixel from overflowing as well.
  const uint64_t pixel_count = uint64_t{width} * height;
  // Dividing the limit rounds down, which never lets a picture over it through. With a limit of
  // 100 bytes, an indexed picture may have 20 pixels and any other 25.
  if (pixel_count > limits_.max_picture_bytes / bytes_per_pixel) {
    return Fail(kErrorFileTooLarge, "the picture is too large: " + std::to_string(width) + " x " +
                                           std::to_string(height) + " pixels would take more than " +
                                           std::to_string(limits_.max_picture_bytes) + " bytes");
  }
  // The caller's limit is 64 bits wide and may exceed what size_t can hold. This check is what
  // lets Start multiply the sides in size_t without wrapping.
  if (pixel_count > SIZE_MAX / bytes_per_pixel) return Fail(kErrorFileTooLarge, "the picture is too large");
  return true;
}

bool PictureBuilder::Start(uint32_t width, uint32_t height, uint32_t bits_per_pixel, bool indexed,
                           size_t palette_size) {
  if (!CheckSize(width, height, indexed)) return false;
  const size_t pixel_count = size_t{width} * height;
  picture_.width_ = width;
  picture_.height_ = height;
  picture_.bits_per_pixel_ = bits_per_pixel;
  try {
    // Bgra{} is opaque black, so pixels a decoder leaves unwritten have a defined value.
    picture_.pixels_.assign(pixel_count, Bgra{});
    if (indexed) {
      picture_.indices_.assign(pixel_count, 0);
      // At least one entry is kept even for a palette size of 0, because a non-empty palette is
      // what marks a picture as indexed, here in Finish and in Picture::indexed().
      picture_.palette_.assign(std::clamp<size_t>(palette_size, 1, 256), Bgra{0, 0, 0, 255});
    }
  } catch (const std::bad_alloc&) {
    // Any of the allocations may throw after an earlier one succeeded, so all three vectors are
    // emptied together and no half-built picture remains.
    picture_.pixels_ = {};
    picture_.indices_ = {};
    picture_.palette_ = {};
    return Fail(kErrorNotEnoughMemory, "no memory for a picture of " + std::to_string(width) + " x " +
                                           std::to_string(height) + " pixels");
  }
  return true;
}

// Replaces the palette made by Start, size included, so it must run after Start and before single
// entries are changed, such as the transparent grey of a PNG.
void PictureBuilder::SetGreyRamp(uint32_t levels, bool white_first) {
  // At least two levels keep the divisor below from being 0, and at most 256 keep the palette
  // within the reach of a byte index.
  levels = std::clamp<uint32_t>(levels, 2, 256);
  picture_.palette_.resize(levels);
  for (uint32_t i = 0; i < levels; ++i) {
    const uint32_t level = white_first ? levels - 1 - i : i;
    // Spreads the levels evenly over 0 to 255: 4 levels give 0, 85, 170 and 255, or the reverse
    // when white comes first.
    const auto grey = static_cast<uint8_t>(level * 255 / (levels - 1));
    picture_.palette_[i] = Bgra{grey, grey, grey, 255};
  }
}

// Keeps just the latest failure: a second call overwrites the first. It does not stop the decoder,
// which has to return the false itself.
bool PictureBuilder::Fail(uint32_t error, std::string message) {
  error_ = error;
  message_ = std::move(message);
  return false;
}

Picture PictureBuilder::Finish() {
  // For an indexed picture the pixels are overwritten here, so a decoder fills only the indices
  // and the palette.
  if (!picture_.palette_.empty()) {
    // Every index names an entry: those beyond the file's palette show black.
    Bgra lookup[256];
    std::fill(std::begin(lookup), std::end(lookup), Bgra{0, 0, 0, 255});
    // The copy fits because Start and SetGreyRamp both cap the palette at 256 entries. With a full
    // table, a byte index needs no range check.
    std::copy(picture_.palette_.begin(), picture_.palette_.end(), lookup);
    std::transform(picture_.indices_.begin(), picture_.indices_.end(), picture_.pixels_.begin(),
                   [&lookup](uint8_t index) { return lookup[index]; });
  }
  return std::move(picture_);
}

std::string_view PictureFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kBmp: return "BMP";
    case PictureFormat::kGif: return "GIF";
    case PictureFormat::kJpeg: return "JPEG";
    case PictureFormat::kPng: return "PNG";
    case PictureFormat::kTiff: return "TIFF";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

std::optional<PictureFormat> DetectPictureFormat(std::span<const uint8_t> bytes) {
  const auto starts_with = [bytes](std::initializer_list<uint8_t> signature) {
    // The length is compared first, so input shorter than a signature, or empty, is never read
    // past its end.
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (starts_with({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::kPng;
  if (starts_with({0xFF, 0xD8, 0xFF})) return PictureFormat::kJpeg;
  if (starts_with({'G', 'I', 'F', '8', '7', 'a'}) || starts_with({'G', 'I', 'F', '8', '9', 'a'})) {
    return PictureFormat::kGif;
  }
  // Classic and big TIFF, in either byte order.
  if (starts_with({'I', 'I', 42, 0}) || starts_with({'M', 'M', 0, 42}) || starts_with({'I', 'I', 43, 0}) ||
      starts_with({'M', 'M', 0, 43})) {
    return PictureFormat::kTiff;
  }
  if (starts_with({'B', 'M'})) return PictureFormat::kBmp;
  return std::nullopt;
}

namespace {

// Carries the reason for a failed load up to Report, so the helpers in between need not know the
// file's name or whether a message is wanted.
struct LoadFailure {
  uint32_t error = 0;
  std::string message;
};

// Joins subject and reason with a colon, as in "a.bmp: the file is empty"; with an empty subject
// the reason stands alone.
void Report(const LoadFailure& failure, std::string_view subject, std::string* message) {
  SetLastError(failure.error);
  if (message != nullptr) {
    message->assign(subject);
    if (!subject.empty()) message->append(": ");
    message->append(failure.message);
  }
}

std::optional<Picture> Decode(std::span<const uint8_t> bytes, const PictureLimits& limits, LoadFailure& failure) {
  const std::optional<PictureFormat> format = DetectPictureFormat(bytes);
  if (!format) {
    failure = {kErrorNotSupported, bytes.empty() ? "the file is empty"
                                                 : "not a picture of a known format (BMP, GIF, JPEG, PNG or TIFF)"};
    return std::nullopt;
  }
  PictureBuilder builder(*format, limits);
  bool decoded = false;
  try {
    switch (*format) {
      case PictureFormat::kBmp: decoded = DecodeBmp(bytes, builder); break;
      case PictureFormat::kGif: decoded = DecodeGif(bytes, builder); break;
      case PictureFormat::kJpeg: decoded = DecodeJpeg(bytes, builder); break;
      case PictureFormat::kPng: decoded = DecodePng(bytes, builder); break;
      case PictureFormat::kTiff: decoded = DecodeTiff(bytes, builder); break;
    }
  } catch (const std::bad_alloc&) {
    // An exception leaves before `decoded` is assigned, so it is still false and the failure
    // recorded here is reported below.
    builder.Fail(kErrorNotEnoughMemory, "out of memory while decoding");
  }
  if (!decoded) {
    // A decoder may return false without recording anything; the error number and the text then
    // each get a general default.
    failure.error = builder.error() != 0 ? builder.error() : kErrorInvalidData;
    // The format name leads the reason, for example "PNG picture: the data end before the picture
    // is complete".
    failure.message = std::string(PictureFormatName(*format)) + " picture: " +
                      (builder.message().empty() ? std::string("cannot be decoded") : builder.message());
    return std::nullopt;
  }
  return builder.Finish();
}

// The whole file, read only when it is a regular file of a bearable size.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes, LoadFailure& failure) {
  FileReadFailure read_failure;
  std::optional<std::vector<uint8_t>> read = ReadRegularFile(path, kMaxPictureFileBytes, &read_failure);
  if (!read) {
    failure = {read_failure.error, read_failure.reason};
    return false;
  }
  bytes = std::move(*read);
  return true;
}

}  // namespace

std::optional<Picture> LoadPictureFromMemory(std::span<const uint8_t> bytes, std::string* message,
                                             const PictureLimits& limits) {
  LoadFailure failure;
  std::optional<Picture> picture = Decode(bytes, limits, failure);
  if (!picture) Report(failure, {}, message);
  return picture;
}

std::optional<Picture> LoadPicture(const std::filesystem::path& path, std::string* message,
                                   const PictureLimits& limits) {
  LoadFailure failure;
  std::vector<uint8_t> bytes;
  std::optional<Picture> picture;
  // Decoding runs only after a successful read, so `failure` describes whichever of the two steps
  // failed.
  if (ReadWholeFile(path, bytes, failure)) picture = Decode(bytes, limits, failure);
  if (!picture) Report(failure, path.string(), message);
  return picture;
}

}  // namespace platform::imaging
