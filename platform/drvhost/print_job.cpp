#include "platform/drvhost/print_job.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"
#include "platform/drvhost/render_host.h"
#include "platform/imaging/picture.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/model_data.h"
#include "platform/spooler/printers.h"

namespace platform::drvhost {
namespace {

namespace spooler = platform::spooler;

std::optional<uint32_t> Fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return std::nullopt;
}

// Spool data goes into the open document of the printer handle in pieces of
// up to kPiece bytes, as a driver buffers its output: the plug-in writes a
// dot line or a command at a time, hundreds to a ticket, and each spooler
// write looks at the job's state. A write the spooler refuses fails the
// plug-in's write that filled the piece, or the last flush.
class JobSpoolSink : public SpoolSink {
 public:
  explicit JobSpoolSink(spooler::PrinterHandle printer) : printer_(printer) { buffer_.reserve(kPiece); }
  bool Write(std::span<const uint8_t> bytes) override {
    if (failed_) return false;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return buffer_.size() < kPiece || Flush();
  }
  // Writes what is buffered; false when the spooler refused this or an
  // earlier piece.
  bool Flush() {
    if (!failed_ && !buffer_.empty()) {
      uint32_t written = 0;
      failed_ = !spooler::WritePrinter(printer_, buffer_.data(), static_cast<uint32_t>(buffer_.size()), &written) ||
                written != buffer_.size();
      buffer_.clear();
    }
    return !failed_;
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  spooler::PrinterHandle printer_;
  std::vector<uint8_t> buffer_;
  bool failed_ = false;
};

// What the universal driver takes from the printer's driver: the plug-in it
// names and the model's data.
struct PrinterDriver {
  std::filesystem::path plugin;
  spooler::ModelData model;
};

std::optional<PrinterDriver> ReadPrinterDriver(spooler::PrinterHandle printer, std::string* message) {
  uint32_t needed = 0;
  spooler::GetPrinterDriver(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint8_t> block(needed ? needed : 1);
  if (!spooler::GetPrinterDriver(printer, nullptr, 2, block.data(), static_cast<uint32_t>(block.size()), &needed)) {
    Fail(message, "the printer's driver information cannot be read (error " + std::to_string(GetLastError()) + ")");
    return std::nullopt;
  }
  const auto* info = reinterpret_cast<const spooler::DriverInfo2*>(block.data());
  const std::string driver_path = info->driver_path ? info->driver_path : "";
  const std::string data_file = info->data_file ? info->data_file : "";
  auto plugin = WindowsPathToMachinePath(driver_path);
  if (!plugin) {
    Fail(message, "the driver path " + driver_path + " is not a path of this machine");
    return std::nullopt;
  }
  auto data_path = WindowsPathToMachinePath(data_file);
  if (!data_path) {
    Fail(message, "the driver data file " + data_file + " is not a path of this machine");
    return std::nullopt;
  }
  std::string why;
  auto model = spooler::LoadModelData(*data_path, &why);
  if (!model) {
    Fail(message, "the driver data file " + data_file + " cannot be used: " + why);
    return std::nullopt;
  }
  return PrinterDriver{std::move(*plugin), std::move(*model)};
}

// The paper of the device mode in 0.1 mm: its own size when it sets one,
// else the driver's size of its paper number.
bool PaperSize(const std::string& printer_name, const spooler::DeviceMode& mode, int32_t* width, int32_t* length) {
  const int32_t count = spooler::DeviceCapabilities(printer_name.c_str(), nullptr, spooler::kDcPapers, nullptr, &mode);
  if (count <= 0) return false;
  std::vector<uint16_t> papers(static_cast<size_t>(count));
  std::vector<spooler::PaperExtent> sizes(static_cast<size_t>(count));
  if (spooler::DeviceCapabilities(printer_name.c_str(), nullptr, spooler::kDcPapers, papers.data(), &mode) != count ||
      spooler::DeviceCapabilities(printer_name.c_str(), nullptr, spooler::kDcPaperSize, sizes.data(), &mode) != count) {
    return false;
  }
  *width = sizes[0].width;
  *length = sizes[0].length;
  for (int32_t i = 0; i < count; ++i) {
    if (papers[static_cast<size_t>(i)] == static_cast<uint16_t>(mode.paper_size)) {
      *width = sizes[static_cast<size_t>(i)].width;
      *length = sizes[static_cast<size_t>(i)].length;
    }
  }
  if ((mode.fields & spooler::kDmPaperWidth) && mode.paper_width > 0) *width = mode.paper_width;
  if ((mode.fields & spooler::kDmPaperLength) && mode.paper_length > 0) *length = mode.paper_length;
  return *width > 0 && *length > 0;
}

uint32_t Dots(int32_t tenths_of_mm, uint32_t dots_per_inch) {
  return static_cast<uint32_t>((int64_t{tenths_of_mm} * dots_per_inch + 127) / 254);
}

// Dots across the paper: the head's printable width from the model data,
// unless the paper is narrower than that. A paper of the head's own width
// comes to a fraction of a dot less at a whole number of dots per inch
// (80 mm are 639.4 dots at 203 dpi), so it counts as the head's width;
// rounding it down would leave the head's last column unprinted.
uint32_t DotsAcross(int32_t tenths_of_mm, uint32_t dots_per_inch, const spooler::ModelData& model) {
  if (model.printable_width <= 0) return Dots(tenths_of_mm, dots_per_inch);
  const auto paper = static_cast<uint32_t>((int64_t{tenths_of_mm} * dots_per_inch + 253) / 254);
  return std::min(static_cast<uint32_t>(model.printable_width), paper);
}

}  // namespace

std::optional<uint32_t> PrintOnPrinter(const PrintRequest& request, std::string* message) {
  spooler::ScopedPrinter printer(request.printer_name.c_str(), spooler::PrinterAccess::kUse);
  if (!printer) {
    return Fail(message, "cannot open printer \"" + request.printer_name + "\" (error " +
                             std::to_string(GetLastError()) + ")");
  }
  std::optional<platform::imaging::Picture> picture;
  if (!request.picture.empty()) {
    std::string why;
    picture = platform::imaging::LoadPicture(request.picture, &why);
    if (!picture) return Fail(message, why);
  }

  // The printer's device mode for this document: its defaults, turned when
  // asked.
  const int32_t size = spooler::DocumentProperties(printer.get(), nullptr, nullptr, nullptr, 0);
  if (size <= 0) return Fail(message, "the printer has no device mode (error " + std::to_string(GetLastError()) + ")");
  std::vector<uint8_t> device_mode(static_cast<size_t>(size));
  auto* mode = reinterpret_cast<spooler::DeviceMode*>(device_mode.data());
  spooler::DeviceMode turn{};
  turn.layout_version = spooler::kDeviceModeLayoutVersion;
  turn.size = sizeof turn;
  turn.fields = spooler::kDmOrientation;
  turn.orientation = request.landscape ? spooler::kOrientationLandscape : spooler::kOrientationPortrait;
  if (spooler::DocumentProperties(printer.get(), nullptr, mode, &turn, spooler::kDmOutBuffer | spooler::kDmInBuffer) !=
      spooler::kIdOk) {
    return Fail(message, "the printer's device mode cannot be read (error " + std::to_string(GetLastError()) + ")");
  }
  int32_t paper_width = 0;
  int32_t paper_length = 0;
  if (!PaperSize(request.printer_name, *mode, &paper_width, &paper_length)) {
    return Fail(message, "the printer's driver offers no paper");
  }

  auto driver = ReadPrinterDriver(printer.get(), message);
  if (!driver) return std::nullopt;

  DocumentSetup setup;
  setup.printer = printer.get();
  setup.printer_name = Cp1252ToUtf16(request.printer_name);
  setup.dots_per_inch = mode->print_quality > 0 ? static_cast<uint32_t>(mode->print_quality) : 203;
  setup.paper_width = DotsAcross(paper_width, setup.dots_per_inch, driver->model);
  setup.paper_length = Dots(paper_length, setup.dots_per_inch);
  setup.band_height = request.band_height;
  setup.device_mode = device_mode;
  if (setup.paper_width == 0 || setup.paper_length == 0 || setup.paper_width > kMaxPageSide ||
      setup.paper_length > kMaxPageSide) {
    return Fail(message, "the paper size is out of range");
  }

  const uint32_t page_width = request.landscape ? setup.paper_length : setup.paper_width;
  const uint32_t page_height = request.landscape ? setup.paper_width : setup.paper_length;
  const bool test_pattern = !picture;
  // Drawn band by band while the plug-in takes the bands.
  const std::unique_ptr<Page> page = picture ? MakePicturePage(std::move(*picture), page_width, page_height)
                                             : MakeTestPatternPage(page_width, page_height);
  if (!page) return Fail(message, "the page cannot be rendered");

  const std::filesystem::path plugin_path =
      request.plugin_override.empty() ? driver->plugin : request.plugin_override;
  auto host = RenderHost::Open(plugin_path, message);
  if (!host) return std::nullopt;

  std::string document = request.document_name;
  if (document.empty()) document = test_pattern ? "Test pattern" : request.picture.filename().string();
  setup.document_name = Cp1252ToUtf16(document);
  spooler::DocInfo1 info{document.c_str(), nullptr, "RAW"};
  const uint32_t job_id = spooler::StartDocPrinter(printer.get(), 1, &info);
  if (job_id == 0) return Fail(message, "cannot start the job (error " + std::to_string(GetLastError()) + ")");
  setup.job_id = job_id;
  JobSpoolSink sink(printer.get());
  // On failure the handle closes with the document still open, which
  // deletes the job: half a ticket is never queued.
  const Page* pages[] = {page.get()};
  if (!host->PrintDocument(setup, pages, sink, message)) return std::nullopt;
  if (!sink.Flush()) return Fail(message, "the spool data could not be written");
  if (!spooler::EndDocPrinter(printer.get())) {
    return Fail(message, "cannot queue the job (error " + std::to_string(GetLastError()) + ")");
  }
  return job_id;
}

}  // namespace platform::drvhost
