// The package's data exchange against the simulated printer in the same
// process: a 512 KB upload file in every packet mode of both callers, checked
// by what the printer kept; every status code a printer can send, and the
// text the package shows for it; interruptions; the firmware patch seen in
// the information answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/answers/inquiry_commands.h"
#include "toolkit/answers/record_decoders.h"
#include "common/checksum.h"
#include "common/data_exchange/data_exchange.h"
#include "common/data_exchange/data_exchange_status.h"
#include "common/data_exchange/firmware_patch.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/core/tick.h"
#include "sim/control.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"
#include "sim/testing/quiet_printer.h"

namespace twl::dx {
namespace {
using Bytes = std::vector<uint8_t>;

constexpr size_t k512K = 512 * 1024;

using sim::testing::DiscardTickets;
using sim::testing::NoTransport;

Bytes Pseudorandom(size_t n, uint32_t seed) {
  Bytes data(n);
  for (uint8_t& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}

// An upload file of `file_size` bytes as a builder writes it.
Bytes UploadFile(size_t file_size, uint16_t type, uint32_t seed = 1) {
  const Bytes data = Pseudorandom(file_size - 345, seed);
  Bytes file;
  EXPECT_EQ(upload::BuildUploadFile({type, upload::kContentsRegisteredImages, "Twl-ImageTool", data}, "Images",
                                    {2024, 5, 6, 7, 8, 9}, file),
            upload::UploadFileError::kNone);
  return file;
}

class SimulatedUpload : public ::testing::Test {
 protected:
  SimulatedUpload() { hooks_.pause = [this](uint32_t ms) { pauses_.push_back(ms); }; }

  // The upload tool's way: check the file, take the mask from its block
  // chain, exchange its block area.
  DataExchangeResult Upload(const Bytes& file, const DataExchangeSettings& settings) {
    const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
    EXPECT_TRUE(check.valid());
    if (!check.valid()) return {DataExchangeFailure::kCancelled};
    const std::optional<uint32_t> mask = upload::BlockChainContentMask(check.info->block_area);
    EXPECT_TRUE(mask.has_value());
    return UploadDataExchange(channel_, static_cast<uint16_t>(mask.value_or(0)), check.info->block_area, settings,
                              hooks_);
  }

  std::string Control(std::string_view line) { return sim::ExecuteControlLine(line, printer_, transport_); }

  platform::FakeTickCounter clock_{1000};
  DiscardTickets tickets_;
  NoTransport transport_;
  sim::PrinterKind kind_;
  sim::Printer printer_{kind_, sim::FactoryState(kind_), tickets_, [](const sim::PrinterState&) { return true; }};
  sim::InProcessChannel channel_{printer_};
  std::vector<uint32_t> pauses_;
  DataExchangeHooks hooks_;
};

TEST_F(SimulatedUpload, A512KFileArrivesWholeInEveryPacketMode) {
  const struct {
    const char* caller;
    DataExchangeSettings settings;
    size_t pauses;
  } cases[] = {
      {"upload tool", UploadToolExchangeSettings(false), 0},
      // 523977 bytes of block area make 2055 packets, each followed by a pause.
      {"upload tool, handshake-free", UploadToolExchangeSettings(true), 2055},
      {"service tool", ServiceToolExchangeSettings(false), 2},
      {"service tool, secure", ServiceToolExchangeSettings(true), 2 + 2055},
  };
  uint32_t seed = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    pauses_.clear();
    const Bytes file = UploadFile(k512K, upload::kContentFirmware, ++seed);
    ASSERT_EQ(file.size(), k512K);
    const DataExchangeResult result = Upload(file, c.settings);
    ASSERT_TRUE(result.ok()) << static_cast<int>(result.failure) << " status " << int{result.status};
    EXPECT_EQ(result.data_bytes_sent, k512K - 311);
    EXPECT_EQ(pauses_.size(), c.pauses);
    // What the printer kept is the block's data, checked by its own CRC.
    const upload::BlockWalk walk = upload::WalkUploadBlocks(std::span(file).subspan(307, k512K - 311));
    ASSERT_EQ(walk.blocks.size(), 1u);
    const sim::UploadedBlock& kept = printer_.state().uploads.at(upload::kContentFirmware);
    EXPECT_EQ(kept.name, "Images");
    EXPECT_EQ(Crc32(kept.data), Crc32(walk.blocks[0].data));
    EXPECT_TRUE(std::ranges::equal(kept.data, walk.blocks[0].data));
    EXPECT_EQ(channel_.answers_waiting(), 0u);
  }
  EXPECT_EQ(printer_.traffic().exchanges_accepted, 4u);
}

TEST_F(SimulatedUpload, EveryStatusCodeComesBackWithItsText) {
  const std::pair<uint8_t, const char*> statuses[] = {
      {0x01, "PROTOCOL NOT SUPPORTED"}, {0x02, "MODE NOT SUPPORTED"},   {0x03, "PACKET SIZE MISMATCH"},
      {0x04, "DATA TYPE MISMATCH"},     {0x05, "DATA SIZE MISMATCH"},   {0x06, "DATA CHECKSUM MISMATCH"},
      {0x07, "DATA MISSING"},           {0x08, "EXCHANGE ID MISMATCH"}, {0x09, "NO EXCHANGE ACTIVE"},
      {0x0A, "FLASH FAILURE"},          {0x0B, "DATA CONTENTS MISMATCH"}, {0x0C, "FIRMWARE INVALID"},
      {0x0D, "FIRMWARE TOO OLD"},       {0x0E, "OUT OF MEMORY"},        {0x0F, "HARDWARE MISMATCH"},
      {0x10, "UNDEFINED"},              {0x7F, "UNDEFINED"},            {0xFF, "UNDEFINED"},
  };
  const Bytes file = UploadFile(2000, upload::kContentImages);
  for (const auto& [status, text] : statuses) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", status);
    SCOPED_TRACE(code);
    for (const char* step : {"start", "end"}) {
      ASSERT_EQ(Control("exchange-refuse " + std::string(step) + " " + code), "OK");
      const DataExchangeResult result = Upload(file, UploadToolExchangeSettings(false));
      EXPECT_EQ(result.failure,
                std::string(step) == "start" ? DataExchangeFailure::kStartRefused : DataExchangeFailure::kEndRefused);
      EXPECT_EQ(result.status, status);
      EXPECT_EQ(DataExchangeStatusText(result.status), text);
      ASSERT_EQ(Control("exchange-refuse off"), "OK");
    }
  }
  EXPECT_TRUE(printer_.state().uploads.empty());
}

TEST_F(SimulatedUpload, ThePrinterChecksWhatTheFileCheckLeavesAlone) {
  // A block CRC-16 the readers do not look at.
  Bytes bad_block = UploadFile(1000, upload::kContentImages);
  bad_block[bad_block.size() - 6] ^= 0xFF;
  const uint32_t trailer = Crc32(std::span(bad_block).first(bad_block.size() - 4));
  for (size_t i = 0; i < 4; ++i) bad_block[bad_block.size() - 4 + i] = static_cast<uint8_t>(trailer >> (8 * i));
  DataExchangeResult result = Upload(bad_block, UploadToolExchangeSettings(false));
  EXPECT_EQ(result.failure, DataExchangeFailure::kEndRefused);
  EXPECT_EQ(DataExchangeStatusText(result.status), "DATA CHECKSUM MISMATCH");

  // A content mask that is not the blocks' (the service tool sends the
  // header's field as it stands).
  const Bytes file = UploadFile(1000, upload::kContentImages);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  result = UploadDataExchange(channel_, 0x0002, check.info->block_area, ServiceToolExchangeSettings(false), hooks_);
  EXPECT_EQ(result.failure, DataExchangeFailure::kEndRefused);
  EXPECT_EQ(DataExchangeStatusText(result.status), "DATA TYPE MISMATCH");

  // More than the flash takes.
  result = Upload(UploadFile((4u << 20) + 400, upload::kContentFirmware), UploadToolExchangeSettings(false));
  EXPECT_EQ(result.failure, DataExchangeFailure::kStartRefused);
  EXPECT_EQ(DataExchangeStatusText(result.status), "OUT OF MEMORY");
  EXPECT_TRUE(printer_.state().uploads.empty());
}

TEST_F(SimulatedUpload, InterruptionsEndTheExchangeAtOnceAndTheNextOneWorks) {
  const Bytes file = UploadFile(20000, upload::kContentWideFont);

  // The port stops taking bytes in the middle of the second batch.
  channel_.LimitWrites(12 + 5180 + 1000);
  DataExchangeResult result = Upload(file, UploadToolExchangeSettings(false));
  EXPECT_EQ(result.failure, DataExchangeFailure::kPacketsNotSent);
  EXPECT_EQ(result.data_bytes_sent, 20u * 255);
  EXPECT_TRUE(printer_.exchange().active()) << "what the printer makes of it is its own business";
  channel_.LimitWrites(std::nullopt);

  // A silent printer, and one whose answers carry a wrong head: no wait, no answer.
  ASSERT_EQ(Control("silence 60000"), "OK");
  EXPECT_EQ(Upload(file, UploadToolExchangeSettings(false)).failure, DataExchangeFailure::kNoStartAnswer);
  ASSERT_EQ(Control("silence 0"), "OK");
  for (const char* fault : {"wrong-id", "wrong-length"}) {
    ASSERT_EQ(Control(std::string(fault) + " on"), "OK");
    EXPECT_EQ(Upload(file, UploadToolExchangeSettings(false)).failure, DataExchangeFailure::kNoStartAnswer) << fault;
    ASSERT_EQ(Control(std::string(fault) + " off"), "OK");
    channel_.ClearInput();
  }

  result = Upload(file, UploadToolExchangeSettings(false));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(printer_.state().uploads.size(), 1u);
}

TEST_F(SimulatedUpload, OnlyTheServiceToolClearsAnswersNobodyRead) {
  // An answer left unread from earlier is taken for the start answer by a
  // caller that does not clear the input first.
  const Bytes file = UploadFile(3000, upload::kContentFont1);
  const auto inquiry = answers::RecordInquiryRequest(pcl::kRecordStatus);
  ASSERT_EQ(channel_.Write(inquiry, 1000), inquiry.size());
  EXPECT_EQ(Upload(file, UploadToolExchangeSettings(false)).failure, DataExchangeFailure::kNoStartAnswer);

  channel_.ClearInput();
  ASSERT_EQ(channel_.Write(inquiry, 1000), inquiry.size());
  EXPECT_TRUE(Upload(file, ServiceToolExchangeSettings(false)).ok());
}

TEST_F(SimulatedUpload, FirmwarePatchShowsInTheInformationAnswer) {
  const struct {
    uint32_t mask;
    const char* code;
  } cases[] = {{0x00000021, "[00000021]"}, {0xFFFFFFFF, "[0000003f]"}, {0x00000000, "[00000000]"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SendFirmwarePatch(channel_, c.mask, hooks_.pause));
    EXPECT_EQ(channel_.answers_waiting(), 0u) << "the printer does not answer it";
    const auto inquiry = answers::RecordInquiryRequest(pcl::kRecordInformation);
    ASSERT_EQ(channel_.Write(inquiry, 1000), inquiry.size());
    Bytes answer(4 + pcl::kLengthInformation);
    ASSERT_EQ(channel_.Read(answer, 1000), answer.size());
    const auto data = answers::AnswerData(answer, pcl::kAnswerInformation, pcl::kLengthInformation);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(answers::DecodeInformation(*data).firmware_patch_code, c.code);
  }
  EXPECT_EQ(pauses_, (std::vector<uint32_t>{250, 250, 250}));
}

}  // namespace
}  // namespace twl::dx
