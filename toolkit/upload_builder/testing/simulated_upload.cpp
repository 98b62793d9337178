/*
 * Takes an upload file through three stages, each of which ends the run when it fails: the file
 * check, the content mask of the block area, and the data exchange with a printer local to the
 * function. The flags in the result record how far the run came, and kept is filled only after an
 * accepted exchange.
 */
#include "toolkit/upload_builder/testing/simulated_upload.h"

#include <optional>

#include "common/data_exchange/data_exchange.h"
#include "common/upload_file/upload_file_reader.h"
#include "sim/control.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"

namespace twl::builder::testing {
namespace {

// Answers each ticket with the number from its details and stores no image.
class NoTickets final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage&, const sim::TicketDetails& details, std::string&) override {
    return details.number;
  }
};

}  // namespace

SimulatedUploadResult UploadToSimulatedPrinter(std::span<const uint8_t> file) {
  SimulatedUploadResult result;
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  result.file_valid = check.valid();
  if (!check.valid()) {
    result.failure = "the upload file check failed";
    return result;
  }
  const std::optional<uint32_t> mask = upload::BlockChainContentMask(check.info->block_area);
  if (!mask) {
    result.failure = "the block chain does not fill the block area";
    return result;
  }

  NoTickets tickets;
  sim::PrinterKind kind;
  sim::Printer printer(kind, sim::FactoryState(kind), tickets, [](const sim::PrinterState&) { return true; });
  sim::InProcessChannel channel(printer);
  dx::DataExchangeHooks hooks;
  // The hook does nothing, so a pause requested through it returns at once.
  hooks.pause = [](uint32_t) {};
  const dx::DataExchangeResult exchange = dx::UploadDataExchange(
      channel, static_cast<uint16_t>(*mask), check.info->block_area, dx::UploadToolExchangeSettings(false), hooks);
  result.exchanged = exchange.ok();
  if (!exchange.ok()) {
    result.failure = "the exchange failed (failure " + std::to_string(static_cast<int>(exchange.failure)) +
                     ", status " + std::to_string(exchange.status) + ")";
    return result;
  }
  // The printer ends with this function, so names and data are copied into the result.
  for (const auto& [type, block] : printer.state().uploads) result.kept[type] = {block.name, block.data};
  return result;
}

}  // namespace twl::builder::testing
