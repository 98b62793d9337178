// The hold mark of a port: a small file in the machine root that says a
// holder of the port (a print job, a pipe client, the plug-in, the status
// inquiry) has sent the printer bytes that have not yet been seen to end
// whole. It is made before a holder's first byte and removed once the
// holder's data is known to have ended whole (the printer answered behind a
// job, a pipe client disconnected cleanly). A process that dies in the
// middle of a ticket cannot remove it, so the next process to start the port
// finds it and resets the printer before any byte of its own: the printer
// may hold half a ticket or half a command of the dead process, which would
// otherwise print glued to the next holder's ticket.
//
// The file outlives a killed process; no disk sync is made for it, so only a
// power loss may lose it, as it may lose the registry's last moments.
//
// Not thread-safe: one caller at a time (the port's input/output manager
// calls it from the thread of the port's current holder, or while it starts).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace twl::pm {

// The file name of a port's mark: the port name in upper case (port names
// compare without regard to case), with every byte other than a letter, a
// digit, '-' or '_' written as '%' and two hex digits ("COM1:" gives
// "COM1%3A"), so that no port name can reach outside the folder.
std::string HoldMarkFileName(std::string_view port_name);

class HoldMark {
 public:
  // The mark of `port_name` in `folder`; touches nothing yet.
  HoldMark(std::filesystem::path folder, std::string_view port_name);
  HoldMark(const HoldMark&) = delete;
  HoldMark& operator=(const HoldMark&) = delete;

  // Looks at the disk: true when the mark is there (left by an earlier
  // process, or by this one). Anything in its place counts as the mark.
  bool Load();

  // Makes the mark unless it is known to be there; costs nothing then. The
  // folder is made when missing. False when it could not be made (it is then
  // not known to be there, and the next call tries again).
  bool Set();

  // Removes the mark when it is known to be there; costs nothing otherwise.
  // False when it could not be removed (it then still counts as there).
  bool Clear();

  // Whether the mark is there, as this object last made, removed or found it.
  bool IsSet() const { return set_; }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::string port_name_;
  bool set_ = false;
};

}  // namespace twl::pm
