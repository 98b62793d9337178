// The printer's side of the data exchange and the firmware patch command, fed
// raw bytes: what it accepts and keeps, every refusal it gives on its own,
// the refusals switched on by the control interface, and the state file that
// keeps the uploads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "sim/control.h"
#include "sim/record_layouts.h"
#include "sim/tests/printer_fixture.h"

namespace twl::sim {
namespace {
using namespace test_support;

// Stores the low byte first. The buffer must already hold both bytes, as indexing neither grows
// nor checks it.
void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

Bytes Le16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// One block of an upload file's block area: header, data, CRC-16.
Bytes Block(uint16_t type, const std::string& name, const Bytes& data) {
  // Zeroing the header first pads a short name with zeros. The type takes bytes 0 and 1, the
  // length bytes 2 to 5 and the name at most 21 bytes from byte 6, so bytes 27 to 31 stay zero.
  Bytes b(32, 0);
  PutU16(b, 0, type);
  // The length counts the data alone. The whole block is 34 bytes longer: 32 of header and 2 of
  // CRC.
  const Bytes length = Le32(static_cast<uint32_t>(data.size()));
  std::copy(length.begin(), length.end(), b.begin() + 2);
  std::memcpy(&b[6], name.data(), std::min<size_t>(name.size(), 21));
  // The CRC covers the data and not the header, so a changed type or length does not show up as a
  // wrong block CRC.
  return b + data + Le16(Crc16X25(data));
}

// The payload length travels in one byte, so a payload may hold at most 255 bytes; 256 would be
// announced as 0.
Bytes Exchange(uint8_t code, const Bytes& payload) {
  return Bytes{pcl::kEsc, pcl::kFamilyExchange, code, static_cast<uint8_t>(payload.size())} + payload;
}
// Mode precedes the mask on the wire although it is the last argument here. Bit n of the mask
// announces blocks of type n: 0x0041 announces types 0 and 6.
Bytes StartRequest(uint16_t mask, uint32_t size, uint16_t mode = 0) { return Exchange(0x20, Le16(mode) + Le16(mask) + Le32(size)); }
Bytes EndRequest(uint16_t crc) { return Exchange(0x24, Le16(crc)); }
// The data in packets of at most 255 bytes.
Bytes Packets(const Bytes& data) {
  // Empty data gives no packet at all, so an empty packet has to be built with Exchange directly.
  Bytes out;
  for (size_t at = 0; at < data.size(); at += 255) {
    out += Exchange(0x22, Bytes(data.begin() + static_cast<ptrdiff_t>(at),
                              data.begin() + static_cast<ptrdiff_t>(std::min(data.size(), at + 255))));
  }
  return out;
}
// The whole exchange of `area` as the package sends it.
Bytes WholeExchange(uint16_t mask, const Bytes& area) {
  // This CRC runs over the whole area, block headers and block CRCs included, and is recomputed
  // from whatever area is passed in. A damaged area therefore still arrives with a matching end
  // checksum.
  return StartRequest(mask, static_cast<uint32_t>(area.size())) + Packets(area) + EndRequest(Crc16X25(area));
}

// An answer carries the request's code plus one: 0x20 gives 0x21 and 0x24 gives 0x25. Data packets
// (0x22) get no answer, so a good exchange yields just these two.
const Bytes kStartAccepted = {0x1B, 0xFF, 0x21, 0x01, 0x00};
const Bytes kEndAccepted = {0x1B, 0xFF, 0x25, 0x01, 0x00};
Bytes StartAnswer(uint8_t status) { return {0x1B, 0xFF, 0x21, 0x01, status}; }
Bytes EndAnswer(uint8_t status) { return {0x1B, 0xFF, 0x25, 0x01, status}; }

class ExchangeTest : public PrinterFixture {};

TEST_F(ExchangeTest, AcceptedUploadKeepsTheLatestBlockOfEachType) {
  Bytes firmware(3000);
  for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<uint8_t>(i * 13);
  // The blocks take 3034 and 37 bytes, 3071 in all, which makes twelve full packets and one of 11
  // bytes. The boundary between the blocks falls inside a packet, so the printer has to join the
  // packets before it reads the chain.
  const Bytes area = Block(0, "Twl_Firmware", firmware) + Block(6, "LOGOS", {1, 2, 3});
  EXPECT_EQ(Send(WholeExchange(0x0041, area)), kStartAccepted + kEndAccepted);
  const PrinterState& state = printer_->state();
  ASSERT_EQ(state.uploads.size(), 2u);
  EXPECT_EQ(state.uploads.at(0), (UploadedBlock{"Twl_Firmware", firmware}));
  EXPECT_EQ(state.uploads.at(6), (UploadedBlock{"LOGOS", {1, 2, 3}}));
  // Counted per stored block, not per exchange: this single exchange wrote two.
  EXPECT_EQ(state.counters.flash_writes, 2u);
  EXPECT_EQ(saved_.back().uploads, state.uploads);
  EXPECT_EQ(printer_->traffic().exchanges_accepted, 1u);
  EXPECT_FALSE(printer_->exchange().active());
  EXPECT_TRUE(output_.tickets.empty()) << "packet data never prints";

  // A later upload of images replaces the images and leaves the firmware.
  EXPECT_EQ(Send(WholeExchange(0x0040, Block(6, "NEW", {9}))), kStartAccepted + kEndAccepted);
  EXPECT_EQ(printer_->state().uploads.at(6), (UploadedBlock{"NEW", {9}}));
  EXPECT_EQ(printer_->state().uploads.at(0).data, firmware);
}

TEST_F(ExchangeTest, RefusesWhatAFlashCouldNotTakeAsItWas) {
  // 334 bytes, sent as packets of 255 and 79.
  const Bytes area = Block(6, "I", Bytes(300, 0x55));
  const uint16_t crc = Crc16X25(area);
  const uint32_t size = static_cast<uint32_t>(area.size());
  Bytes bad_block_crc = area;
  // Flips a bit in the block's own CRC. WholeExchange computes the end checksum over the altered
  // bytes, so only the check of the block itself can refuse this.
  bad_block_crc[bad_block_crc.size() - 1] ^= 0x01;
  Bytes broken_chain = area;
  // 300 is 0x012C, so a low byte of 0x2D claims 301 bytes and the block would need 335 of the 334
  // there are.
  broken_chain[2] = 0x2D;  // the data length one more than there is
  // A fault in a packet is reported only in the answer to the end, since packets are not answered.
  // Type 32 is paired with mask 0x0001 because a type reduced modulo 16 or 32 would become bit 0
  // and wrongly match.
  const struct {
    const char* what;
    Bytes sent;
    Bytes answers;
  } cases[] = {
      {"start of 7 bytes", Exchange(0x20, Bytes(7, 0)), StartAnswer(0x03)},
      {"mode 1", StartRequest(0x0040, size, 1), StartAnswer(0x02)},
      {"a type without a name", StartRequest(0x1040, size), StartAnswer(0x04)},
      {"more than the flash takes", StartRequest(0x0040, (4u << 20) + 1), StartAnswer(0x0E)},
      {"end without a start", EndRequest(crc), EndAnswer(0x09)},
      {"packets without a start", Packets(area) + EndRequest(crc), EndAnswer(0x09)},
      {"end of 3 bytes", StartRequest(0x0040, size) + Packets(area) + Exchange(0x24, {0, 0, 0}),
       kStartAccepted + EndAnswer(0x03)},
      {"an empty packet", StartRequest(0x0040, size) + Exchange(0x22, {}) + Packets(area) + EndRequest(crc),
       kStartAccepted + EndAnswer(0x03)},
      {"more data than announced", StartRequest(0x0040, size - 1) + Packets(area) + EndRequest(crc),
       kStartAccepted + EndAnswer(0x05)},
      {"less data than announced", StartRequest(0x0040, size + 1) + Packets(area) + EndRequest(crc),
       kStartAccepted + EndAnswer(0x07)},
      {"a wrong checksum at the end", StartRequest(0x0040, size) + Packets(area) + EndRequest(crc ^ 1),
       kStartAccepted + EndAnswer(0x06)},
      {"a block chain that does not fill the data", WholeExchange(0x0040, broken_chain),
       kStartAccepted + EndAnswer(0x0B)},
      {"a block whose CRC-16 is wrong", WholeExchange(0x0040, bad_block_crc), kStartAccepted + EndAnswer(0x06)},
      {"blocks of another type than announced", WholeExchange(0x0001, area), kStartAccepted + EndAnswer(0x04)},
      {"a block type beyond the named ones", WholeExchange(0x0001, Block(32, "X", {1})),
       kStartAccepted + EndAnswer(0x04)},
  };
  for (const auto& c : cases) {
    // Every case needs a fresh printer: the refusal count below must be exactly 1, and an exchange
    // left open would change the next answers.
    Start();
    EXPECT_EQ(Send(c.sent), c.answers) << c.what;
    EXPECT_TRUE(printer_->state().uploads.empty()) << c.what;
    EXPECT_FALSE(printer_->exchange().active()) << c.what;
    EXPECT_EQ(printer_->traffic().exchanges_refused, 1u) << c.what;
    EXPECT_TRUE(output_.tickets.empty()) << c.what;
  }
}

TEST_F(ExchangeTest, ANewStartOrAResetDropsTheExchangeUnderWay) {
  const Bytes area = Block(5, "W", Bytes(600, 1));
  // Only 300 of the 634 bytes go out, in packets of 255 and 45. The received count is of payload
  // bytes, without the packet heads.
  EXPECT_EQ(Send(StartRequest(0x0020, static_cast<uint32_t>(area.size())) + Packets(Bytes(area.begin(), area.begin() + 300))),
            kStartAccepted);
  EXPECT_EQ(printer_->exchange().received(), 300u);
  // Had the first 300 bytes been kept, this exchange would reach 934 bytes against 634 announced
  // and be refused.
  EXPECT_EQ(Send(WholeExchange(0x0020, area)), kStartAccepted + kEndAccepted) << "the second start begins anew";

  // Everything but the end is sent, so the end would succeed here if the reset did not drop the
  // exchange.
  EXPECT_EQ(Send(StartRequest(0x0020, static_cast<uint32_t>(area.size())) + Packets(area)), kStartAccepted);
  Send(ResetCommand());
  EXPECT_FALSE(printer_->exchange().active());
  EXPECT_EQ(Send(EndRequest(Crc16X25(area))), EndAnswer(0x09));
}

TEST_F(ExchangeTest, RefusalsOnRequestAnswerEveryStatusAndKeepNothing) {
  const Bytes area = Block(11, "TV", {1, 2, 3, 4});
  // These are the statuses the refusal cases above do not provoke. Both lists together cover 0x01
  // to 0x10, and 0xFF is added as the largest value.
  for (const uint8_t status : {0x01, 0x08, 0x0A, 0x0C, 0x0D, 0x0F, 0x10, 0xFF}) {
    Start();
    printer_->RefuseExchangeStart(status);
    // The bytes go out in one piece whatever the start's answer is, so the packet and the end
    // still arrive. The 38 byte area fits one packet, hence one stray packet, and the end finds no
    // exchange.
    EXPECT_EQ(Send(WholeExchange(0x0800, area)), StartAnswer(status) + EndAnswer(0x09))
        << "a refused start opens no exchange";
    EXPECT_EQ(printer_->exchange().stray_packets(), 1u);

    Start();
    printer_->RefuseExchangeEnd(status);
    EXPECT_EQ(Send(WholeExchange(0x0800, area)), kStartAccepted + EndAnswer(status));
    EXPECT_TRUE(printer_->state().uploads.empty());
    printer_->RefuseExchangeEnd(std::nullopt);
    // The printer is not restarted here, so this also shows that a refused end leaves it ready for
    // the next exchange.
    EXPECT_EQ(Send(WholeExchange(0x0800, area)), kStartAccepted + kEndAccepted);
    EXPECT_EQ(printer_->state().uploads.size(), 1u);
  }
}

TEST_F(ExchangeTest, FirmwarePatchMaskShowsInTheInformationAnswer) {
  namespace in = layout::information;
  // The first parameter must be 0 and the other four are the mask with the high byte first, unlike
  // the low byte first order of the exchange.
  EXPECT_TRUE(Send({0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x21}).empty()) << "not answered";
  EXPECT_EQ(printer_->state().firmware_patch_mask, 0x21u);
  EXPECT_EQ(saved_.back().firmware_patch_mask, 0x21u);
  const std::optional<std::vector<Answer>> answers = SplitAnswers(Send(RecordInquiry(pcl::kRecordInformation)));
  ASSERT_TRUE(answers && answers->size() == 1);
  EXPECT_EQ(U32((*answers)[0].data, in::kFirmwarePatchCode), 0x21u);

  // Malformed commands change nothing.
  const Bytes malformed[] = {
      {0x1B, 0xF1, 0x03, 0x04, 0x00, 0x00, 0x00, 0x3F},
      {0x1B, 0xF1, 0x03, 0x05, 0x01, 0x00, 0x00, 0x00, 0x3F},
      {0x1B, 0xF1, 0x02, 0x05, 0x00, 0x00, 0x00, 0x00, 0x3F},
  };
  // Each carries 0x3F, so a command taken by mistake would change the mask from 0x21. They fail by
  // one parameter too few, a first parameter of 1 and a code of 0x02.
  for (const Bytes& command : malformed) Send(command);
  EXPECT_EQ(printer_->state().firmware_patch_mask, 0x21u);
  EXPECT_EQ(printer_->traffic().malformed_commands, 3u);
}

class ExchangeControlTest : public PrinterFixture {
 protected:
  // Control lines need a transport beside the printer. This one does nothing, so the results below
  // come from the printer alone.
  class NoTransport final : public TransportControl {
   public:
    bool Disconnect(std::string&) override { return true; }
    void SetSlowReading(uint32_t, uint32_t) override {}
    std::string Describe() const override { return {}; }
  };
  std::string Do(std::string_view line) { return ExecuteControlLine(line, *printer_, transport_); }
  NoTransport transport_;
};

TEST_F(ExchangeControlTest, RefusalsAreSwitchedAndTheStatusTellsWhatArrived) {
  const struct {
    const char* line;
    bool ok;
    std::optional<uint8_t> start;
    std::optional<uint8_t> end;
  } cases[] = {
      {"exchange-refuse start 0x0C", true, 0x0C, std::nullopt},
      {"exchange-refuse end 255", true, 0x0C, 0xFF},
      {"exchange-refuse end 0x0e", true, 0x0C, 0x0E},
      {"exchange-refuse off", true, std::nullopt, std::nullopt},
      {"exchange-refuse start 0", false, std::nullopt, std::nullopt},
      {"exchange-refuse start 256", false, std::nullopt, std::nullopt},
      {"exchange-refuse start 0x", false, std::nullopt, std::nullopt},
      {"exchange-refuse middle 3", false, std::nullopt, std::nullopt},
      {"exchange-refuse start", false, std::nullopt, std::nullopt},
  };
  // The rows run in order on one printer, and each states both refusals as they stand after its
  // line. The second row still expects 0x0C from the first, and the rejected lines after "off"
  // must leave both unset, so the order matters.
  for (const auto& c : cases) {
    const std::string answer = Do(c.line);
    EXPECT_EQ(answer.starts_with("OK"), c.ok) << c.line << ": " << answer;
    EXPECT_EQ(printer_->refused_exchange_start(), c.start) << c.line;
    EXPECT_EQ(printer_->refused_exchange_end(), c.end) << c.line;
  }

  const Bytes data = {0xDE, 0xAD, 0xBE, 0xEF};
  Send(WholeExchange(0x0004, Block(2, "LOGO", data)));
  Send({0x1B, 0xF1, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x05});
  const std::string status = Do("status");
  char crc[16];
  std::snprintf(crc, sizeof crc, "0x%08X", Crc32(data));
  // The value is the data's length and its CRC-32, not the CRC-16 the block carried.
  EXPECT_NE(status.find(" upload-2=4/" + std::string(crc)), std::string::npos) << status;
  // The blanks around the text make it match a whole word: without the last one, a count of 10
  // would pass as 1.
  EXPECT_NE(status.find(" exchanges-accepted=1 "), std::string::npos) << status;
  EXPECT_NE(status.find(" last-exchange-status=0x00 "), std::string::npos) << status;
  EXPECT_NE(status.find(" firmware-patch-mask=0x00000005 "), std::string::npos) << status;
  EXPECT_NE(status.find(" exchange=idle "), std::string::npos) << status;
}

TEST(UploadsInTheStateFile, RoundTripAndRefuseBadHex) {
  const PrinterKind kind;
  PrinterState state = FactoryState(kind);
  // More than 65535 bytes, so a length cut to 16 bits would show. Mixing in the higher bits of the
  // index makes neighbouring runs of 256 bytes differ.
  Bytes data(70000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 8));
  // A line break and an equals sign in the name would split the entry if it were written as plain
  // text.
  state.uploads[0] = {"Twl Firmware\n=x", data};
  // An upload with no name and no data must come back as an entry and not vanish.
  state.uploads[11] = {"", {}};
  std::string error;
  const std::optional<PrinterState> read = ParseState(FormatState(state), kind, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->uploads, state.uploads);
  // No upload key may end up among the unknown ones.
  EXPECT_TRUE(read->other_entries.empty());

  EXPECT_FALSE(ParseState("upload-6-data=0G\n", kind, error).has_value());
  EXPECT_NE(error.find("upload-6-data"), std::string::npos) << error;
  EXPECT_FALSE(ParseState("upload-6-name=ABC\n", kind, error).has_value()) << "an odd number of digits";
  // Keys that only look like uploads are kept as unknown keys.
  const std::optional<PrinterState> other = ParseState("upload-x-data=00\nupload-6-size=3\n", kind, error);
  ASSERT_TRUE(other.has_value()) << error;
  EXPECT_TRUE(other->uploads.empty());
  // Neither "x" as a type nor "size" as a field makes an upload key, so both lines are kept and
  // neither is an error.
  EXPECT_EQ(other->other_entries.size(), 2u);
}

}  // namespace
}  // namespace twl::sim
