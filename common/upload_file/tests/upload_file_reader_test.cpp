// The check and the block walk on crafted files: each rule of the check
// failing on its own, and block chains that lie about their lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_records.h"
#include "common/upload_file/upload_file_writer.h"

namespace twl::upload {
namespace {
using Bytes = std::vector<uint8_t>;

// Writes the low byte first, so 307 becomes 0x33 0x01. It overwrites bytes that must already
// exist, with no check of the bounds.
void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The length is not a member: BlockBytes takes it from the data, so a block starts out with a true
// one. A test that needs a false length writes over the four bytes at offset 2 afterwards.
struct RawBlock {
  uint16_t type;
  std::string name;
  Bytes data;
};

// One block as it lies in a block area: header, data, CRC-16.
Bytes BlockBytes(const RawBlock& block) {
  Bytes bytes(kBlockHeaderSize, 0);
  PutU16(bytes, 0, block.type);
  PutU32(bytes, 2, static_cast<uint32_t>(block.data.size()));
  // A name that fills the whole field of 21 bytes gets no terminator, and a longer one is cut.
  std::memcpy(&bytes[6], block.name.data(), std::min(block.name.size(), kBlockNameBytes));
  bytes.insert(bytes.end(), block.data.begin(), block.data.end());
  // The CRC covers the data alone, so a change to the block's header later on leaves it right.
  const uint16_t crc = Crc16X25(block.data);
  bytes.push_back(static_cast<uint8_t>(crc));
  bytes.push_back(static_cast<uint8_t>(crc >> 8));
  return bytes;
}

// Sets the trailer to the CRC-32 of everything before it.
void Seal(Bytes& file) { PutU32(file, file.size() - 4, Crc32(std::span(file).first(file.size() - 4))); }

// A file around `area` with a consistent header and trailer.
Bytes FileAround(const Bytes& area, uint16_t mask = 0) {
  Bytes file(kUploadHeaderSize, 0);
  PutU16(file, 0, kUploadHeaderSize);
  PutU16(file, 2, kUploadRevision);
  PutU16(file, 4, mask);
  PutU32(file, 6, static_cast<uint32_t>(area.size()));
  PutU32(file, 10, 20240229);
  PutU32(file, 14, 120005);
  const char text[] = "PRINTER    \tQUARNHOLT TREVALO\n";
  std::memcpy(&file[18], text, sizeof text - 1);
  file.insert(file.end(), area.begin(), area.end());
  // Seal writes over the last four bytes, so the room for the trailer must be added first, or the
  // end of the block area would be lost.
  file.resize(file.size() + 4);
  Seal(file);
  return file;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The area has 334 + 35 = 369 bytes: 300 and 1 bytes of data, with 34 bytes around each. Mask
// 0x0005 is bit 0 for the firmware and bit 2 for the logo.
TEST(UploadFileCheck, ValidFileTellsItsHeaderAndBlockArea) {
  const Bytes area = Join({BlockBytes({kContentFirmware, "FW", Bytes(300, 0xA5)}), BlockBytes({kContentLogo, "L", {1}})});
  const Bytes file = FileAround(area, 0x0005);
  const UploadFileCheckResult check = CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  const UploadFileInfo& info = *check.info;
  EXPECT_EQ(info.content_mask, 0x0005);
  EXPECT_EQ(info.size, area.size());
  EXPECT_EQ(info.build_date, 20240229u);
  EXPECT_EQ(info.build_time, 120005u);
  EXPECT_EQ(info.information_text, "PRINTER    \tQUARNHOLT TREVALO\n");
  // The header and the block area are views into the file's own bytes and not copies, so the file
  // must outlive the result.
  EXPECT_EQ(info.header.data(), file.data());
  EXPECT_EQ(info.header.size(), 307u);
  EXPECT_EQ(info.block_area.data(), file.data() + 307);
  EXPECT_TRUE(std::ranges::equal(info.block_area, area));
  EXPECT_EQ(info.checksum, Crc32(std::span(file).first(file.size() - 4)));
}

// The good file has 385 bytes: 307 of header, 74 of block and 4 of trailer. Each case edits a
// fresh copy. The cases about revision, header size, length and block CRC seal it again, so that a
// wrong trailer cannot be what fails them.
TEST(UploadFileCheck, EachRuleFailsOnItsOwn) {
  const Bytes good = FileAround(BlockBytes({kContentImages, "I", Bytes(40, 3)}));
  // 310 bytes is one less than the smallest file, 307 + 4. Offset 340 lies in the block's data and
  // offset 100 in the information text. Offset size - 6 is the low byte of the block's CRC-16,
  // which the check does not compare. That valid case also has mask 0 around an images block: the
  // check does not hold the mask against the blocks either.
  const struct {
    const char* what;
    std::function<void(Bytes&)> craft;
    UploadFileCheck expected;
  } cases[] = {
      {"empty", [](Bytes& f) { f.clear(); }, UploadFileCheck::kTooShort},
      {"310 bytes", [](Bytes& f) { f.resize(310); }, UploadFileCheck::kTooShort},
      {"revision 2, header size also wrong: revision decides",
       [](Bytes& f) {
         PutU16(f, 2, 2);
         PutU16(f, 0, 306);
         Seal(f);
       },
       UploadFileCheck::kWrongRevision},
      {"revision 0", [](Bytes& f) {
         PutU16(f, 2, 0);
         Seal(f);
       }, UploadFileCheck::kWrongRevision},
      {"header size 306", [](Bytes& f) {
         PutU16(f, 0, 306);
         Seal(f);
       }, UploadFileCheck::kWrongHeaderSize},
      {"one byte longer than size + 311",
       [](Bytes& f) {
         // Put in before the trailer, this makes 386 bytes, while the size field still asks for 74
         // + 311 = 385.
         f.insert(f.end() - 4, 0);
         Seal(f);
       },
       UploadFileCheck::kWrongLength},
      {"one byte shorter than size + 311",
       [](Bytes& f) {
         f.erase(f.end() - 5);
         Seal(f);
       },
       UploadFileCheck::kWrongLength},
      {"size field near 2^32", [](Bytes& f) {
         PutU32(f, 6, 0xFFFFFFFFu);
         Seal(f);
       }, UploadFileCheck::kWrongLength},
      {"a data byte changed", [](Bytes& f) { f[340] ^= 0x01; }, UploadFileCheck::kWrongChecksum},
      {"a header byte changed", [](Bytes& f) { f[100] ^= 0x80; }, UploadFileCheck::kWrongChecksum},
      {"the trailer changed", [](Bytes& f) { f.back() ^= 0x10; }, UploadFileCheck::kWrongChecksum},
      {"a block CRC-16 wrong, trailer right",
       [](Bytes& f) {
         f[f.size() - 6] ^= 0xFF;
         Seal(f);
       },
       UploadFileCheck::kValid},
  };
  for (const auto& c : cases) {
    Bytes file = good;
    c.craft(file);
    const UploadFileCheckResult check = CheckUploadFile(file);
    EXPECT_EQ(check.check, c.expected) << c.what;
    EXPECT_EQ(check.info.has_value(), c.expected == UploadFileCheck::kValid) << c.what;
  }
}

TEST(UploadFileCheck, FileWithoutBlocksIsValidAndWalksToNothing) {
  const Bytes file = FileAround({});
  ASSERT_EQ(file.size(), 311u);
  const UploadFileCheckResult check = CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_TRUE(check.info->block_area.empty());
  const BlockWalk walk = WalkUploadBlocks(check.info->block_area);
  EXPECT_TRUE(walk.complete());
  EXPECT_TRUE(walk.blocks.empty());
  // An empty area is a complete chain with mask 0, which is not the same as the empty optional of
  // a broken chain.
  EXPECT_EQ(BlockChainContentMask(check.info->block_area), 0u);
}

TEST(UploadFileCheck, InformationTextWithoutTerminatorEndsWithItsField) {
  Bytes file = FileAround({});
  // The field is bytes 18 to 274, 257 in all; filled to its end, it holds no NUL at which a reader
  // could stop.
  std::memset(&file[18], 'T', kInformationTextBytes);
  std::memset(&file[275], 'R', 32);  // the reserved bytes behind it must not be read as text
  Seal(file);
  const UploadFileCheckResult check = CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.info->information_text, std::string(kInformationTextBytes, 'T'));
}

TEST(UploadBlockWalk, VisitsEveryBlockInOrder) {
  const Bytes area = Join({BlockBytes({kContentFont1, "PRIMARY-FONT-NAME-20", Bytes(1000, 0x11)}),
                           BlockBytes({kContentFont2, "", {}}),
                           BlockBytes({38, "type 38", {9, 9}})});
  const BlockWalk walk = WalkUploadBlocks(area);
  ASSERT_TRUE(walk.complete());
  ASSERT_EQ(walk.blocks.size(), 3u);
  EXPECT_EQ(walk.blocks[0].offset, 0u);
  EXPECT_EQ(walk.blocks[0].type, kContentFont1);
  EXPECT_EQ(walk.blocks[0].name, "PRIMARY-FONT-NAME-20");
  EXPECT_EQ(walk.blocks[0].data.size(), 1000u);
  // 1000 + 34 = 1034. The empty second block still takes 34 bytes, which puts the third at 1068.
  EXPECT_EQ(walk.blocks[1].offset, 1034u);
  EXPECT_TRUE(walk.blocks[1].data.empty());
  EXPECT_EQ(walk.blocks[2].offset, 1068u);
  EXPECT_EQ(walk.blocks[2].name, "type 38");
  for (const UploadBlock& block : walk.blocks) EXPECT_TRUE(block.checksum_matches());
  // Type 38 counts as bit 38 modulo 32.
  EXPECT_EQ(walk.content_mask, (1u << kContentFont1) | (1u << kContentFont2) | (1u << 6));
  EXPECT_EQ(BlockChainContentMask(area), walk.content_mask);
}

TEST(UploadBlockWalk, BlockNameWithoutTerminatorEndsWithItsField) {
  Bytes area = BlockBytes({kContentLogo, "", {1, 2}});
  // The name field is bytes 6 to 26. A reader that looked for a NUL beyond it would take the X
  // bytes from 27 on into the name.
  std::memset(&area[6], 'N', kBlockNameBytes);
  std::memset(&area[27], 'X', 5);
  const BlockWalk walk = WalkUploadBlocks(area);
  ASSERT_EQ(walk.blocks.size(), 1u);
  EXPECT_EQ(walk.blocks[0].name, std::string(kBlockNameBytes, 'N'));
}

TEST(UploadBlockWalk, ABlockCrcThatDoesNotMatchIsReportedNotRefused) {
  Bytes area = BlockBytes({kContentData, "D", {1, 2, 3}});
  // This is the high byte of the block's CRC. The walk goes by the lengths and leaves the
  // comparison to checksum_matches.
  area.back() ^= 0x40;
  const BlockWalk walk = WalkUploadBlocks(area);
  ASSERT_TRUE(walk.complete());
  EXPECT_FALSE(walk.blocks[0].checksum_matches());
}

TEST(UploadBlockWalk, LengthsFromTheFileAreNotTrusted) {
  const Bytes first = BlockBytes({kContentImages, "I", Bytes(10, 1)});  // 44 bytes
  // Changes the second block's length, at 44 + 2 = 46, in an area of 44 + 54 = 98 bytes. With 21
  // the block would end at 44 + 34 + 21 = 99, one past the area. With 19 it ends at 97 and leaves
  // one byte, too few for a header.
  auto with_length = [&](uint32_t length) {
    Bytes area = Join({first, BlockBytes({kContentLogo, "L", Bytes(20, 2)})});
    PutU32(area, first.size() + 2, length);
    return area;
  };
  // The offset is the start of the block that failed. 32 zero bytes are a whole header, but even
  // an empty block needs 34, so the block fails and not the header. In 32 bits, 44 + 34 plus
  // 0xFFFFFFDE would be 44 again, plus 0xFFFFFFFF it would be 77, and plus 0xFFFFFFB0 it would be
  // 0xFFFFFFFE.
  const struct {
    const char* what;
    Bytes area;
    BlockWalkFailure failure;
    size_t offset;
    size_t blocks_before;
  } cases[] = {
      {"a few bytes after the last block", Join({first, Bytes(10, 0)}), BlockWalkFailure::kHeaderPastEnd, 44, 1},
      {"a single byte", Bytes(1, 0), BlockWalkFailure::kHeaderPastEnd, 0, 0},
      {"a header alone, its CRC missing", Bytes(32, 0), BlockWalkFailure::kBlockPastEnd, 0, 0},
      {"data one byte longer than there is", with_length(21), BlockWalkFailure::kBlockPastEnd, 44, 1},
      {"data one byte shorter: the rest is no block", with_length(19), BlockWalkFailure::kHeaderPastEnd, 97, 2},
      // A 32-bit sum of offset, length and 34 would come back to the block
      // itself or before it, and walk forever or outside the file.
      {"a length that wraps to the same block", with_length(0xFFFFFFDEu), BlockWalkFailure::kBlockPastEnd, 44, 1},
      {"a length that wraps behind the block", with_length(0xFFFFFFFFu), BlockWalkFailure::kBlockPastEnd, 44, 1},
      {"a length that wraps before the block", with_length(0xFFFFFFB0u), BlockWalkFailure::kBlockPastEnd, 44, 1},
  };
  for (const auto& c : cases) {
    const BlockWalk walk = WalkUploadBlocks(c.area);
    EXPECT_EQ(walk.failure, c.failure) << c.what;
    EXPECT_EQ(walk.failure_offset, c.offset) << c.what;
    EXPECT_EQ(walk.blocks.size(), c.blocks_before) << c.what;
    EXPECT_FALSE(BlockChainContentMask(c.area).has_value()) << c.what;
  }
}

TEST(UploadBlockWalk, AFileThatPassesTheCheckCanStillHaveABrokenChain) {
  Bytes area = BlockBytes({kContentFirmware, "F", Bytes(100, 7)});
  // The block claims 1000 bytes of data but has 100. The trailer is computed after this change, so
  // the file check passes and only the walk finds the false length; code that reads blocks cannot
  // rely on the check alone.
  PutU32(area, 2, 1000);
  const Bytes file = FileAround(area);
  const UploadFileCheckResult check = CheckUploadFile(file);
  ASSERT_TRUE(check.valid());
  EXPECT_FALSE(BlockChainContentMask(check.info->block_area).has_value());
}

// Bit n stands for type n, so 0x0840 is types 6 and 11. Bits 12 to 15 have no names: beside named
// bits they are passed over, as in 0xF003, and alone they give UNDEFINED, as an empty mask does.
TEST(UploadContentNames, MaskShowsTheNamedBitsInOrder) {
  const struct {
    uint16_t mask;
    const char* names;
  } cases[] = {
      {0x0000, "UNDEFINED"},
      {0x1000, "UNDEFINED"},
      {0xF000, "UNDEFINED"},
      {0x0001, "FIRMWARE"},
      {0x0840, "IMAGES, TICKET-VALIDATION"},
      {0xF003, "FIRMWARE, FONT-#1"},
      {0x0FFF,
       "FIRMWARE, FONT-#1, LOGO, FONT-#2, DATA, WIDE-FONT, IMAGES, STANDARD-FONT, CUSTOMER-FONT, FACTORY-FONT, "
       "CODE-PAGES, TICKET-VALIDATION"},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentNames(c.mask), c.names) << std::hex << c.mask;
  EXPECT_EQ(ContentTypeName(kContentWideFont), "WIDE-FONT");
  // A single type without a name gives an empty text, not UNDEFINED.
  EXPECT_EQ(ContentTypeName(12), "");
}

}  // namespace
}  // namespace twl::upload
