#include "platform/version/version_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace platform::version {
namespace {

// The section may be longer than its block by zero padding (alignment, the
// sanitizer's red zones around the array); beyond this it is not read at all.
constexpr uint64_t kMaxVersionSectionSize = 4 * kMaxVersionBlockSize;

// ELF64 file header fields used here.
constexpr size_t kElfHeaderSize = 64;
constexpr size_t kElfClass = 4;    // e_ident[EI_CLASS]
constexpr size_t kElfData = 5;     // e_ident[EI_DATA]
constexpr size_t kElfVersion = 6;  // e_ident[EI_VERSION]
constexpr uint8_t kElfClass64 = 2;
constexpr uint8_t kElfDataLittleEndian = 1;
constexpr uint8_t kElfCurrentVersion = 1;
constexpr size_t kElfSectionTableOffset = 40;  // e_shoff
constexpr size_t kElfSectionEntrySize = 58;    // e_shentsize
constexpr size_t kElfSectionCount = 60;        // e_shnum
constexpr size_t kElfNamesIndex = 62;          // e_shstrndx

// ELF64 section header fields used here.
constexpr size_t kSectionHeaderSize = 64;
constexpr size_t kSectionName = 0;     // sh_name
constexpr size_t kSectionType = 4;     // sh_type
constexpr size_t kSectionOffset = 24;  // sh_offset
constexpr size_t kSectionSize = 32;    // sh_size
constexpr size_t kSectionLink = 40;    // sh_link
constexpr uint32_t kSectionTypeProgbits = 1;
constexpr uint32_t kSectionTypeStrtab = 3;
constexpr uint16_t kSectionIndexExtended = 0xFFFF;  // SHN_XINDEX: the real index is in section 0

uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

uint32_t Le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

uint64_t Le64(const uint8_t* at) { return static_cast<uint64_t>(Le32(at)) | (static_cast<uint64_t>(Le32(at + 4)) << 32); }

// True when [offset, offset + length) lies inside [0, total), without overflow.
bool Fits(uint64_t offset, uint64_t length, uint64_t total) { return length <= total && offset <= total - length; }

// Where the bytes of a module come from: a file read piecewise, or an image in
// memory. A read outside the source fails instead of reading short.
class ByteSource {
 public:
  ByteSource() = default;
  virtual ~ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;

