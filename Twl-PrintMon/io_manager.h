// The input/output manager of a port record: it owns the printer port,
// opened through the port monitor that owns the port's transport, and lends
// it to one user at a time (print job, pipe client, plug-in, status inquiry)
// through a lock that is only ever tried, never waited for. The holder gets
// timed writes, reads with a small read-ahead, a drain of what the printer
// sent unasked, and the reset of the printer. Every operation reports to the
// log manager (state record and port log).
//
// A lost link (a port write or read that fails: the printer dropped the
// host, restarted, or its device went away) leaves the printer holding
// whatever part of a command or ticket reached it; the port monitor connects
// again at the next call and would pass the next bytes on as if nothing had
// happened. So once the link is lost, the printer is reset before any
// further byte, whoever holds the port next; and a holder that had written
// before the loss is cut: its further writes are refused (its data would
// print as the tail of a ticket the printer no longer has) until it resets
// the printer itself.
//
// The reset is the printer-class request where the port monitor offers it
// (USB, the simulated printer's socket). Where it does not (a serial line, a
// network printer) the printer is reset in its own language, in-band: the
// NUL fill that completes a command cut in its middle, then the reset
// command (pcl::kInBandReset). Those bytes must reach the printer whole; a
// reset that could not be written whole stays due, and goes on (or starts
// again, after a further loss) before the next byte.
//
// A process that ends in the middle of a holder's data (the spooler service
// killed inside a ticket) leaves the printer in the same state as a lost
// link, and the next process knows nothing of it unless it is told. So no
// byte goes to the printer before the port's hold mark (hold_mark.h) is set,
// and the mark is cleared only once the holder's data is known to have ended
// whole (EndedWhole). A port whose mark Start finds is reset before the first
// byte of whoever holds it first, in-band on every port: the reset then goes
// behind whatever the dead process had already handed to the link, so a
// ticket that went out whole still prints (and the printer can still tell
// of it), and only one that was cut is lost.
//
// Thread-safety: Lock, Unlock and the owner query may be called from any
// thread. The transfer operations (Write, Read, Drain, Reset, EndedWhole) are
// meant for the thread of the current holder and refuse every other owner;
// Start and Close are the port record's and must not race with the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Twl-PrintMon/hold_mark.h"
#include "Twl-PrintMon/log_manager.h"
#include "common/print_mon_info.h"
#include "platform/core/critical_section.h"
#include "platform/spooler/monitor_interface.h"

namespace twl::pm {

// Port time-outs set at the port monitor whenever the port is taken.
inline constexpr platform::spooler::CommTimeouts kPortTimeouts{0, 1, 1, 10, 10};
// No transfer waits longer than this, whatever time-out the caller gives.
inline constexpr uint32_t kMaxTransferMs = 60000;
// A drain keeps reading at least this long after the last write, since the
// printer's answer to it may still be on its way.
inline constexpr uint32_t kDrainQuietAfterWriteMs = 25;
// A drain never runs longer than this, nor discards more than this many
// bytes: a printer that never stops talking cannot keep the port forever.
inline constexpr uint32_t kMaxDrainMs = 2000;
inline constexpr uint32_t kMaxDrainBytes = 64 * 1024;
inline constexpr size_t kReadAheadSize = 64;

// A write goes to the port in pieces of at most this many bytes, so that a
// client that is gone is noticed within one piece (see Write).
inline constexpr uint32_t kWritePieceSize = 64 * 1024;

// An in-band reset asked by the holder (Reset) is given this long to go out;
// one made before a write has what is left of the write's time-out.
inline constexpr uint32_t kInBandResetTimeoutMs = 1000;

// How many of `left` bytes one port write takes: all of them when no time-out
// applies (`remaining_ms` 0), else at most kWritePieceSize.
uint32_t WritePieceSize(uint32_t left, uint32_t remaining_ms);

// The port time-outs for a write of `piece` bytes that must end within
// `remaining_ms` (not 0): kPortTimeouts, whose write time-out grows by 10 ms a
// byte, unless that would let the port call run past the remaining time; then
// the same with the write time-out cut to the remaining time.
platform::spooler::CommTimeouts PieceTimeouts(uint32_t piece, uint32_t remaining_ms);

class IoManager {
 public:
  explicit IoManager(LogManager& log);
  ~IoManager();
  IoManager(const IoManager&) = delete;
  IoManager& operator=(const IoManager&) = delete;

  // Takes a copy of the port monitor's functions and the names. A port whose
  // name begins with "COM" (exact case) is opened now, with one document
  // started, and stays open until Close; any other port is opened by each
  // Lock. False (nothing left open) when the COM port cannot be opened or its
  // document started, or a function the port needs is missing. A port whose
  // hold mark is found in the machine root gets an in-band reset before the
  // first byte of its first holder.
  bool Start(std::string_view printer_name, std::string_view port_name,
             const platform::spooler::PortMonitorTable& functions);

  // Takes the port for `owner` when nobody holds it; never waits. A port
  // other than COM is opened and a document started with the given printer
  // name, job id, level and document information; when that fails the port
  // stays closed and unlocked.
  bool Lock(LockOwner owner, std::string_view printer_name, uint32_t job_id, uint32_t level,
            const void* document_info);

  // Gives the port back; a port other than COM ends its document and is
  // closed. False when `owner` does not hold it.
  bool Unlock(LockOwner owner);

