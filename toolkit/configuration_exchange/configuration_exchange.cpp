/*
 * Runs the two printer jobs, fetching the configuration and sending it, as a fixed series of
 * phases shown in a progress dialog. Both lead a Job through open, transfer and close; it holds
 * the open channel, and its Fail and Cancelled close the connection on the early ways out. Sending
 * also reads the block back and compares it before an optional reset. The result is 1 for success
 * and 2 for an error or a stop, given both to the dialog and to the caller.
 */
#include "toolkit/configuration_exchange/configuration_exchange.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"

namespace twl::configuration {
namespace {

constexpr std::string_view kInvalidParameters = "ERROR\nINVALID PARAMETERS IN THREAD";
constexpr std::string_view kCouldNotOpen = "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER";
constexpr std::string_view kCouldNotClose = "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER";
constexpr std::string_view kCouldNotSendRequest = "ERROR\nCOULD NOT SEND CONFIGURATION DATA REQUEST TO PRINTER";
constexpr std::string_view kCouldNotReceive = "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER";
constexpr std::string_view kChecksumMismatch = "ERROR\nCHECKSUM MISMATCH IN RECEIVED CONFIGURATION DATA PRINTER";
constexpr std::string_view kCouldNotSend = "ERROR\nCOULD NOT SEND CONFIGURATION DATA TO PRINTER";
constexpr std::string_view kNoResponse = "ERROR\nCOULD NOT RECEIVE RESPONSE FROM PRINTER";
constexpr std::string_view kVerificationFailed = "ERROR\nVERIFCATION OF CONFIGURATION DATA FAILED";
constexpr std::string_view kCouldNotReset = "ERROR\nCOULD NOT RESET PRINTER";

// The steps both jobs share, and the channel's open state, so that every way
// out closes what was opened exactly once.
class Job {
 public:
  Job(ConfigurationLink& link, ExchangeProgress& progress) : link_(link), progress_(progress) {}

  // The error path: report, close, and stay until the user closes the dialog.
  int Fail(std::string_view message) {
    // The connection is closed before the wait, so the printer is not held while the user reads
    // the message.
    progress_.Error(message);
    CloseIfOpen();
    progress_.WaitForStop();
    return 2;
  }

  // The stop path, checked before each phase after the first and after the
  // last.
  bool Cancelled(std::string_view status, uint32_t pause_ms) {
    // Without a stop request this has no effect at all. With one it does not touch the return
    // value, so the 2 set at the start of the job stands, and unlike Fail it does not wait for the
    // user.
    if (!progress_.StopRequested()) return false;
    progress_.Status(status);
    progress_.Wait(pause_ms, false);
    CloseIfOpen();
    return true;
  }

  // The one place that reports 1. It does not close anything, so it may be called just after
  // Close() has succeeded.
  int Succeed(std::string_view status) {
    progress_.Status(status);
    progress_.Wait(250, true);
    progress_.Completed();
    progress_.ReturnValue(1);
    progress_.WaitForStop();
    return 1;
  }

  void Begin(int phase, std::string_view text, std::string_view status) {
    progress_.PhaseActive(phase);
    progress_.PhaseText(phase, text);
    progress_.Status(status);
  }

  // Fail() is reached without this call, so a phase that went wrong stays marked as active and
  // shows where the job stopped.
  void End(int phase, std::string_view text) {
    progress_.PhaseText(phase, text);
    progress_.PhaseDone(phase);
  }

  bool Open() {
    Begin(0, "Opening connection to printer ....", "\nOPENING CONNECTION TO PRINTER");
    // A failed open leaves the channel null, and the Fail() that follows then has nothing to
    // close.
    channel_ = link_.Open();
    if (!channel_) return false;
    End(0, "Connection to printer opened");
    return true;
  }

