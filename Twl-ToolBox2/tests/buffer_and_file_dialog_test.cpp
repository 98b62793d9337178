// The byte buffer and the file dialog through the library's exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Twl-ToolBox2/twl_tb2_lfs.h"
#include "platform/ui/common_dialogs.h"

namespace {

using platform::ui::FileFilter;
using platform::ui::ScopedResponder;
using platform::ui::ScriptedResponder;

// Built from pointer and size, so NUL bytes in the buffer are kept; a buffer without data gives an
// empty string.
std::string Bytes(Tb2Buffer* b) {
  const uint8_t* data = Twl_Tb2_GetBufferedData(b);
  return data ? std::string(reinterpret_cast<const char*>(data), Twl_Tb2_GetSizeOfBuffer(b)) : std::string();
}

TEST(ByteBuffer, AppendsInOrderAndEmptiesOnClear) {
  Tb2Buffer* b = Twl_Tb2_CreateBuffer();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Twl_Tb2_GetSizeOfBuffer(b), 0u);
  EXPECT_EQ(Twl_Tb2_GetBufferedData(b), nullptr);
  // Nothing added to nothing: no block, so false.
  EXPECT_FALSE(Twl_Tb2_AddDataToBuffer(b, "x", 0));

  // The second append must land behind the first: 3 + 2 bytes give a size of 5.
  EXPECT_TRUE(Twl_Tb2_AddDataToBuffer(b, "abc", 3));
  EXPECT_TRUE(Twl_Tb2_AddDataToBuffer(b, "de", 2));
  EXPECT_EQ(Twl_Tb2_GetSizeOfBuffer(b), 5u);
  EXPECT_EQ(Bytes(b), "abcde");
  // Adding nothing succeeds now that the buffer holds bytes, although the same request on the
  // empty buffer gave false.
  EXPECT_TRUE(Twl_Tb2_AddDataToBuffer(b, "zz", 0));
  EXPECT_EQ(Bytes(b), "abcde");
  // A null source with a count above zero is refused, and the bytes already held stay.
  EXPECT_FALSE(Twl_Tb2_AddDataToBuffer(b, nullptr, 2));
  EXPECT_EQ(Bytes(b), "abcde");

  Twl_Tb2_ClearBuffer(b);
  EXPECT_EQ(Twl_Tb2_GetBufferedData(b), nullptr);
  EXPECT_EQ(Twl_Tb2_GetSizeOfBuffer(b), 0u);
  // The cleared buffer takes data again under the same handle. The leading NUL shows that the
  // given count decides the length, not a terminator.
  EXPECT_TRUE(Twl_Tb2_AddDataToBuffer(b, "\0\1", 2));
  EXPECT_EQ(Bytes(b), std::string("\0\1", 2));
  Twl_Tb2_DestroyBuffer(b);

  // Each export accepts a null handle and answers as for an empty buffer, or does nothing.
  EXPECT_FALSE(Twl_Tb2_AddDataToBuffer(nullptr, "a", 1));
  EXPECT_EQ(Twl_Tb2_GetBufferedData(nullptr), nullptr);
  EXPECT_EQ(Twl_Tb2_GetSizeOfBuffer(nullptr), 0u);
  Twl_Tb2_ClearBuffer(nullptr);
  Twl_Tb2_DestroyBuffer(nullptr);
}

class FileDialog : public ::testing::Test {
 protected:
  // Declared before scoped_, which holds its address, so it is destroyed after it.
  ScriptedResponder responder_;
  ScopedResponder scoped_{&responder_};
};

// The system's filter list: pairs, each part NUL-terminated, a second NUL at the end.
constexpr char kFilter[] = "Print File(*.prn)\0*.prn\0All(*.*)\0*.*\0";

