/*
 * Checks the version reader against real ELF files: a module built with a block, the running test
 * program itself, a stripped copy, paths that hold no block, and copies damaged byte by byte. The
 * damage tests share one fixture, which loads the module's bytes into memory and finds the block's
 * section while the headers are still intact. A test then patches or cuts those bytes and reads
 * them back, both through a temporary file and directly from memory. Work out offsets before
 * patching, because the accessors look at the bytes as they currently are.
 */
#include "platform/version/version_reader.h"

#include <elf.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

namespace platform::version {
namespace {

static_assert(std::endian::native == std::endian::little, "the damage below writes host-order ELF fields");

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector and no error, so callers notice through a
// later check such as the size assertion in SetUp.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Owns a fresh directory and deletes it with everything in it. Copying is disabled because the
// first copy to be destroyed would remove the directory under the other.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "twl-version-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The stream closes when this returns, so the bytes have left its buffer before the caller opens
  // the file.
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(ReadVersionBlock, ReadsEveryFieldOfAModuleBuiltWithABlock) {
  const std::optional<VersionBlock> block = ReadVersionBlock(TWL_VERSION_TEST_MODULE);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->file_version, (FourPartVersion{8, 10, 45, 2}));
  // 65535 is the largest value a 16-bit part can hold.
  EXPECT_EQ(block->product_version, (FourPartVersion{8, 10, 0, 65535}));
  EXPECT_EQ(block->language, kVersionLanguageNeutral);
  EXPECT_EQ(block->code_page, kVersionCodePage1252);

  // Every text in stored order, in code page 1252.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FileVersion", "8.10.45.2"},
      {"ProductVersion", "R8-V10.45b-BETA / 2019JAN15"},  // made from the file version and the date
      {"ProductName", "Test product; \"quoted\" \\ back"},
      {"FileDescription", "Module read back by the version tests"},
      {"ModuleName", "Twl-VersionTestModule"},
      {"ModuleDate", "2019JAN15"},
      {"CompanyName", "Test Company"},
      {"LegalCopyright", "\xA9 2018 Test Company \x96 all rights reserved"},
      {"ModuleAuthor", "\xC5se \xD8rsted"},
      {"ModuleCopyright", "Test Company \x80"},
      {"Comments", ""},
      {"InternalName", "vtm"},
  };
  // Comparing whole lists also catches an extra, repeated or misplaced text, which lookups by key
  // would miss.
  std::vector<std::pair<std::string, std::string>> actual;
  for (const VersionString& text : block->strings) actual.emplace_back(text.key, text.value);
  EXPECT_EQ(actual, expected);

  EXPECT_EQ(block->FindString("ModuleAuthor"), "\xC5se \xD8rsted");
  EXPECT_EQ(block->FindString("Comments"), "");
  EXPECT_EQ(block->FindString("OriginalFilename"), std::nullopt);

  // Read from the file, not by loading it: the module's constructor never ran.
  EXPECT_EQ(std::getenv("TWL_VERSION_TEST_MODULE_LOADED"), nullptr);
}

TEST(ReadVersionBlock, ProgramsCarryTheDefaultBlock) {
  const std::optional<VersionBlock> block = ReadVersionBlock("/proc/self/exe");
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->file_version, (FourPartVersion{8, 2, 4, 0}));
  EXPECT_EQ(block->product_version, (FourPartVersion{8, 2, 4, 0}));
  EXPECT_EQ(block->FindString("FileVersion"), "8.2.4.0");
  EXPECT_EQ(block->FindString("ProductVersion"), "R8-V2.04-FINAL / 2018JUL02");
  EXPECT_EQ(block->FindString("ModuleDate"), "2018JUL02");
  EXPECT_EQ(block->FindString("ModuleName"), "platform_version_tests");
  EXPECT_EQ(block->FindString("FileDescription"), "platform_version_tests");
  EXPECT_EQ(block->FindString("ProductName"), "Twl-DriverPackage");
  EXPECT_EQ(block->FindString("ModuleAuthor"), std::nullopt);
  EXPECT_EQ(block->FindString("CompanyName"), std::nullopt);
}