  virtual uint64_t Size() const = 0;
  // Fills `out` with the bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out) const = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> image) : image_(image) {}
  uint64_t Size() const override { return image_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!Fits(offset, out.size(), image_.size())) return false;
    std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const uint8_t> image_;
};

class FileSource final : public ByteSource {
 public:
  // Opens a regular file; `ok()` tells whether that worked. Non-blocking open,
  // so a path naming a pipe cannot stall the caller before it is refused.
  explicit FileSource(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    size_ = static_cast<uint64_t>(info.st_size);
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool ok() const { return fd_ >= 0; }
  uint64_t Size() const override { return size_; }

  // A file that shrinks while it is read gives a short read, hence false.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out) const override {
    if (!Fits(offset, out.size(), size_)) return false;
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

struct SectionHeader {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

SectionHeader DecodeSectionHeader(const uint8_t* at) {
  return SectionHeader{Le32(at + kSectionName), Le32(at + kSectionType), Le64(at + kSectionOffset),
                       Le64(at + kSectionSize), Le32(at + kSectionLink)};
}

class ElfSections {
 public:
  explicit ElfSections(const ByteSource& source) : source_(source) {}

  // Reads the file header and locates the section table and the section
  // names; false when the file is not a usable 64-bit little-endian ELF file.
  bool Open() {
    std::array<uint8_t, kElfHeaderSize> header{};
    if (!source_.ReadAt(0, header)) return false;
    static constexpr uint8_t kMagic[4] = {0x7F, 'E', 'L', 'F'};
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return false;
    if (header[kElfClass] != kElfClass64 || header[kElfData] != kElfDataLittleEndian ||
        header[kElfVersion] != kElfCurrentVersion) {
      return false;
    }
    table_offset_ = Le64(&header[kElfSectionTableOffset]);
    if (table_offset_ == 0) return false;  // no section table at all
    if (Le16(&header[kElfSectionEntrySize]) != kSectionHeaderSize) return false;

    // Past 0xFF00 sections the count and the names index move into the first
    // section header.
    count_ = Le16(&header[kElfSectionCount]);
    uint64_t names_index = Le16(&header[kElfNamesIndex]);
    if (count_ == 0 || names_index == kSectionIndexExtended) {
      const std::optional<SectionHeader> first = ReadHeaderAt(0, /*count_known=*/false);
      if (!first) return false;
      if (count_ == 0) count_ = first->size;
      if (names_index == kSectionIndexExtended) names_index = first->link;
    }
    if (count_ == 0 || count_ > (source_.Size() / kSectionHeaderSize)) return false;
    if (!Fits(table_offset_, count_ * kSectionHeaderSize, source_.Size())) return false;

    if (names_index == 0 || names_index >= count_) return false;
    const std::optional<SectionHeader> names = ReadHeaderAt(names_index, /*count_known=*/true);
    if (!names || names->type != kSectionTypeStrtab) return false;
    if (!Fits(names->offset, names->size, source_.Size())) return false;
    names_ = *names;
    return true;
  }

  uint64_t count() const { return count_; }

  std::optional<SectionHeader> Header(uint64_t index) const { return ReadHeaderAt(index, true); }

  // True when section `header` is named `name` (a NUL-terminated name that
  // runs past the end of the names section matches nothing).
  bool HasName(const SectionHeader& header, std::string_view name) const {
    const uint64_t wanted = name.size() + 1;
    if (header.name >= names_.size || names_.size - header.name < wanted) return false;
    std::array<uint8_t, 64> buffer{};
    if (wanted > buffer.size()) return false;
    if (!source_.ReadAt(names_.offset + header.name, std::span(buffer.data(), wanted))) return false;
    return std::memcmp(buffer.data(), name.data(), name.size()) == 0 && buffer[name.size()] == 0;
  }

 private:
  std::optional<SectionHeader> ReadHeaderAt(uint64_t index, bool count_known) const {
    if (count_known && index >= count_) return std::nullopt;
    std::array<uint8_t, kSectionHeaderSize> raw{};
    // index < count_ <= file size / 64 keeps the product far from overflow.
    const uint64_t offset = table_offset_ + index * kSectionHeaderSize;
    if (offset < table_offset_ || !source_.ReadAt(offset, raw)) return std::nullopt;
    return DecodeSectionHeader(raw.data());
  }

  const ByteSource& source_;
  uint64_t table_offset_ = 0;
  uint64_t count_ = 0;
  SectionHeader names_{};
};

std::optional<VersionBlock> ReadFromSource(const ByteSource& source) {
  ElfSections sections(source);
  if (!sections.Open()) return std::nullopt;

  std::optional<SectionHeader> found;
  for (uint64_t index = 1; index < sections.count(); ++index) {
    const std::optional<SectionHeader> header = sections.Header(index);
    if (!header) return std::nullopt;
    if (!sections.HasName(*header, kVersionSectionName)) continue;
    if (found) return std::nullopt;  // two blocks: neither can be trusted to be the module's
    found = header;
  }
  if (!found || found->type != kSectionTypeProgbits) return std::nullopt;
  if (found->size > kMaxVersionSectionSize || !Fits(found->offset, found->size, source.Size())) return std::nullopt;

  std::vector<uint8_t> content(static_cast<size_t>(found->size));
  if (!source.ReadAt(found->offset, content)) return std::nullopt;
  return ParseVersionBlock(content);
}

}  // namespace

std::optional<std::string_view> VersionBlock::FindString(std::string_view key) const {
  for (const VersionString& text : strings) {
    if (text.key == key) return std::string_view(text.value);
  }
  return std::nullopt;
}

std::optional<VersionBlock> ParseVersionBlock(std::span<const uint8_t> section) {
  if (section.size() < kVersionBlockHeaderSize) return std::nullopt;
  const uint8_t* const base = section.data();
  if (!std::equal(kVersionBlockMagic.begin(), kVersionBlockMagic.end(), base + kOffsetMagic)) return std::nullopt;
  if (Le16(base + kOffsetFormat) != kVersionBlockFormat) return std::nullopt;
  const uint32_t block_size = Le32(base + kOffsetBlockSize);
  if (block_size < kVersionBlockHeaderSize || block_size > kMaxVersionBlockSize || block_size > section.size()) {
    return std::nullopt;
  }
  if (std::any_of(section.begin() + block_size, section.end(), [](uint8_t byte) { return byte != 0; })) {
    return std::nullopt;
  }

  VersionBlock block;
  for (size_t i = 0; i < 4; ++i) {
    block.file_version[i] = Le16(base + kOffsetFileVersion + 2 * i);
    block.product_version[i] = Le16(base + kOffsetProductVersion + 2 * i);
  }
  block.language = Le16(base + kOffsetLanguage);
  block.code_page = Le16(base + kOffsetCodePage);

  // Takes `length` bytes at `at` followed by their 0x00 terminator; no 0x00
  // may come earlier.
  size_t at = kVersionBlockHeaderSize;
  auto take_text = [&](size_t length, std::string& out) {
    if (!Fits(at, length + 1, block_size)) return false;
    const uint8_t* text = base + at;
    if (text[length] != 0 || std::memchr(text, 0, length) != nullptr) return false;
    out.assign(reinterpret_cast<const char*>(text), length);
    at += length + 1;
    return true;
  };

  const uint16_t count = Le16(base + kOffsetStringCount);
  // Each text takes at least six bytes; a count that cannot fit is refused
  // before anything is reserved for it.
  if (count > (block_size - kVersionBlockHeaderSize) / 6) return std::nullopt;
  block.strings.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    if (!Fits(at, kVersionStringHeaderSize, block_size)) return std::nullopt;
    const uint16_t key_length = Le16(base + at);
    const uint16_t value_length = Le16(base + at + 2);
    at += kVersionStringHeaderSize;
    VersionString text;
    if (key_length == 0 || !take_text(key_length, text.key) || !take_text(value_length, text.value)) {
      return std::nullopt;
    }
    block.strings.push_back(std::move(text));
  }
  if (at != block_size) return std::nullopt;
  return block;
}

std::optional<VersionBlock> ReadVersionBlockFromImage(std::span<const uint8_t> image) {
  return ReadFromSource(MemorySource(image));
}

std::optional<VersionBlock> ReadVersionBlock(const std::filesystem::path& path) {
  const FileSource file(path);
  if (!file.ok()) return std::nullopt;
  return ReadFromSource(file);
}

}  // namespace platform::version
