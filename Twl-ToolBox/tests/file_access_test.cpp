// Where a path text of a caller leads (Linux paths as they are, Windows-form
// paths into the machine root or the current folder), and a file load that
// runs out of memory.
#include "Twl-ToolBox/caller_path.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Twl-ToolBox/file_loading.h"
#include "Twl-ToolBox/memory_block.h"
#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

namespace fs = std::filesystem;

class MachineRootWithModule : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_.path() / "Windows" / "System32");
    std::ofstream(root_.path() / "Windows" / "System32" / "Twl_Tb_x64.dll") << "module";
  }
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(MachineRootWithModule, LeadsWhereTheCallerMeant) {
  struct Case {
    std::string text;
    std::optional<fs::path> file;  // nothing: refused
  };
  const fs::path system32 = root_.path() / "Windows" / "System32";
  const Case cases[] = {
      {"/tmp/some/module.so", fs::path("/tmp/some/module.so")},
      {"C:\\Windows\\System32\\Twl_Tb_x64.dll", system32 / "Twl_Tb_x64.dll"},
      {"c:\\WINDOWS\\system32\\twl_tb_x64.DLL", system32 / "Twl_Tb_x64.dll"},  // names as the disk has them
      {"\\Windows\\System32\\Twl_Tb_x64.dll", system32 / "Twl_Tb_x64.dll"},
      {"C:\\..\\..\\Windows\\System32\\Twl_Tb_x64.dll", system32 / "Twl_Tb_x64.dll"},  // never above the root
      {"D:\\Data\\x.TwlBin", std::nullopt},
      {"", std::nullopt},
      {std::string("/tmp/a\0b", 8), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> file = twl::tb::CallerPathToFile(c.text);
    EXPECT_EQ(file, c.file) << c.text;
  }
}

void* FailingAllocator(size_t, size_t) { return nullptr; }

TEST_F(MachineRootWithModule, LoadingReportsMemoryRunningOut) {
  twl::tb::SetBlockAllocatorForTesting(&FailingAllocator);
  platform::SetLastError(0);
  void* block = twl::tb::LoadFileIntoBlock(root_.path() / "Windows" / "System32" / "Twl_Tb_x64.dll");
  twl::tb::SetBlockAllocatorForTesting(nullptr);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorNotEnoughMemory);
}

}  // namespace
