/*
 * Moves a printer's configuration block between the printer and a data file. RequestBlock fetches
 * the printer's block and checks its length and checksum; Download writes that block to the file,
 * while Upload uses it to learn the printer's edition and, where needed, its identity. Upload
 * checks the file before it touches the channel, then hands the block to the shared
 * SendConfiguration. For that call OpenChannelLink lends the run's open channel, and ErrorRecorder
 * supplies the waits and keeps the first error for the console line.
 */
#include "Twl-ServiceTool/printer_configuration_transfer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "platform/core/tick.h"

namespace twl::svc {
namespace cfg = twl::configuration;
namespace {

using Bytes = std::vector<uint8_t>;

// The length is the only mark of the edition used here, both for a printer's answer and for a
// received block. Any other length gives nothing, which RequestBlock treats as a bad answer.
std::optional<cfg::Edition> EditionOfLength(size_t length) {
  if (length == cfg::kFirstEditionBlockLength) return cfg::Edition::kFirst;
  if (length == cfg::kQzBlockLength) return cfg::Edition::kQz;
  return std::nullopt;
}

// The channel the run already opened, lent to one exchange job: the job's
// close leaves it to the run.
class OpenChannelLink final : public cfg::ConfigurationLink {
 public:
  explicit OpenChannelLink(dx::ByteChannel& channel) : channel_(channel) {}
  dx::ByteChannel* Open() override { return &channel_; }
  bool Close() override { return true; }

 private:
  dx::ByteChannel& channel_;
};

// A console has no dialog: the job's texts are dropped but its first error,
// which the transfer turns into the tool's own line.
class ErrorRecorder final : public cfg::ExchangeProgress {
 public:
  // Keeps a reference, not a copy, so the function must outlive the recorder. Upload passes the
  // transfer's own pause_, which does.
  explicit ErrorRecorder(const std::function<void(uint32_t)>& pause) : pause_(pause) {}
  void Title(std::string_view) override {}
  void PhaseText(int, std::string_view) override {}
  void PhaseActive(int) override {}
  void PhaseDone(int) override {}
  void Status(std::string_view) override {}
  void Error(std::string_view text) override {
    if (error_.empty()) error_ = text;
  }
  void Completed() override {}
  void ReturnValue(int) override {}
  bool StopRequested() override { return false; }
  void Wait(uint32_t ms, bool until_stop) override {
    // The closing wait is only there for a dialog to be read.
    if (!until_stop) pause_(ms);
  }
  // Returns at once: StopRequested never becomes true here, so real waiting would have no end.
  void WaitForStop() override {}
  const std::string& error() const { return error_; }

