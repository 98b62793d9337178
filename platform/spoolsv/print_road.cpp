/*
 * Passes a job's document to a printer port through a table of monitor functions, in one of two
 * ways. The language monitor road keeps a handle across jobs, so Open must have succeeded before
 * StartDoc uses it; the port monitor road gets its handle in StartDoc and gives it up in EndDoc,
 * so a set handle there means a job is under way. Both hold their tables as plain pointers, which
 * must stay valid as long as the road does.
 */
#include "platform/spoolsv/print_road.h"

#include <utility>

#include "platform/core/last_error.h"
#include "platform/portmon/port_monitor.h"

namespace platform::spoolsv {
namespace {

using spooler::MonitorHandle;
using spooler::PortHandle;

class LanguageMonitorRoad final : public PrintRoad {
 public:
  LanguageMonitorRoad(const LanguageMonitorTable* monitor, const PortMonitorTable* ports, std::string port,
                      std::string printer)
      : monitor_(monitor), ports_(ports), port_(std::move(port)), printer_(std::move(printer)) {}

  bool IsOpen() const override { return handle_ != nullptr; }

  bool Open() override {
    // Opening again would overwrite the handle and leave the first one with nobody to close it.
    if (handle_) return true;
    // A local, so that after a refusal handle_ is still null and IsOpen stays false, whatever the
    // call wrote.
    MonitorHandle handle = nullptr;
    if (!monitor_->OpenPortEx(port_.c_str(), printer_.c_str(), &handle, ports_)) return false;
    handle_ = handle;
    return true;
  }

  bool StartDoc(uint32_t job_id, const DocInfo1& document) override {
    return monitor_->StartDocPort(handle_, printer_.c_str(), job_id, 1, &document) != 0;
  }

  // Beside the port: between jobs a language monitor may hold the port open,
  // and the printer's line has one opener at a time.
  bool ResetPrinter() override { return portmon::ResetPrinterAtPort(port_.c_str()); }

  bool Write(const uint8_t* bytes, uint32_t count, uint32_t* written) override {
    *written = 0;
    return monitor_->WritePort(handle_, bytes, count, written) != 0;
  }

  bool EndDoc() override { return monitor_->EndDocPort(handle_) != 0; }
  bool ReportsJobEnd() const override { return true; }

  void Close() override {
    // The table may lack ClosePort; the handle is forgotten all the same.
    if (handle_ && monitor_->ClosePort) monitor_->ClosePort(handle_);
    handle_ = nullptr;
  }

 private:
  const LanguageMonitorTable* monitor_;
  const PortMonitorTable* ports_;
  std::string port_;
  std::string printer_;
  MonitorHandle handle_ = nullptr;
};

// The port is opened for each job, so a printer that was away (a socket that
// closed, a device unplugged) is reached again by the next job.
class PortMonitorRoad final : public PrintRoad {
 public:
  PortMonitorRoad(const PortMonitorTable* ports, std::string port, std::string printer)
      : ports_(ports), port_(std::move(port)), printer_(std::move(printer)) {}

  // Nothing is held between jobs, so a port that cannot be opened shows up in StartDoc.
  bool IsOpen() const override { return true; }
  bool Open() override { return true; }

  bool StartDoc(uint32_t job_id, const DocInfo1& document) override {
    PortHandle handle = nullptr;
    if (!ports_->OpenPort(port_.c_str(), &handle)) return false;
    if (!ports_->StartDocPort(handle, printer_.c_str(), job_id, 1, &document)) {
      // ClosePort may change the last error, and the caller is to see why StartDocPort refused.
      const uint32_t error = GetLastError();
      ports_->ClosePort(handle);
      SetLastError(error);
      return false;
    }
    handle_ = handle;
    return true;
  }

  bool ResetPrinter() override { return portmon::ResetPrinterAtPort(port_.c_str()); }

  bool Write(const uint8_t* bytes, uint32_t count, uint32_t* written) override {
    *written = 0;
    return ports_->WritePort(handle_, bytes, count, written) != 0;
  }

  bool ReportsJobEnd() const override { return false; }

  bool EndDoc() override {
    if (!handle_) return false;
    // The port is closed even when EndDocPort fails, so that the next StartDoc can open it anew.
    const bool ended = ports_->EndDocPort(handle_) != 0;
    ports_->ClosePort(handle_);
    handle_ = nullptr;
    return ended;
  }

  void Close() override {
    // A job still under way is ended first; EndDoc also closes the port.
    if (handle_) EndDoc();
  }

 private:
  const PortMonitorTable* ports_;
  std::string port_;
  std::string printer_;
  PortHandle handle_ = nullptr;
};

}  // namespace

std::unique_ptr<PrintRoad> MakeLanguageMonitorRoad(const LanguageMonitorTable* monitor, const PortMonitorTable* ports,
                                                   std::string port, std::string printer) {
  return std::make_unique<LanguageMonitorRoad>(monitor, ports, std::move(port), std::move(printer));
}

std::unique_ptr<PrintRoad> MakePortMonitorRoad(const PortMonitorTable* ports, std::string port, std::string printer) {
  return std::make_unique<PortMonitorRoad>(ports, std::move(port), std::move(printer));
}

}  // namespace platform::spoolsv