// Packaging strips the modules; the block is part of the loaded image and must
// survive that.
TEST(ReadVersionBlock, StrippedModuleKeepsItsBlock) {
  if (std::system("strip --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strip on this machine";
  TempDir dir;
  // strip rewrites its argument in place, so it gets a copy; the other tests read the same module.
  const fs::path copy = dir.Write("stripped.so", ReadFile(TWL_VERSION_TEST_MODULE));
  const std::string command = "strip --strip-all '" + copy.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::optional<VersionBlock> block = ReadVersionBlock(copy);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->FindString("ModuleName"), "Twl-VersionTestModule");
}

TEST(ReadVersionBlock, FilesThatAreNoModuleWithABlockGiveNone) {
  TempDir dir;
  const fs::path text = dir.Write("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
  const fs::path empty = dir.Write("empty.dll", {});
  // These fail at different points: a missing path, a directory, a device, and regular files with
  // unsuitable content. The six bytes of notes.txt, for example, cannot even fill the 64-byte ELF
  // header.
  const fs::path cases[] = {TWL_VERSION_PLAIN_MODULE, text, empty, dir.path() / "missing.dll", dir.path(),
                            "/dev/null", ""};
  for (const fs::path& path : cases) EXPECT_EQ(ReadVersionBlock(path), std::nullopt) << path;
}

TEST(ReadVersionBlock, NeverWaitsOnAPipe) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe.dll";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A plain blocking open of a pipe for reading waits for a writer, so the read runs on its own
  // thread. The future of std::async also waits for its task when destroyed, so merely leaving the
  // test would not get past a stuck reader.
  auto read = std::async(std::launch::async, [&] { return ReadVersionBlock(fifo); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Give the stuck reader a writer so the test can end, then fail.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // With O_NONBLOCK the open fails if nobody is reading, instead of blocking this thread too.
    // Closing the writer then gives a waiting reader its end of file.
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "reading a named pipe blocked";
  }
  EXPECT_EQ(read.get(), std::nullopt);
}

// The test module's bytes, with accessors to damage its ELF structures.
class DamagedModule : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = ReadFile(TWL_VERSION_TEST_MODULE);
    ASSERT_GE(image_.size(), sizeof(Elf64_Ehdr));
    version_index_ = FindSection(kVersionSectionName);
    ASSERT_NE(version_index_, 0u);
  }

  // Copies the bytes out because an offset into the vector need not be aligned for T. The whole of
  // T must lie inside image_.
  template <typename T>
  T Get(uint64_t offset) const {
    T value;
    std::memcpy(&value, image_.data() + offset, sizeof value);
    return value;
  }
  // The type decides how many bytes change, so callers name it. A bare 0 would be a four-byte int,
  // and writing it to e_shnum would also overwrite e_shstrndx right behind it.
  template <typename T>
  void Put(uint64_t offset, T value) {
    std::memcpy(image_.data() + offset, &value, sizeof value);
  }

  Elf64_Ehdr Header() const { return Get<Elf64_Ehdr>(0); }
  uint64_t SectionAt(size_t index) const { return Header().e_shoff + index * sizeof(Elf64_Shdr); }
  Elf64_Shdr Section(size_t index) const { return Get<Elf64_Shdr>(SectionAt(index)); }
  Elf64_Shdr Version() const { return Section(version_index_); }

  // Each section's sh_name is an offset into the section name table. Entry 0 is the reserved null
  // section, so the search starts at 1 and 0 can mean not found.
  size_t FindSection(const char* name) const {
    const Elf64_Ehdr header = Header();
    const Elf64_Shdr names = Section(header.e_shstrndx);
    for (size_t i = 1; i < header.e_shnum; ++i) {
      if (std::strcmp(reinterpret_cast<const char*>(image_.data() + names.sh_offset + Section(i).sh_name), name) == 0) {
        return i;
      }
    }
    return 0;
  }

  // Reads the image both from a file and from memory; both must agree.
  std::optional<VersionBlock> Read() const {
    TempDir dir;
    std::optional<VersionBlock> from_file = ReadVersionBlock(dir.Write("module.dll", image_));
    // Only the presence of a block is compared here; the contents returned are those read from the
    // file.
    EXPECT_EQ(from_file.has_value(), ReadVersionBlockFromImage(image_).has_value());
    return from_file;
  }

  std::vector<uint8_t> image_;
  size_t version_index_ = 0;
};

// The baseline for the tests below: it shows that a missing block there comes from the damage, not
// from the copying.
TEST_F(DamagedModule, UndamagedCopyReads) { EXPECT_TRUE(Read().has_value()); }

TEST_F(DamagedModule, TruncatedFilesGiveNone) {
  // Taken from the intact image before the loop shortens it. A cut at 64 bytes leaves a complete
  // ELF header whose section table is gone.
  const uint64_t cuts[] = {0,
                           4,
                           sizeof(Elf64_Ehdr) - 1,
                           sizeof(Elf64_Ehdr),
                           Version().sh_offset + 8,                        // inside the block
                           Version().sh_offset + Version().sh_size - 1,    // last byte of the block
                           Header().e_shoff + 10,                          // inside the section table
                           image_.size() - 1};                             // the last section header
  const std::vector<uint8_t> whole = image_;
  for (uint64_t cut : cuts) {
    ASSERT_LT(cut, whole.size());
    image_.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(Read(), std::nullopt) << "cut at " << cut;
  }
}