  bool Close(int phase) {
    Begin(phase, "Closing connection to printer ....", "\nCLOSING CONNECTION TO PRINTER");
    // Cleared before the link is closed: if that fails, Fail() finds no open channel and does not
    // close a second time.
    channel_ = nullptr;
    if (!link_.Close()) return false;
    End(phase, "Connection to printer closed");
    return true;
  }

  bool Write(std::span<const uint8_t> bytes) {
    // A short write counts as a failure. The channel is not tested for null, so Open() must have
    // succeeded before.
    return channel_->Write(bytes, kExchangeTimeoutMs) == bytes.size();
  }
  bool Read(std::span<uint8_t> bytes) { return channel_->Read(bytes, kExchangeTimeoutMs) == bytes.size(); }

  // The configuration answer's head, 1B FF 47 n, then its n bytes.
  bool ReadBlock(std::span<uint8_t> block) {
    std::array<uint8_t, 4> head{};
    if (!Read(head)) return false;
    // The answer has to announce exactly the length the caller expects: a buffer of 173 bytes
    // needs AD as the fourth byte.
    const std::array<uint8_t, 4> expected{0x1B, 0xFF, pcl::kAnswerConfiguration, static_cast<uint8_t>(block.size())};
    // The data are read just after a matching head, so an unexpected answer leaves the block
    // untouched.
    return head == expected && Read(block);
  }

  ExchangeProgress& progress() { return progress_; }

 private:
  void CloseIfOpen() {
    if (!channel_) return;
    channel_ = nullptr;
    link_.Close();
  }

