// Loading whole files: the exact bytes and size, and every file that must give
// nothing (without hanging on one that is not a regular file).
#include "Twl-ToolBox/twl_tb_ld.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;

class FileLoading : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = root_.path() / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(FileLoading, HoldsTheFileBytesExactly) {
  // Bytes a text-mode read would change or stop at: CR LF, NUL, ^Z, 0xFF.
  std::string bytes("TWLBIN\r\n\0\x1A\xFF\r", 12);
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
  const fs::path path = Write("Data/upload.TwlBin", bytes);

  void* block = Twl_Tb_Ld_LoadDataFromFile(path.c_str());
  ASSERT_NE(block, nullptr);
  uint32_t size = 0;
  const void* data = Twl_Tb_Ld_GetLoadedData(block, &size);
  EXPECT_EQ(data, block);
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(std::memcmp(data, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(Twl_Tb_Ld_GetLoadedData(block, nullptr), block);  // the size is optional
  Twl_Tb_Ld_DestroyLoadedData(block);
}

TEST_F(FileLoading, ReadsAWindowsPathInTheMachineRoot) {
  Write("Data/Font.TwlBin", "abc");
  void* block = Twl_Tb_Ld_LoadDataFromFile("C:\\DATA\\font.twlbin");
  ASSERT_NE(block, nullptr);
  uint32_t size = 0;
  Twl_Tb_Ld_GetLoadedData(block, &size);
  EXPECT_EQ(size, 3u);
  Twl_Tb_Ld_DestroyLoadedData(block);
}

TEST_F(FileLoading, GivesNothingForFilesItCannotLoad) {
  const fs::path empty = Write("empty.TwlBin", "");
  const fs::path fifo = root_.path() / "fifo.TwlBin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it to read would wait for a writer
  struct Case {
    std::string path;
    uint32_t error;
  };
  const Case cases[] = {
      {empty.string(), platform::kErrorInvalidData},
      {(root_.path() / "missing.TwlBin").string(), platform::kErrorFileNotFound},
      {root_.path().string(), platform::kErrorAccessDenied},
      {fifo.string(), platform::kErrorAccessDenied},
      {"D:\\elsewhere.TwlBin", platform::kErrorPathNotFound},
  };
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Tb_Ld_LoadDataFromFile(c.path.c_str()), nullptr) << c.path;
    EXPECT_EQ(platform::GetLastError(), c.error) << c.path;
  }
  EXPECT_EQ(Twl_Tb_Ld_LoadDataFromFile(nullptr), nullptr);
}

TEST_F(FileLoading, ANullBlockHasNoBytes) {
  uint32_t size = 99;
  EXPECT_EQ(Twl_Tb_Ld_GetLoadedData(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
  Twl_Tb_Ld_DestroyLoadedData(nullptr);
}

}  // namespace