  // Writes until all bytes are written or min(timeout, 60 s) have passed (a
  // time-out of 0 makes exactly one port write, of everything). True when all
  // were written or any port write reported success; *written counts what
  // went out. The bytes go in pieces (WritePieceSize), each of which the
  // port ends within the time left (PieceTimeouts); the port's own time-outs
  // are back when the write returns.
  // After a lost link the reset goes out first (while the printer cannot be
  // reached, nothing is written and the write waits as for a port that takes
  // nothing). A holder that is cut, or becomes cut by this write, gets false
  // with kErrorDeviceNotConnected and no byte more.
  // `keep_writing`, when given, is asked before each port write: once it
  // says no, the write ends with what went out so far (the bytes' sender is
  // gone, and the rest is nobody's any more).
  bool Write(LockOwner owner, std::span<const uint8_t> bytes, uint32_t* written, uint32_t timeout_ms,
             const std::function<bool()>& keep_writing = {});

  // Hands out read-ahead bytes first, then reads the port until the count is
  // reached or min(timeout, 60 s) have passed (a time-out of 0: the
  // read-ahead and one port read). True when the count arrived or any port
  // read returned bytes; the caller checks *read.
  bool Read(LockOwner owner, std::span<uint8_t> buffer, uint32_t* read, uint32_t timeout_ms);

  // Reads and discards what the printer sent, until a read comes back empty
  // after the time-out (and at least 25 ms after the last write), bounded by
  // kMaxDrainMs and kMaxDrainBytes; then empties the read-ahead. A port that
  // tells that nothing waits counts as an empty read at once, instead of
  // waiting out its read time-out for bytes that are not there. False when
  // `owner` does not hold the port.
  bool Drain(LockOwner owner, uint32_t timeout_ms);

  // Resets the printer: the port monitor's printer-class request (whose
  // answer is not checked), or, where the port has none (the request answers
  // kErrorNotSupported), the in-band reset, written within
  // kInBandResetTimeoutMs; one that cannot go out whole now stays due and
  // goes out before the next byte to the printer. Empties the read-ahead.
  // False when `owner` does not hold the port or the port monitor has no
  // device request at all. A reset that reaches the printer settles a lost
  // link and ends the holder's cut.
  bool Reset(LockOwner owner);

  // Resets the printer in-band on any port, the reset request there or not:
  // the NUL fill and the reset command go behind everything written before
  // them, so a ticket the printer has taken whole before it is never lost
  // by it, however slowly the printer takes its data; only a ticket that
  // was cut is. Written within kInBandResetTimeoutMs; one that cannot go out
  // whole now stays due, in-band, until a lost link makes the port's own
  // reset due instead. False when `owner` does not hold the port.
  bool ResetInBand(LockOwner owner);

  // True while `owner` holds the port and is cut: the link was lost after it
  // had written, and it has not reset the printer since.
  bool Cut(LockOwner owner) const;

  // The holder's data ended whole: the printer answered behind it, or it
  // ended the way its sender ends a finished piece of work. The port's hold
  // mark is cleared, so a process that dies now leaves no reset due. False,
  // with the mark left, when `owner` does not hold the port, is cut, or a
  // reset is still due (then what the printer holds is not yet settled).
  bool EndedWhole(LockOwner owner);

  // Closes the port for good, unless someone holds it (the holder's Unlock
  // closes a port other than COM; the destructor closes what is left).
  void Close();

  LockOwner Owner() const { return owner_.load(); }
  bool IsComPort() const { return com_port_; }

 private:
  bool Holds(LockOwner owner) const;
  bool OpenAndStartDocument(std::string_view printer_name, uint32_t job_id, uint32_t level, const void* document_info);
  void EndDocumentAndClose();
  void SetTimeouts(const platform::spooler::CommTimeouts& timeouts = kPortTimeouts);
  // Whether a read now would find bytes; true when the port monitor cannot tell.
  bool InputWaiting();
  // A pause of `ms` that ends early once the printer has sent bytes.
  void AwaitInput(uint32_t ms);
  // A port write or read failed with the thread's last error: unless it only
  // timed out, the link is lost.
  void NoteFailedTransfer();
  // Resets the printer (see Reset), the in-band bytes within `budget_ms` (0:
  // within the port's own time-outs). True once the reset is made: the port
  // monitor took the request, or the in-band bytes have all gone out; false
  // while the printer cannot be reached.
  bool ResetPrinter(uint32_t budget_ms);
  // Writes what is still to go of the in-band reset; true once all of it has.
  bool WriteInBandReset(uint32_t budget_ms);
  // Sets the hold mark before bytes go to the printer; tried once a hold
  // when it cannot be stored (the port log says so), so no write waits on a
  // disk that refuses it.
  void MarkBeforeWriting();

  LogManager& log_;
  platform::spooler::PortMonitorTable functions_{};
  bool started_ = false;
  platform::CriticalSection section_;
  platform::spooler::PortHandle port_ = nullptr;
  bool document_open_ = false;
  std::atomic<LockOwner> owner_{kLockOwnerNone};
  std::string printer_name_;
  std::string port_name_;
  bool com_port_ = false;
  uint8_t read_ahead_[kReadAheadSize] = {};
  size_t read_ahead_count_ = 0;
  size_t read_ahead_start_ = 0;
  std::atomic<uint32_t> last_write_tick_{0};
  // The link was lost; the next byte to the printer waits for a reset.
  std::atomic<bool> reset_due_{false};
  // The reset that is due goes in-band, even where the port has a request.
  std::atomic<bool> in_band_due_{false};
  // How much of the in-band reset went out on the link as it is now.
  size_t in_band_reset_sent_ = 0;
  // The current holder has written, and was cut by a lost link.
  std::atomic<bool> holder_wrote_{false};
  std::atomic<bool> holder_cut_{false};
  // The port's mark in the machine root, from Start on; used by the holder.
  std::optional<HoldMark> mark_;
  // Setting the mark failed during the current hold.
  bool mark_refused_ = false;
};

}  // namespace twl::pm
