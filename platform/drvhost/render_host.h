// The universal printer driver's side of a rendering plug-in: it loads the
// plug-in module, creates its object, publishes the driver's service
// interface, asks for its information, lets it set its part of the device
// mode, takes its hook table, and prints documents: each page is drawn a
// 24-bit band at a time, each band as it goes through the plug-in's
// ImageProcessing, between the driver functions StartDoc, StartPage,
// StartBanding, NextBand, SendPage and EndDoc, each called through the
// plug-in's hook when it lists one. Only one band of a page is ever held.
// Everything the plug-in writes into the spool goes to a SpoolSink.
//
// One thread uses a RenderHost at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/drvhost/page_image.h"
#include "platform/drvhost/plugin_module.h"
#include "platform/drvhost/rendering_abi.h"

namespace platform::drvhost {

// Where the spool data of a document goes.
class SpoolSink {
 public:
  virtual ~SpoolSink() = default;
  // Appends the bytes; false when they could not all be taken.
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
};

class MemorySpoolSink : public SpoolSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return true;
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// One document to print.
struct DocumentSetup {
  platform::spooler::PrinterHandle printer = nullptr;  // handed to the plug-in; may be null
  std::u16string printer_name;
  std::u16string document_name;
  uint32_t job_id = 0;
  // The document's device mode, public part and private part as one block
  // (platform/spooler/device_mode.h); its orientation decides portrait or
  // landscape.
  std::vector<uint8_t> device_mode;
  // The paper in dots across and along it, and the resolution.
  uint32_t paper_width = 0;
  uint32_t paper_length = 0;
  uint32_t dots_per_inch = 203;
  // Rows per band (the last band of a page may have fewer).
  uint32_t band_height = 128;
};

class RenderHost {
 public:
  // Loads the rendering plug-in at `path` and brings it up to the point of
  // printing: object, service interface, information, implemented methods,
  // EnableDriver. Nothing, with `message` saying why, when any step fails.
  static std::unique_ptr<RenderHost> Open(const std::filesystem::path& path, std::string* message = nullptr);
  // DisableDriver, then the object and the module are released.
  ~RenderHost();
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // The plug-in's signature and version (GetInfo).
  uint32_t signature() const { return signature_; }
  uint32_t version() const { return version_; }

  // The plug-in's private device-mode part for a stored private part
  // `stored` (may be empty): its defaults, converted from `stored` when that
  // is a whole part of a plug-in (header size within the bytes given).
  // Nothing when the plug-in refuses.
  std::optional<std::vector<uint8_t>> PluginDevMode(const platform::spooler::DeviceMode* public_mode,
                                                    std::span<const uint8_t> stored, std::string* message);

  // Prints `pages` as one document into `sink`: enables a device, runs the
  // driver functions and bands through the plug-in, disables the device. A
  // band whose rows the page leaves white is handed over marked blank.
  // Pages are given upright as the application sees them: in landscape
  // `width` runs along the paper, and so does the device's horizontal count
  // and every band; turning the page onto the paper is the plug-in's work.
  // False, with `message`, when a page does not fit the paper, the plug-in
  // fails a call (a page it cannot write fails the next StartPage or the
  // EndDoc), or the sink refuses data.
  bool PrintDocument(const DocumentSetup& setup, std::span<const Page* const> pages, SpoolSink& sink,
                     std::string* message);

 private:
  explicit RenderHost(PluginModule module) : module_(std::move(module)) {}
  // The plug-in's function for a driver function index, else the driver's.
  DriverFunction Function(uint32_t index) const;
  bool PrintPages(DeviceObject& device, Surface& surface, const DocumentSetup& setup,
                  std::span<const Page* const> pages, std::string* message);

  PluginModule module_;
  com::ComPtr<IPrintOemUni> plugin_;
  com::ComPtr<IPrintOemDriverUni> service_;
  uint32_t signature_ = 0;
  uint32_t version_ = 0;
  std::map<uint32_t, DriverFunction> hooks_;
};

}  // namespace platform::drvhost
