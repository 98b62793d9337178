// The exchange against the simulated printer of each edition, in process: the
// printer's own block comes back, an edited block is written, verified, kept
// across a restart and used for the next ticket after the reset.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_blocks/configuration_form.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "toolkit/configuration_exchange/tests/exchange_fixtures.h"
#include "platform/core/tick.h"
#include "sim/configuration_block.h"
#include "sim/control.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"
#include "sim/printer_state.h"

namespace twl::configuration {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::RecordingProgress;
using testing::TestLink;

// Keeps the density and speed of each ticket, the two settings by which the tests see whether the
// printer works with the new block.
class RecordTickets final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage&, const sim::TicketDetails& details, std::string&) override {
    densities.push_back(details.density);
    speeds.push_back(details.speed);
    return details.number;
  }
  std::vector<int8_t> densities;
  std::vector<uint16_t> speeds;
};

// The control line interpreter takes a transport as an argument, though the one line run here
// concerns the printer's answers. No disconnect or slow reading takes place.
class NoTransport final : public sim::TransportControl {
 public:
  bool Disconnect(std::string&) override { return false; }
  void SetSlowReading(uint32_t, uint32_t) override {}
  std::string Describe() const override { return {}; }
};

// Runs each test once per edition against a simulated printer in the same process. What outlives a
// power cycle is saved_: the printer starts from it and writes each new state back to it.
class SimulatedConfiguration : public ::testing::TestWithParam<sim::Edition> {
 protected:
  SimulatedConfiguration() { kind_.edition = GetParam(); }

  Edition edition() const { return GetParam() == sim::Edition::kQz ? Edition::kQz : Edition::kFirst; }
  size_t length() const { return LayoutOf(edition()).block_length; }
  uint8_t page_of_print() const {
    return edition() == Edition::kQz ? uint8_t{qz_page::kPrintSettings} : uint8_t{first_page::kPrintSettings};
  }

  // A printer powered on from the state the last one saved.
  sim::Printer& PowerOn() {
    // The old printer and its channel are both gone before a new printer starts, and the channel
    // is then made anew on that printer.
    printer_.reset();
    channel_.reset();
    // Each state the printer saves replaces saved_, which is what the next PowerOn begins with.
    printer_.emplace(kind_, saved_, tickets_, [this](const sim::PrinterState& state) {
      saved_ = state;
      return true;
    });
    channel_.emplace(*printer_);
    return *printer_;
  }

  // Each job gets a new link and progress on the same channel. The error text is copied out
  // because the progress ends with this call.
  int Request(Bytes& buffer) {
    TestLink link(*channel_);
    RecordingProgress progress;
    const int result = RequestConfiguration(link, progress, buffer);
    last_error_ = progress.error;
    return result;
  }

  int Send(Bytes& block, bool reset) {
    TestLink link(*channel_);
    RecordingProgress progress;
    const int result = SendConfiguration(link, progress, block, reset);
    last_error_ = progress.error;
    return result;
  }

  void PrintInformation() {
    std::vector<uint8_t> answers;
    // These bytes go straight to the printer and not through the channel, so they leave no answer
    // there for the next job to read.
    printer_->Receive(Bytes{0x1B, 0xF2, 0x01, 0x00, 0x1B, 0xF0, 0x06, 0x01, 0x02}, answers);
  }

  platform::FakeTickCounter clock_{1000};
  sim::PrinterKind kind_;
  // The constructor sets the edition only after this initializer has run, so every test assigns
  // the factory state of kind_ again before it powers on.
  sim::PrinterState saved_ = sim::FactoryState(sim::PrinterKind{});
  RecordTickets tickets_;
  std::optional<sim::Printer> printer_;
  std::optional<sim::InProcessChannel> channel_;
  std::string last_error_;
};