TEST_F(FileDialog, SaveFormReturnsANewPathAndAsksAsTheToolsNeed) {
  // The answer has to be queued before the call that opens the dialog.
  responder_.QueueFileAnswer("/tmp/out/new-ticket.prn");
  char path[260] = "/tmp/missing-folder/out.prn";
  // The last argument chooses the form: 1 asks for a file to save, 0 for one to open.
  EXPECT_NE(Twl_Tb2_LfsOpenFileName(nullptr, path, sizeof path, "SELECT PRINT FILE ...", kFilter, 1), 0);
  EXPECT_STREQ(path, "/tmp/out/new-ticket.prn");
  ASSERT_EQ(responder_.file_dialogs().size(), 1u);
  const platform::ui::FileDialogRequest asked = responder_.file_dialogs()[0];
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.title, "SELECT PRINT FILE ...");
  // The initial name goes to the dialog as it was, folder and all.
  EXPECT_EQ(asked.initial_path, "/tmp/missing-folder/out.prn");
  // Two pairs come out of kFilter. The literal's own NUL follows the written one and forms the
  // double NUL that ends the list.
  EXPECT_EQ(asked.filters, (std::vector<FileFilter>{{"Print File(*.prn)", "*.prn"}, {"All(*.*)", "*.*"}}));
  EXPECT_EQ(asked.filter_index, 0);
  EXPECT_FALSE(asked.file_must_exist);
  EXPECT_TRUE(asked.path_must_exist);
  // An existing file is accepted without a question, while its folder has to exist.
  EXPECT_FALSE(asked.overwrite_prompt);
}

TEST_F(FileDialog, OpenFormDemandsAnExistingFile) {
  responder_.QueueFileAnswer("/etc/hostname");
  char path[64] = "";
  EXPECT_NE(Twl_Tb2_LfsOpenFileName(nullptr, path, sizeof path, "OPEN", kFilter, 0), 0);
  EXPECT_STREQ(path, "/etc/hostname");
  EXPECT_TRUE(responder_.file_dialogs()[0].file_must_exist);
  EXPECT_FALSE(responder_.file_dialogs()[0].save);
}

TEST_F(FileDialog, CancelTooSmallABufferAndUnusableNamesGiveZero) {
  char path[16] = "keep.prn";
  responder_.QueueFileAnswer(std::nullopt);
  EXPECT_EQ(Twl_Tb2_LfsOpenFileName(nullptr, path, sizeof path, "T", kFilter, 0), 0);
  EXPECT_STREQ(path, "keep.prn");

  // This answer needs 31 characters and a NUL, twice the 16 bytes of `path`. The call gives 0 and
  // leaves the old text whole rather than cutting the new one.
  responder_.QueueFileAnswer("/a/path/longer/than/sixteen.prn");
  EXPECT_EQ(Twl_Tb2_LfsOpenFileName(nullptr, path, sizeof path, "T", kFilter, 1), 0);
  EXPECT_STREQ(path, "keep.prn");

  // Without a buffer or with size 0 there is no place for a result; no answer is queued for these
  // calls.
  EXPECT_EQ(Twl_Tb2_LfsOpenFileName(nullptr, nullptr, 260, "T", kFilter, 0), 0);
  EXPECT_EQ(Twl_Tb2_LfsOpenFileName(nullptr, path, 0, "T", kFilter, 0), 0);

  // A name no file can have: the dialog does not even open.
  std::string long_name(300, 'n');
  // The buffer has room for all 300 characters and the NUL, so its size is not the reason for the
  // refusal: Linux allows 255 bytes for one name.
  std::vector<char> buffer(long_name.begin(), long_name.end());
  buffer.push_back('\0');
  // The responder keeps the requests of the earlier calls, so the counts before and after are
  // compared.
  const size_t asked_before = responder_.file_dialogs().size();
  EXPECT_EQ(Twl_Tb2_LfsOpenFileName(nullptr, buffer.data(), static_cast<uint32_t>(buffer.size()), "T", kFilter, 1), 0);
  EXPECT_EQ(responder_.file_dialogs().size(), asked_before);
}

}  // namespace
