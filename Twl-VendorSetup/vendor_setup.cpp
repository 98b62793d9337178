/*
 * Gives a printer the paper source, form and monochrome setting that match its driver's default
 * bin, and restarts the spooler service when its ports are free. PrinterNameOfCommandLine cuts the
 * name out of the module's argument, and SetPrinterDefaults takes that name, edits a copy of the
 * printer's device mode, has the driver merge it, stores it and then broadcasts the change.
 * RestartIdleSpooler depends on neither: it polls FindPortInUse, which looks at every local
 * printer's queue and channel, until nothing is in use or the bound passes. No state is kept
 * between calls, and failures come back as false or an empty result.
 */
#include "Twl-VendorSetup/vendor_setup.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/driver_settings.h"
#include "common/print_mon_info.h"
#include "platform/core/tick.h"
#include "platform/install/service_manager.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/ui/broadcast.h"

namespace twl::vendor_setup {
namespace {

namespace spl = platform::spooler;

// The names of a capability with fixed-size entries, each cut at its NUL.
std::vector<std::string> Names(const std::string& printer, const char* port, uint16_t capability, size_t size,
                               int32_t count) {
  // The count must be positive and come from a size query made just before: DeviceCapabilities is
  // given no buffer length, so the block has to fit what it writes.
  std::vector<char> block(static_cast<size_t>(count) * size);
  if (spl::DeviceCapabilities(printer.c_str(), port, capability, block.data(), nullptr) != count) return {};
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    const char* name = block.data() + static_cast<size_t>(i) * size;
    // A name that fills its whole entry has no NUL, so the length is bounded by the entry size.
    names.emplace_back(name, strnlen(name, size));
  }
  return names;
}

// The numeric twin of Names. Both return exactly count entries or none, which lets callers pair a
// number with a name by index.
std::vector<uint16_t> Numbers(const std::string& printer, const char* port, uint16_t capability, int32_t count) {
  std::vector<uint16_t> numbers(static_cast<size_t>(count));
  if (spl::DeviceCapabilities(printer.c_str(), port, capability, numbers.data(), nullptr) != count) return {};
  return numbers;
}

// Whether a program's channel holds the printer's port, as the print
// monitor's state record of the printer says. A printer without a record
// (no print monitor of the line serves it) holds nothing. The monitor's own
// holds (its status inquiry, its plug-in's calls) are short and end cleanly
// with the service, so they keep nobody waiting.
bool ChannelHoldsPort(const char* printer_name) {
  spl::ScopedPrinter printer(printer_name, spl::PrinterAccess::kUse);
  if (!printer) return false;
  PrintMonInfo record{};
  uint32_t type = 0;
  uint32_t needed = 0;
  // The temporary strings live until the whole condition is evaluated, so their pointers stay
  // valid during the call. Size and version must both match before LockOwner is read; a record of
  // another layout counts as no hold.
  if (spl::GetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(),
                            std::string(kPrintMonInfoValueName).c_str(), &type, reinterpret_cast<uint8_t*>(&record),
                            sizeof record, &needed) != 0 ||
      needed != sizeof record || record.Version != kPrintMonInfoVersion) {
    return false;
  }
  return record.LockOwner == kLockOwnerPipeClient;
}

// Whole seconds are shown as such: 2000 gives "2 s", 1500 gives "1500 ms".
std::string Duration(uint32_t ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A manager or service that can't be opened or queried counts as not running, so the caller then
// leaves the service alone.
bool SpoolerRuns() {
  namespace install = platform::install;
  auto manager = install::ServiceManager::Open(install::ServiceAccess::kQuery);
  auto service =
      manager ? manager->OpenService(install::kSpoolerServiceName, install::ServiceAccess::kQuery) : nullptr;
  install::ServiceState state{};
  return service && service->QueryState(&state) && state == install::kServiceRunning;
}

}  // namespace

std::optional<std::string> PrinterNameOfCommandLine(const char* command_line) {
  if (!command_line) return std::nullopt;
  // The scan stops one character past the limit, enough to tell a line that is too long without
  // reading further.
  const size_t length = strnlen(command_line, kMaxCommandLine + 1);
  if (length == 0 || length > kMaxCommandLine) return std::nullopt;
  const std::string_view text(command_line, length);
  size_t position = 0;
  // Index 0 is not tested, as position already starts there. With C:\x\"Bar the last backslash is
  // at 4, the skip below moves position to 6, no closing quote is found, and end becomes 8, the
  // last index: the name is "Ba".
  for (size_t i = length - 1; i >= 1; --i) {
    if (text[i] == '\\') {
      position = i;
      break;
    }
  }
  while (position < length && (text[position] == '\\' || text[position] == '"')) ++position;
  // Never the last character: it is the closing quote of a well-formed line.
  const size_t end = std::min(text.find('"', position), length - 1);
  if (end <= position || end - position > kMaxPrinterName) return std::nullopt;
  return std::string(text.substr(position, end - position));
}