TEST_F(DamagedModule, DamagedHeadersAndSectionTablesGiveNone) {
  const uint64_t shoff = Header().e_shoff;
  const uint64_t version = SectionAt(version_index_);
  const uint64_t names = SectionAt(Header().e_shstrndx);
  const uint64_t file_size = image_.size();
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // The wrapping values target end checks that add without care: offset 2^64 - 9 plus one 64-byte
  // section header comes to 55, which looks like it is inside the file. The shrunk section loses 5
  // bytes because padding takes at most 3, so the cut always reaches the block.
  const Case cases[] = {
      {"ELF magic", [&] { Put<uint8_t>(1, 'X'); }},
      {"32-bit class", [&] { Put<uint8_t>(EI_CLASS, ELFCLASS32); }},
      {"big-endian data", [&] { Put<uint8_t>(EI_DATA, ELFDATA2MSB); }},
      {"unknown ELF version", [&] { Put<uint8_t>(EI_VERSION, 2); }},
      {"no section table", [&] { Put<uint64_t>(offsetof(Elf64_Ehdr, e_shoff), 0); }},
      {"section table past the end", [&] { Put<uint64_t>(offsetof(Elf64_Ehdr, e_shoff), file_size); }},
      {"section table offset that wraps", [&] { Put<uint64_t>(offsetof(Elf64_Ehdr, e_shoff), ~uint64_t{0} - 8); }},
      {"section entry size", [&] { Put<uint16_t>(offsetof(Elf64_Ehdr, e_shentsize), 40); }},
      {"section count running past the end", [&] { Put<uint16_t>(offsetof(Elf64_Ehdr, e_shnum), 0xFF00); }},
      {"names index out of range", [&] { Put<uint16_t>(offsetof(Elf64_Ehdr, e_shstrndx), Header().e_shnum); }},
      {"names index 0", [&] { Put<uint16_t>(offsetof(Elf64_Ehdr, e_shstrndx), 0); }},
      {"names section not a string table",
       [&] { Put<uint32_t>(names + offsetof(Elf64_Shdr, sh_type), SHT_PROGBITS); }},
      {"names section past the end", [&] { Put<uint64_t>(names + offsetof(Elf64_Shdr, sh_offset), file_size); }},
      {"names section size that wraps",
       [&] { Put<uint64_t>(names + offsetof(Elf64_Shdr, sh_size), ~uint64_t{0}); }},
      {"block section past the end", [&] { Put<uint64_t>(version + offsetof(Elf64_Shdr, sh_offset), file_size - 4); }},
      {"block section size that wraps",
       [&] { Put<uint64_t>(version + offsetof(Elf64_Shdr, sh_size), ~uint64_t{0} - 16); }},
      {"block section without file bytes", [&] { Put<uint32_t>(version + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS); }},
      {"block section shrunk", [&] { Put<uint64_t>(version + offsetof(Elf64_Shdr, sh_size), Version().sh_size - 5); }},
      {"block section name cut by the end of the names",
       [&] {
         // Leaves three bytes of the name table, fewer than the section name needs, so a
         // comparison has to stop at the table's end.
         Put<uint32_t>(version + offsetof(Elf64_Shdr, sh_name), static_cast<uint32_t>(Section(Header().e_shstrndx).sh_size - 3));
       }},
      {"two block sections",
       [&] {
         // Picks any real section other than the block's own; giving it the same name offset makes
         // the block ambiguous.
         const size_t other = version_index_ == 1 ? 2 : 1;
         Put<uint32_t>(SectionAt(other) + offsetof(Elf64_Shdr, sh_name), Version().sh_name);
       }},
      {"block magic", [&] { Put<uint8_t>(Version().sh_offset, 'X'); }},
      {"block size", [&] { Put<uint32_t>(Version().sh_offset + kOffsetBlockSize, 0x7FFFFFFF); }},
      {"extended count of zero", [&] {
         // A zero e_shnum moves the count to sh_size of the first section header, which is zero
         // here as well.
         Put<uint16_t>(offsetof(Elf64_Ehdr, e_shnum), 0);
         Put<uint64_t>(shoff + offsetof(Elf64_Shdr, sh_size), 0);
       }},
      {"extended count past the end", [&] {
         // The count becomes 2^63 - 1. Times 64 bytes it wraps to 2^64 - 64, and adding e_shoff
         // wraps again to e_shoff - 64, a plausible position within the file.
         Put<uint16_t>(offsetof(Elf64_Ehdr, e_shnum), 0);
         Put<uint64_t>(shoff + offsetof(Elf64_Shdr, sh_size), ~uint64_t{0} / 2);
       }},
  };
  const std::vector<uint8_t> whole = image_;
  for (const Case& c : cases) {
    // Restoring first keeps damage from adding up, and lets the Header and Version calls inside
    // the lambdas see intact values.
    image_ = whole;
    c.damage();
    EXPECT_EQ(Read(), std::nullopt) << c.what;
  }
}

// Files with more than 0xFF00 sections keep the count and the names index in
// the first section header; a module written that way still reads.
TEST_F(DamagedModule, ExtendedSectionNumberingReads) {
  // A copy taken first, since the real count and names index are still needed after their header
  // fields are overwritten.
  const Elf64_Ehdr header = Header();
  Put<uint16_t>(offsetof(Elf64_Ehdr, e_shnum), 0);
  Put<uint64_t>(header.e_shoff + offsetof(Elf64_Shdr, sh_size), header.e_shnum);
  Put<uint16_t>(offsetof(Elf64_Ehdr, e_shstrndx), SHN_XINDEX);
  Put<uint32_t>(header.e_shoff + offsetof(Elf64_Shdr, sh_link), header.e_shstrndx);
  const std::optional<VersionBlock> block = Read();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->FindString("ModuleName"), "Twl-VersionTestModule");
}

}  // namespace
}  // namespace platform::version