  ConfigurationLink& link_;
  ExchangeProgress& progress_;
  dx::ByteChannel* channel_ = nullptr;
};

// The length travels in one byte, so 255 is the limit; 256 would be sent as 0.
bool ValidLength(size_t length) { return length >= 2 && length <= 255; }

}  // namespace

// The data are read straight into the caller's buffer. After a checksum error or a late stop it
// holds received bytes although the result is 2, so use it just when the result is 1.
int RequestConfiguration(ConfigurationLink& link, ExchangeProgress& progress, std::span<uint8_t> buffer) {
  constexpr std::string_view kCancelled = "\nREQUESTING CONFIGURATION DATA FROM PRINTER CANCELLED";
  progress.ReturnValue(2);
  progress.Title("TREVALO CONFIGURATION TOOL - REQUESTING CONFIGURATION DATA FROM PRINTER ...");
  progress.PhaseText(0, "Open connection to printer");
  progress.PhaseText(1, "Send configuration data request to printer");
  progress.PhaseText(2, "Receiving configuration data from printer");
  progress.PhaseText(3, "Close connection to printer");
  Job job(link, progress);
  // Tested before the connection is opened but after the dialog is set up, so that the message
  // appears in a complete dialog.
  if (buffer.data() == nullptr || !ValidLength(buffer.size())) return job.Fail(kInvalidParameters);

  if (!job.Open()) return job.Fail(kCouldNotOpen);
  if (job.Cancelled(kCancelled, 1000)) return 2;

  job.Begin(1, "Sending configuration data request to printer ....", "\nSENDING CONFIGURATION DATA REQUEST TO PRINTER\n");
  if (!job.Write(kRequestCommand)) return job.Fail(kCouldNotSendRequest);
  job.End(1, "Configuration data request sent to printer");
  if (job.Cancelled(kCancelled, 1000)) return 2;

  job.Begin(2, "Receiving configuration data from printer ....", "\nRECEIVING CONFIGURATION DATA FROM PRINTER\n");
  if (!job.ReadBlock(buffer)) return job.Fail(kCouldNotReceive);
  // ReadBlock() compares head and length; damage within the data is found here.
  if (!ChecksumMatches(buffer)) return job.Fail(kChecksumMismatch);
  job.End(2, "Configuration data received from printer");
  if (job.Cancelled(kCancelled, 1000)) return 2;

  if (!job.Close(3)) return job.Fail(kCouldNotClose);
  if (job.Cancelled(kCancelled, 1000)) return 2;
  return job.Succeed("\nRECEIVING CONFIGURATION DATA FROM PRINTER COMPLETED");
}

int SendConfiguration(ConfigurationLink& link, ExchangeProgress& progress, std::span<uint8_t> block, bool reset) {
  constexpr std::string_view kCancelled = "\nSENDING CONFIGURATION DATA TO PRINTER CANCELLED";
  // Without a reset the close phase moves up to 3, so the dialog shows no gap.
  const int close_phase = reset ? 4 : 3;
  progress.ReturnValue(2);
  progress.Title("TREVALO CONFIGURATION TOOL - SENDING CONFIGURATION DATA TO PRINTER ...");
  progress.PhaseText(0, "Open connection to printer");
  progress.PhaseText(1, "Send configuration data to printer");
  progress.PhaseText(2, "Receive configuration data from printer");
  if (reset) progress.PhaseText(3, "Reset printer");
  progress.PhaseText(close_phase, "Close connection to printer");
  Job job(link, progress);
  if (block.data() == nullptr || !ValidLength(block.size())) return job.Fail(kInvalidParameters);

  if (!job.Open()) return job.Fail(kCouldNotOpen);
  if (job.Cancelled(kCancelled, 250)) return 2;

  job.Begin(1, "Sending configuration data to printer ....", "\nSENDING CONFIGURATION DATA TO PRINTER\n");
  const std::array<uint8_t, 4> head{0x1B, 0xFF, kUploadCode, static_cast<uint8_t>(block.size())};
  if (!job.Write(head)) return job.Fail(kCouldNotSend);
  // Sealing changes the caller's block in place. It has to come before the write, and the
  // comparison further down then uses the same sealed bytes.
  SealBlock(block);
  if (!job.Write(block)) return job.Fail(kCouldNotSend);
  std::array<uint8_t, 4> acknowledgement{};
  // Four bytes have to arrive and match exactly; a short or different answer gets the same
  // message.
  if (!job.Read(acknowledgement) || !std::ranges::equal(acknowledgement, kUploadAcknowledgement)) {
    return job.Fail(kNoResponse);
  }
  job.End(1, "Configuration data sent to printer");
  // From here on a stop ends the job but does not take back what the printer has acknowledged: the
  // result is 2 although the new data were sent.
  if (job.Cancelled(kCancelled, 250)) return 2;

  job.Begin(2, "Receiving configuration data from printer ....", "\nRECEIVING CONFIGURATION DATA FROM PRINTER\n");
  if (!job.Write(kRequestCommand)) return job.Fail(kCouldNotSendRequest);
  // A separate buffer of the same size, so that the block that was sent is still there to compare
  // with.
  std::vector<uint8_t> read_back(block.size());
  if (!job.ReadBlock(read_back)) return job.Fail(kCouldNotReceive);
  // Byte for byte, the reserved bytes too: the checksum alone would pass a
  // block the printer kept only in part.
  if (!std::ranges::equal(read_back, block)) return job.Fail(kVerificationFailed);
  job.End(2, "Configuration data received from printer");
  if (job.Cancelled(kCancelled, 250)) return 2;

  // The reset waits until the data have been verified, and it needs the connection still open, so
  // it stands between the comparison and the close.
  if (reset) {
    job.Begin(3, "Resetting printer ....", "\nRESETTING PRINTER\n");
    progress.Wait(500, false);
    if (!job.Write(kResetCommand)) return job.Fail(kCouldNotReset);
    progress.Wait(500, false);
    job.End(3, "Printer resetted");
    if (job.Cancelled(kCancelled, 250)) return 2;
  }

  if (!job.Close(close_phase)) return job.Fail(kCouldNotClose);
  // A stop is honoured even after the close. The channel is already cleared, so the connection is
  // not closed again.
  if (job.Cancelled(kCancelled, 250)) return 2;
  return job.Succeed("\nSENDING CONFIGURATION DATA TO PRINTER COMPLETED");
}

}  // namespace twl::configuration