bool SetPrinterDefaults(const std::string& printer_name) {
  spl::ScopedPrinter printer(printer_name.c_str(), spl::PrinterAccess::kFull);
  if (!printer) return false;
  uint32_t needed = 0;
  spl::GetPrinter(printer.get(), 2, nullptr, 0, &needed);
  std::vector<uint8_t> block(needed ? needed : 1);
  if (!spl::GetPrinter(printer.get(), 2, block.data(), static_cast<uint32_t>(block.size()), &needed)) return false;
  // A shallow copy: its strings and device mode still point into block, which must outlive the
  // SetPrinter call below.
  spl::PrinterInfo2 info = *reinterpret_cast<const spl::PrinterInfo2*>(block.data());

  // The printer's device mode, or the driver's default one.
  std::vector<uint8_t> mode_bytes;
  if (info.device_mode) {
    const auto* mode = info.device_mode;
    // The copy takes the mode's total size, not just the size of the structure, so data that
    // follows the fixed part is kept.
    mode_bytes.assign(reinterpret_cast<const uint8_t*>(mode),
                      reinterpret_cast<const uint8_t*>(mode) + spl::DeviceModeTotalSize(*mode));
  } else {
    const int32_t size = spl::DocumentProperties(printer.get(), nullptr, nullptr, nullptr, 0);
    if (size <= 0) return false;
    mode_bytes.resize(static_cast<size_t>(size));
    if (spl::DocumentProperties(printer.get(), nullptr, reinterpret_cast<spl::DeviceMode*>(mode_bytes.data()),
                                nullptr, spl::kDmOutBuffer) != spl::kIdOk) {
      return false;
    }
  }
  auto* mode = reinterpret_cast<spl::DeviceMode*>(mode_bytes.data());

  const char* port = info.port_name;
  const int32_t bins = spl::DeviceCapabilities(printer_name.c_str(), port, spl::kDcBins, nullptr, nullptr);
  if (bins <= 0) return false;
  const std::vector<uint16_t> bin_numbers = Numbers(printer_name, port, spl::kDcBins, bins);
  const std::vector<std::string> bin_names = Names(printer_name, port, spl::kDcBinNames, spl::kBinNameSize, bins);
  if (bin_numbers.empty() || bin_names.empty()) return false;
  const char* form = nullptr;
  // The last matching bin wins. With M24 as bin 7 followed by M37 as bin 15, the source ends as 15
  // and the form as M37's. With no match, form stays null and the mode keeps its values.
  for (size_t i = 0; i < bin_names.size(); ++i) {
    const bool m24 = bin_names[i] == kM24Bin;
    const bool m37 = bin_names[i] == kM37Bin;
    if (!m24 && !m37) continue;
    mode->default_source = static_cast<int16_t>(bin_numbers[i]);
    mode->color = spl::kColorMonochrome;
    form = m37 ? kM37Form : kM24Form;
  }

  if (form) {
    const int32_t papers = spl::DeviceCapabilities(printer_name.c_str(), port, spl::kDcPapers, nullptr, nullptr);
    const std::vector<uint16_t> paper_numbers =
        papers > 0 ? Numbers(printer_name, port, spl::kDcPapers, papers) : std::vector<uint16_t>{};
    const std::vector<std::string> paper_names =
        papers > 0 ? Names(printer_name, port, spl::kDcPaperNames, spl::kPaperNameSize, papers)
                   : std::vector<std::string>{};
    // Either list is empty if its query failed, so both sizes bound the loop. If no paper has the
    // form's exact name, form and paper size stay as they were, though source and colour are
    // already set.
    for (size_t i = 0; i < paper_names.size() && i < paper_numbers.size(); ++i) {
      if (paper_names[i] != form) continue;
      std::memset(mode->form_name, 0, sizeof mode->form_name);
      // At most one byte less than the field is copied, so the cleared field keeps its closing
      // NUL.
      std::memcpy(mode->form_name, form, std::min(std::strlen(form), sizeof mode->form_name - 1));
      mode->paper_size = static_cast<int16_t>(paper_numbers[i]);
      break;
    }
  }

  // The mask is replaced, not extended: just these four members are marked as set for the driver's
  // merge, which reads and writes the same buffer.
  mode->fields = spl::kDmPaperSize | spl::kDmDefaultSource | spl::kDmColor | spl::kDmFormName;
  if (spl::DocumentProperties(printer.get(), nullptr, mode, mode, spl::kDmInBuffer | spl::kDmOutBuffer) !=
      spl::kIdOk) {
    return false;
  }
  info.device_mode = mode;
  if (!spl::SetPrinter(printer.get(), 2, &info, 0)) return false;
  // Programs that hold the printer's device mode read it again.
  platform::ui::BroadcastTextMessage(platform::ui::msg::kDevModeChange, printer_name, kDevModeBroadcastTimeoutMs);
  return true;
}

