/*
 * Runs ReadRegularFile over a table of paths, from a plain file to a FIFO, a device and missing
 * names, and checks the content or the exact error and reason. A read that blocked would show as a
 * hanging test.
 */
#include "platform/core/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

// Whatever a user names is either read whole or refused at once: a FIFO
// without a writer and an endless device must neither block nor grow.
TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheBound) {
  testing::ScopedMachineRoot root;
  const fs::path regular = root.path() / "ten.bin";
  // The temporary stream is closed at the end of this statement, so the ten bytes are in the file
  // before it is read.
  std::ofstream(regular, std::ios::binary) << "0123456789";
  const fs::path fifo = root.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // The bound is inclusive: ten bytes pass with 10 and fail with 9. The other rows use 1 << 20,
  // far above any size involved, so that the refusal comes from the kind of file or its absence.
  const struct {
    const char* name;
    fs::path path;
    uint64_t max_bytes;
    uint32_t error;  // 0: read
    const char* reason;
  } cases[] = {
      {"a regular file", regular, 10, 0, ""},
      {"one byte over the bound", regular, 9, kErrorFileTooLarge, "the file is larger than 9 bytes"},
      {"a FIFO without a writer", fifo, 1 << 20, kErrorAccessDenied, "not a regular file"},
      {"an endless device", "/dev/zero", 1 << 20, kErrorAccessDenied, "not a regular file"},
      {"a folder", root.path(), 1 << 20, kErrorAccessDenied, "not a regular file"},
      {"a missing file", root.path() / "none.bin", 1 << 20, kErrorFileNotFound, "No such file or directory"},
      {"a missing folder", root.path() / "none" / "x.bin", 1 << 20, kErrorPathNotFound, "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each row, so an error left by an earlier one cannot satisfy the checks.
    FileReadFailure failure;
    const std::optional<std::vector<uint8_t>> bytes = ReadRegularFile(c.path, c.max_bytes, &failure);
    if (c.error == 0) {
      ASSERT_TRUE(bytes.has_value()) << failure.reason;
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "0123456789");
    } else {
      EXPECT_FALSE(bytes.has_value());
      EXPECT_EQ(failure.error, c.error);
      // The two missing-name rows share this text, so the number above is what tells file from
      // folder.
      EXPECT_EQ(failure.reason, c.reason);
    }
  }
}

}  // namespace
}  // namespace platform