 private:
  const std::function<void(uint32_t)>& pause_;
  std::string error_;
};

// The printer's block, whichever edition it is: 1B FF 46 00, answered by
// 1B FF 47 n and n bytes. Returns the failure text, or empty.
std::string_view RequestBlock(dx::ByteChannel& channel, Bytes& block) {
  const std::span<const uint8_t> request(cfg::kRequestCommand);
  if (channel.Write(request, cfg::kExchangeTimeoutMs) != request.size())
    return "Could not send download configuration data request to printer";
  // The four head bytes are read on their own because the last one gives the length of what
  // follows. It must be one of the two known block lengths before the buffer is sized, and a short
  // read at either step fails the request.
  std::array<uint8_t, 4> head{};
  if (channel.Read(head, cfg::kExchangeTimeoutMs) != head.size() || head[0] != 0x1B || head[1] != 0xFF ||
      head[2] != pcl::kAnswerConfiguration || !EditionOfLength(head[3]))
    return "Did not receive configuration data from printer";
  block.assign(head[3], 0);
  if (channel.Read(block, cfg::kExchangeTimeoutMs) != block.size()) return "Did not receive configuration data from printer";
  if (!cfg::ChecksumMatches(block)) return "Checksum mismatch in configuration data received from printer";
  return {};
}

// The block length in bytes 2 and 3 of the block's head.
size_t HeadLength(std::span<const uint8_t> block) { return static_cast<size_t>(block[2] | block[3] << 8); }

// Matches on the wording of the exchange's error texts, so a change of wording there falls through
// to the last line. An empty or unknown error is also reported as a failed verification.
std::string_view UploadFailureText(const std::string& exchange_error) {
  if (exchange_error.find("COULD NOT SEND CONFIGURATION DATA TO PRINTER") != std::string::npos)
    return "Could not send upload configuration data request to printer";
  if (exchange_error.find("COULD NOT RECEIVE RESPONSE FROM PRINTER") != std::string::npos)
    return "Did not receive upload configuration data response from printer";
  return "Verification of configuration data failed";
}

// The first-edition printer's serial and part number, put back into `block`.
void KeepIdentity(std::span<const uint8_t> printer_block, std::span<uint8_t> block) {
  // The range runs from the start of the serial number to the end of the part number, so whatever
  // the layout puts between them is copied as well. Both blocks must be first-edition blocks,
  // since the offsets hold for that layout alone.
  constexpr size_t kFrom = offsetof(cfg::FirstEditionConfigurationBlock, serial_number);
  constexpr size_t kTo = offsetof(cfg::FirstEditionConfigurationBlock, part_number) +
                         sizeof(cfg::FirstEditionConfigurationBlock::part_number);
  std::copy(printer_block.begin() + kFrom, printer_block.begin() + kTo, block.begin() + kFrom);
}

}  // namespace

ExchangePrinterConfigurationTransfer::ExchangePrinterConfigurationTransfer(std::function<void(uint32_t)> pause)
    : pause_(std::move(pause)) {
  // Calling an empty std::function throws, so the default is put in here and later calls need no
  // test.
  if (!pause_) pause_ = [](uint32_t ms) { platform::Sleep(ms); };
}

void ExchangePrinterConfigurationTransfer::Pause(uint32_t ms) const { pause_(ms); }

bool ExchangePrinterConfigurationTransfer::Download(dx::ByteChannel& channel, const std::string& file,
                                                    const ServiceConsole& console) {
  auto fail = [&](std::string_view reason) {
    console.Progress("failed\n");
    console.Error("Downloading configuration failed - " + std::string(reason));
    return false;
  };
  // Input left from earlier traffic would be read as the head of the answer, so it is dropped
  // before the request. The pause before gives late bytes time to arrive.
  Pause(100);
  channel.ClearInput();
  Pause(100);
  console.Progress("# Downloading configuration data from printer ...");
  Bytes block;
  if (const std::string_view reason = RequestBlock(channel, block); !reason.empty()) return fail(reason);
  console.Progress("done\n");
  console.Progress("# Saving printer configuration file ...");
  std::error_code error;
  // A relative name is resolved against the current directory. The file is written only after the
  // whole block has arrived and passed its checksum, so a failed transfer leaves an existing file
  // alone.
  const std::filesystem::path path = std::filesystem::absolute(file, error);
  if (error || !cfg::WriteConfigurationDataFile(path, block)) return fail("Failed saving printer configuration file");
  console.Progress("done\n");
  return true;
}

bool ExchangePrinterConfigurationTransfer::Upload(dx::ByteChannel& channel, const std::string& file,
                                                  bool named_printer, const ServiceConsole& console) {
  auto fail = [&](std::string_view reason) {
    console.Progress("failed\n");
    console.Error("Uploading configuration failed - " + std::string(reason));
    return false;
  };
  console.Progress("# Reading printer configuration file ...");
  cfg::Edition edition = cfg::Edition::kFirst;
  // The file's edition is found by trying: the first read expects a first-edition block, and only
  // the verdict kOtherEdition leads to a second read with a Qz-sized buffer. `edition` and the
  // size of `block` must change together, as the comparison with the printer relies on it.
  Bytes block(cfg::kFirstEditionBlockLength);
  cfg::DataFileVerdict verdict = cfg::ReadConfigurationDataFile(file, edition, block);
  if (verdict == cfg::DataFileVerdict::kOtherEdition) {
    edition = cfg::Edition::kQz;
    block.assign(cfg::kQzBlockLength, 0);
    verdict = cfg::ReadConfigurationDataFile(file, edition, block);
  }
  if (verdict != cfg::DataFileVerdict::kLoaded) return fail("Failed loading printer configuration file");
  if (!cfg::ChecksumMatches(block)) return fail("Checksum mismatch in printer configuration file");
  // The head's length is the block's own: a head that gives another was
  // sealed over a block that is not what it says.
  if (HeadLength(block) != block.size()) return fail("Block head in printer configuration file gives the wrong length");
  console.Progress("done\n");

  // The printer's own block tells its edition and identity.
  Pause(100);
  channel.ClearInput();
  Pause(100);
  console.Progress("# Downloading configuration data from printer ...");
  Bytes printer_block;
  if (const std::string_view reason = RequestBlock(channel, printer_block); !reason.empty()) return fail(reason);
  console.Progress("done\n");
  // In a run over several printers a mismatch is an expected skip and returns true, so it does not
  // count as a failure; for a named printer it is an error.
  if (EditionOfLength(printer_block.size()) != edition) {
    if (named_printer) return fail("Printer configuration file is of the other printer edition");
    console.Progress("# Printer of the other edition left unchanged\n");
    return true;
  }
  // Has to follow the edition test, which ensures that both blocks share the first-edition layout.
  if (!named_printer && edition == cfg::Edition::kFirst) KeepIdentity(printer_block, block);

  console.Progress("# Uploading configuration data to printer ...");
  OpenChannelLink link(channel);
  ErrorRecorder recorder(pause_);
  // Only a result of 1 counts as success. For any other, the first error the recorder kept chooses
  // the console text.
  if (cfg::SendConfiguration(link, recorder, block, false) != 1) return fail(UploadFailureText(recorder.error()));
  console.Progress("done\n");
  return true;
}

}  // namespace twl::svc