// False means the printers could not be listed; true with an empty in_use means that no port is in
// use.
bool FindPortInUse(std::optional<PortInUse>* in_use) {
  in_use->reset();
  uint32_t needed = 0;
  uint32_t count = 0;
  spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<uint8_t> block(needed ? needed : 1);
  if (!spl::EnumPrinters(spl::kPrinterEnumLocal, nullptr, 2, block.data(), static_cast<uint32_t>(block.size()),
                         &needed, &count)) {
    return false;
  }
  const auto* printers = reinterpret_cast<const spl::PrinterInfo2*>(block.data());
  // A queued job is told before a channel: it is what keeps the service
  // from the restart when the bound passes.
  for (uint32_t i = 0; i < count; ++i) {
    const spl::PrinterInfo2& printer = printers[i];
    const bool channel = printer.printer_name && ChannelHoldsPort(printer.printer_name);
    // A channel is recorded only if nothing is yet, while a job replaces it and ends the search.
    // If the first printer has a channel and the third two jobs, the third is reported.
    if (printer.job_count == 0 && (!channel || *in_use)) continue;
    *in_use = PortInUse{printer.printer_name ? printer.printer_name : "", printer.port_name ? printer.port_name : "",
                        printer.job_count, channel};
    if (printer.job_count > 0) break;
  }
  return true;
}

bool RestartIdleSpooler(const RestartPacing& pacing) {
  namespace install = platform::install;
  // The same function paces the polls, the stop and the start, so a caller that supplies one sees
  // every pause.
  const install::ServiceWait wait = pacing.wait ? pacing.wait : install::ServiceWait([](uint32_t ms) {
    platform::Sleep(ms);
  });
  const auto say = [&pacing](const std::string& line) {
    if (pacing.say) {
      pacing.say(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  };
  if (!SpoolerRuns()) return false;

  // A restart cuts every port's job and channel: it waits for them, a while.
  const uint32_t limit = pacing.ports_in_use_wait_ms;
  std::optional<PortInUse> in_use;
  if (!FindPortInUse(&in_use)) return false;
  if (in_use) {
    say("vendor setup: the spooler service restarts once printer \"" + in_use->printer + "\" is done with port " +
        in_use->port + " (" + (in_use->queued_jobs > 0 ? "a job is queued" : "a program's channel holds it") +
        "), waiting at most " + Duration(limit));
  }
  // The bound adds up the requested pauses, not the time spent listing printers. Each poll
  // refreshes in_use, so the loop ends as soon as the ports are free, and a limit of 0 means no
  // polling.
  for (uint32_t waited = 0; in_use && waited < limit; waited += kPortsInUsePollMs) {
    wait(kPortsInUsePollMs);
    if (!FindPortInUse(&in_use)) return false;
  }
  // Past the bound the two cases differ: a queued job prevents the restart, a channel alone does
  // not.
  if (in_use && in_use->queued_jobs > 0) {
    say("vendor setup: the spooler service is not restarted: printer \"" + in_use->printer + "\" still has " +
        std::to_string(in_use->queued_jobs) + " queued job(s) after " + Duration(limit));
    return false;
  }
  if (in_use) {
    say("vendor setup: not waited longer than " + Duration(limit) +
        ": the spooler service restarts although a program's channel still holds port " + in_use->port +
        " of printer \"" + in_use->printer + "\"");
  }
  // Somebody may have stopped the service meanwhile; it stays as they left it.
  if (!SpoolerRuns()) return false;
  const bool stopped = install::StopServiceAndWait(install::kSpoolerServiceName, wait);
  wait(1000);
  // The start is tried even if the stop reported failure, so that the service isn't left down; the
  // result is true only if both succeeded.
  const bool started = install::StartServiceAndWait(install::kSpoolerServiceName, wait);
  wait(1000);
  return stopped && started;
}

}  // namespace twl::vendor_setup
