// One run of the service tool: the command line read, banner and usage
// printed, and the requested actions done for the named printer or for every
// printer of the product line, in enumeration order. The exit code is the
// tool's interface: 0 when every requested action happened, -1 otherwise
// (also when a printer's channel could not be opened: the run goes on with
// the other printers, but the script learns that an action did not happen).
//
// A run belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "Twl-ServiceTool/service_console.h"
#include "common/data_exchange/byte_channel.h"

namespace twl::svc {

// The printer's configuration block, carried between a printer and a
// configuration file. Each call prints its own progress and error lines and
// tells whether the transfer happened (a printer the upload leaves alone on
// purpose counts as done).
class PrinterConfigurationTransfer {
 public:
  virtual ~PrinterConfigurationTransfer() = default;
  // Reads the printer's block into the file (-getprtcfg).
  virtual bool Download(dx::ByteChannel& channel, const std::string& file, const ServiceConsole& console) = 0;
  // Writes the file's block into the printer (-setprtcfg); `named_printer`
  // when the run acts on the one printer named by -printer.
  virtual bool Upload(dx::ByteChannel& channel, const std::string& file, bool named_printer,
                      const ServiceConsole& console) = 0;
};

struct ServiceRunHooks {
  // Pauses between the steps that give the printer time; the platform's
  // Sleep when empty.
  std::function<void(uint32_t milliseconds)> pause;
  // The configuration exchange; without one, -getprtcfg and -setprtcfg fail.
  PrinterConfigurationTransfer* configuration = nullptr;
};

// Runs the tool on the arguments behind the program name; every piece of
// output goes to `sink` as it is made. Returns the exit code (0 or -1).
int RunServiceTool(std::span<const std::string> arguments, const ProgramIdentity& identity,
                   const ServiceConsole::Sink& sink, const ServiceRunHooks& hooks = {});

}  // namespace twl::svc