TEST_P(SimulatedConfiguration, WrittenBlockIsVerifiedKeptAndUsedAfterTheReset) {
  saved_ = sim::FactoryState(kind_);
  PowerOn();
  Bytes block(length(), 0);
  ASSERT_EQ(Request(block), 1) << last_error_;
  EXPECT_EQ(block, sim::FactoryConfigurationBlock(kind_.edition));

  // The user picks +10% and 200 mm/s on the print page.
  ConfigurationForm form;
  DecodeConfigurationBlock(edition(), block, form);
  form[{page_of_print(), 1020}].selection = 22;
  form[{page_of_print(), 1055}].text = "200";
  ASSERT_TRUE(EncodeConfigurationBlock(edition(), form, block).empty());
  ASSERT_EQ(Send(block, true), 1) << last_error_;

  PrintInformation();
  // One ticket with density 10 and speed 200 shows that the reset alone put the new defaults to
  // use, with no power cycle in between.
  ASSERT_EQ(tickets_.densities.size(), 1u);
  EXPECT_EQ(tickets_.densities.back(), 10);
  EXPECT_EQ(tickets_.speeds.back(), 200);

  // Switched off and on, the printer still has it.
  PowerOn();
  Bytes read_back(length(), 0);
  ASSERT_EQ(Request(read_back), 1) << last_error_;
  EXPECT_EQ(read_back, block);
  EXPECT_EQ(printer_->density(), 10);
}

TEST_P(SimulatedConfiguration, WithoutResetTheDefaultsWaitForTheNextStart) {
  saved_ = sim::FactoryState(kind_);
  PowerOn();
  Bytes block(length(), 0);
  ASSERT_EQ(Request(block), 1);
  // The default density is byte 47 of a QZ block and byte 49 of a first-edition block. It is a
  // signed byte: -20 is stored as 236 and comes back as -20 below. The edit breaks the checksum,
  // which Send renews.
  block[LayoutOf(edition()).block_length == kQzBlockLength ? 47 : 49] = static_cast<uint8_t>(-20);
  ASSERT_EQ(Send(block, false), 1) << last_error_;
  // The upload has been verified, yet the running printer keeps its density of 0, because the
  // stored defaults are taken up only at a start or reset.
  EXPECT_EQ(printer_->density(), 0);
  PowerOn();
  EXPECT_EQ(printer_->density(), -20);
}

TEST_P(SimulatedConfiguration, RefusesTheOtherEditionsBlockAndAnswersTheWrongLengthWhenFaulty) {
  saved_ = sim::FactoryState(kind_);
  PowerOn();
  // A block of the other length: 120 bytes for a QZ printer, 173 for one of the first edition. The
  // printer does not acknowledge it, and its stored block must stay as it was.
  Bytes other(edition() == Edition::kQz ? kFirstEditionBlockLength : kQzBlockLength, 0);
  const auto own = sim::FactoryConfigurationBlock(kind_.edition);
  ASSERT_EQ(Send(other, false), 2);
  EXPECT_EQ(last_error_, "ERROR\nCOULD NOT RECEIVE RESPONSE FROM PRINTER");
  EXPECT_EQ(printer_->state().configuration, own);

  // Asked by the other edition's tool, the printer's answer does not fit.
  Bytes wrong(other.size(), 0);
  // Input left over from the failed job would otherwise be read as the start of the next answer.
  channel_->ClearInput();
  EXPECT_EQ(Request(wrong), 2);
  EXPECT_EQ(last_error_, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER");

  NoTransport transport;
  // From here on even a request of the right length fails, as the length in the answer no longer
  // fits.
  sim::ExecuteControlLine("wrong-length on", *printer_, transport);
  channel_->ClearInput();
  Bytes block(length(), 0);
  EXPECT_EQ(Request(block), 2);
  EXPECT_EQ(last_error_, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER");
}

INSTANTIATE_TEST_SUITE_P(BothEditions, SimulatedConfiguration,
                         ::testing::Values(sim::Edition::kQz, sim::Edition::kFirst),
                         [](const ::testing::TestParamInfo<sim::Edition>& edition_info) {
                           // Gives the two runs readable names in place of gtest's running
                           // numbers.
                           return edition_info.param == sim::Edition::kQz ? "Qz" : "First";
                         });

}  // namespace
}  // namespace twl::configuration
