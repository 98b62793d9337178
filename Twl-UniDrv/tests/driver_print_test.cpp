// The print road as a user meets it: a picture printed on an installed M37
// or M24 through the driver host and this plug-in, with the model's own
// driver data and settings, and the job's spool data printed by the
// simulated printer of the same model. What comes out is compared dot for
// dot with the picture.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/driver_settings.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/drvhost/print_job.h"
#include "platform/imaging/tests/sample_pictures.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"
#include "sim/printer.h"

namespace {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;
namespace imaging = platform::imaging;

const fs::path kDriverFolder = TWL_DRIVER_SOURCE_DIR;

class KeptTickets final : public twl::sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const twl::sim::TicketImage& image, const twl::sim::TicketDetails& details,
                               std::string&) override {
    tickets.push_back(image);
    return details.number;
  }
  std::vector<twl::sim::TicketImage> tickets;
};

struct Model {
  const char* name;  // "M37", "M24"
  twl::sim::Model kind;
  uint32_t head_dots;
};
constexpr Model kM37{"M37", twl::sim::Model::kM37, 640};
constexpr Model kM24{"M24", twl::sim::Model::kM24, 448};

// A white picture of `width` x `height` with the pixels `black` says are
// black, as an 8-bit RGB PNG file's bytes.
template <typename Black>
std::vector<uint8_t> BlackAndWhitePng(uint32_t width, uint32_t height, Black black) {
  imaging::testing::PngSample sample{width, height, PNG_COLOR_TYPE_RGB, 8};
  sample.rows.assign(size_t{width} * height * 3, 0xFF);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (black(x, y)) std::memset(&sample.rows[(size_t{y} * width + x) * 3], 0, 3);
    }
  }
  return imaging::testing::MakePngFile(sample);
}

bool Dot(const twl::sim::TicketImage& ticket, uint32_t row, uint32_t column) {
  return (ticket.Row(row)[column / 8] >> (7 - column % 8)) & 1;
}

class DriverPrintTest : public ::testing::Test {
 protected:
  // Installs the plug-in and the model's driver data and INI file as its
  // package does, and a printer of it on a port nobody prints to: jobs stay
  // in the queue.
  void Install(const Model& model, const std::string& model_data = {}) {
    model_ = model;
    ASSERT_TRUE(platform::portmon::SetPortTransport("COM1:", "serial:/dev/null"));
    const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
    const std::string data_file = std::string("Twl_") + model.name + "_x64.gpd";
    if (model_data.empty()) {
      fs::copy_file(kDriverFolder / data_file, drivers / data_file);
    } else {
      std::ofstream(drivers / data_file) << model_data;
    }
    if (!fs::exists(drivers / "Twl_UniDrv_x64.dll")) fs::copy_file(TWL_UNIDRV_PLUGIN, drivers / "Twl_UniDrv_x64.dll");
    fs::copy_file(kDriverFolder / (std::string("Twl_") + model.name + ".dat"),
                  drivers / (std::string("Twl_") + model.name + ".dat"));
    driver_name_ = std::string("Quarnholt Trevalo ") + model.name;
    spooler::DriverInfo3 driver{};
    driver.version = spooler::kDriverVersion3;
    driver.name = driver_name_.c_str();
    driver.environment = spooler::kEnvironmentX64;
    driver.driver_path = "Twl_UniDrv_x64.dll";
    driver.data_file = data_file.c_str();
    driver.config_file = "Twl_UniDrv_x64.dll";
    ASSERT_TRUE(spooler::AddPrinterDriver(nullptr, 3, &driver)) << platform::GetLastError();
    printer_name_ = std::string("Trevalo ") + model.name;
    spooler::PrinterInfo2 info{};
    info.printer_name = printer_name_.c_str();
    info.port_name = "COM1:";
    info.driver_name = driver_name_.c_str();
    spooler::ScopedPrinter added(spooler::AddPrinter(nullptr, 2, &info));
    ASSERT_TRUE(added) << platform::GetLastError();
  }

  // The owner changes the printer's settings record, as the property pages do.
  template <typename Change>
  void ChangeSettings(Change change) {
    spooler::ScopedPrinter printer(printer_name_.c_str(), spooler::PrinterAccess::kFull);
    ASSERT_TRUE(printer);
    twl::DriverSettings settings{};
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer.get(), &settings, twl::kDriverSettingsSize, 1, 0), 1);
    change(settings);
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer.get(), &settings, twl::kDriverSettingsSize, 0, 1), 1);
  }
  // The owner turns on the variable paper size.
  void RemoveTrailingBlanks() {
    ChangeSettings([](twl::DriverSettings& settings) { settings.RemoveTrailingBlanks = 1; });
  }

  fs::path PictureFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = root_.path() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // `picture` empty: a test pattern.
  std::optional<uint32_t> Print(const fs::path& picture, bool landscape, std::string& message) {
    platform::drvhost::PrintRequest request;
    request.printer_name = printer_name_;
    request.picture = picture;
    request.landscape = landscape;
    return platform::drvhost::PrintOnPrinter(request, &message);
  }

  static std::vector<uint8_t> SpoolData(uint32_t job_id) {
    std::ifstream in(spooler::SpoolFilePath(job_id), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // The tickets the simulated printer of the model prints from the job's
  // spool data.
  std::vector<twl::sim::TicketImage> PrintedTickets(uint32_t job_id) {
    const std::vector<uint8_t> stream = SpoolData(job_id);
    EXPECT_FALSE(stream.empty());
    KeptTickets output;
    twl::sim::PrinterKind kind;
    kind.model = model_.kind;
    twl::sim::Printer printer(kind, twl::sim::FactoryState(kind), output, [](const twl::sim::PrinterState&) { return true; });
    std::vector<uint8_t> answers;
    printer.Receive(stream, answers);
    EXPECT_EQ(printer.traffic().malformed_commands, 0u);
    EXPECT_EQ(printer.traffic().ignored_bytes, 0u);
    return std::move(output.tickets);
  }

  uint32_t QueuedJobs() {
    spooler::ScopedPrinter printer(printer_name_.c_str(), spooler::PrinterAccess::kUse);
    uint8_t buffer[4096];
    uint32_t needed = 0, returned = 0;
    EXPECT_TRUE(spooler::EnumJobs(printer.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &returned));
    return returned;
  }

  platform::testing::ScopedMachineRoot root_;
  Model model_ = kM37;
  std::string driver_name_;
  std::string printer_name_;
};

TEST_F(DriverPrintTest, FullWidthBlackRowsPrintEveryColumnOfBothHeads) {
  for (const Model& model : {kM37, kM24}) {
    SCOPED_TRACE(model.name);
    Install(model);
    RemoveTrailingBlanks();
    // An all-black picture fitted to the page width.
    const fs::path picture = PictureFile("black.png", BlackAndWhitePng(8, 2, [](uint32_t, uint32_t) { return true; }));
    std::string message;
    const auto job = Print(picture, false, message);
    ASSERT_TRUE(job) << message;
    const auto tickets = PrintedTickets(*job);
    ASSERT_EQ(tickets.size(), 1u);
    const twl::sim::TicketImage& ticket = tickets[0];
    EXPECT_EQ(ticket.clipped_rows(), 0u) << "rows no wider than the head";
    ASSERT_EQ(ticket.rows(), model.head_dots / 4) << "the picture's height at the head's width, nothing after it";
    for (uint32_t row = 0; row < ticket.rows(); ++row) {
      for (uint32_t column = 0; column < model.head_dots; ++column) {
        ASSERT_TRUE(Dot(ticket, row, column)) << "row " << row << " column " << column;
      }
    }
  }
}

TEST_F(DriverPrintTest, LandscapePictureComesOutTurnedAQuarterAcrossTheHead) {
  Install(kM37);
  // A picture exactly as high as the landscape page, so the page holds it
  // unscaled at its left: a bar along its top, a block at its top-left
  // corner and a diagonal tell every turn and mirror apart.
  constexpr uint32_t kWidth = 96, kHeight = 640;
  const auto black = [](uint32_t x, uint32_t y) {
    return y < 8 || (x < 24 && y < 64) || (x * kHeight / kWidth) / 16 == y / 16;
  };
  const fs::path picture = PictureFile("landscape.png", BlackAndWhitePng(kWidth, kHeight, black));
  std::string message;
  const auto job = Print(picture, true, message);
  ASSERT_TRUE(job) << message;
  const auto tickets = PrintedTickets(*job);
  ASSERT_EQ(tickets.size(), 1u);
  const twl::sim::TicketImage& ticket = tickets[0];
  EXPECT_EQ(ticket.width_dots(), 640u);
  EXPECT_EQ(ticket.clipped_rows(), 0u);
  // The 3000 mm form along the paper; the page's left edge is at the ticket's
  // end, its top along the ticket's left edge.
  const uint32_t length = ticket.rows();
  ASSERT_EQ(length, 23976u);
  for (uint32_t row = 0; row < length; ++row) {
    const uint32_t x = length - 1 - row;
    for (uint32_t column = 0; column < 640; ++column) {
      const bool expected = x < kWidth && black(x, column);
      ASSERT_EQ(Dot(ticket, row, column), expected) << "ticket row " << row << " column " << column;
    }
  }
}

TEST_F(DriverPrintTest, TransparentPartsOfAPicturePrintAsWhitePaper) {
  Install(kM37);
  RemoveTrailingBlanks();
  // Black throughout, opaque on the left half and fully transparent on the right.
  imaging::testing::PngSample sample{8, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8};
  sample.rows.assign(8 * 8 * 4, 0);
  for (size_t y = 0; y < 8; ++y) {
    for (size_t x = 0; x < 4; ++x) sample.rows[(y * 8 + x) * 4 + 3] = 0xFF;
  }
  const fs::path picture = PictureFile("transparent.png", imaging::testing::MakePngFile(sample));
  std::string message;
  const auto job = Print(picture, false, message);
  ASSERT_TRUE(job) << message;
  const auto tickets = PrintedTickets(*job);
  ASSERT_EQ(tickets.size(), 1u);
  ASSERT_EQ(tickets[0].rows(), 640u);
  const std::vector<uint8_t> half_black = [] {
    std::vector<uint8_t> row(80, 0x00);
    std::fill(row.begin(), row.begin() + 40, 0xFF);
    return row;
  }();
  for (uint32_t row = 0; row < 640; ++row) {
    ASSERT_TRUE(std::equal(half_black.begin(), half_black.end(), tickets[0].Row(row).begin())) << "row " << row;
  }
}

TEST_F(DriverPrintTest, APageTooWideForADotLineFailsThePrintAndLeavesNoJob) {
  // A model whose head would be 2048 dots wide: its rows need 256 bytes,
  // more than a dot line carries.
  Install(kM37,
          "model-data 1\nresolution 203\nprintable-width 2048\nbin 15 \"WIDE\"\n"
          "paper 256 \"Wide: 260mm x 20mm\" 2600 200\n"
          "private-devmode 18000000 FFFFFFFF 01000000 000000000000000000000000\n");
  const fs::path picture = PictureFile("black.png", BlackAndWhitePng(8, 2, [](uint32_t, uint32_t) { return true; }));
  std::string message;
  EXPECT_FALSE(Print(picture, false, message));
  EXPECT_EQ(message, "page 1 could not be written as printer commands");
  EXPECT_EQ(QueuedJobs(), 0u);
}

// 64-bit FNV-1a: a fingerprint of a spool stream that a table can hold.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3u;
  return hash;
}

// The spool streams of the driver road, pinned byte for byte as the road
// made them when each case was written down: a change to how pages are
// rendered or handed to the plug-in that alters a single byte of what the
// printer gets shows here. Every case prints on a freshly installed printer.
TEST_F(DriverPrintTest, SpoolStreamsStayByteForByte) {
  // A bar across the top and the bottom of a tall, narrow picture, white in
  // between: fitted to the form's height, it leaves white to its right, and
  // its white middle makes bands that are blank within the picture.
  const std::vector<uint8_t> bars = BlackAndWhitePng(8, 300, [](uint32_t, uint32_t y) { return y < 10 || y >= 290; });
  const auto trailing_blanks = [](twl::DriverSettings& s) { s.RemoveTrailingBlanks = 1; };
  constexpr uint16_t kFormRows = 23976;  // the driver's 3000 mm form
  struct Case {
    const char* name;
    Model model;
    const char* picture;  // "sample", "bars", or "" for the test pattern
    bool landscape;
    void (*settings)(twl::DriverSettings&);
    size_t size;
    uint64_t fingerprint;
  };
  const Case cases[] = {
      {"sample, variable paper size", kM37, "sample", false, trailing_blanks, 30205, 0xb1da0424a849496a},
      {"sample, M24, variable paper size", kM24, "sample", false, trailing_blanks, 15222, 0x2f8495798a1719fa},
      {"sample, whole form", kM37, "sample", false, [](twl::DriverSettings&) {}, 30676, 0x4375ecaade5e7405},
      {"sample, whole form, landscape", kM37, "sample", true, [](twl::DriverSettings&) {}, 76198, 0x7c6c0c5b02ee9c96},
      {"sample, form reduced to 700 rows", kM37, "sample", false,
       [](twl::DriverSettings& s) {
         s.ReducedFormLengthEnabled = 1;
         s.ReducedFormLength = kFormRows - 700;
       },
       30221, 0x90850c1a029bebc5},
      {"sample, at most 1000 rows", kM37, "sample", false,
       [](twl::DriverSettings& s) {
         s.MaxPaperLengthEnabled = 1;
         s.MaxPaperLength = 1000;
       },
       30226, 0xd5a114d16e7a7529},
      {"sample, variable paper size, at most 300 rows", kM37, "sample", false,
       [](twl::DriverSettings& s) {
         s.RemoveTrailingBlanks = 1;
         s.MaxPaperLengthEnabled = 1;
         s.MaxPaperLength = 300;
       },
       21966, 0x627f5be106c45237},
      {"bars, variable paper size", kM37, "bars", false, trailing_blanks, 544, 0xf0d78639a76bea4f},
      {"test pattern", kM37, "", false, [](twl::DriverSettings&) {}, 14982, 0xa737569c7500176e},
      {"test pattern, M24, landscape, variable paper size", kM24, "", true, trailing_blanks, 9182, 0xdf53c87d83fe1e98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::ScopedMachineRoot root;
    Install(c.model);
    ChangeSettings(c.settings);
    fs::path picture;
    if (std::string(c.picture) == "sample") picture = TWL_SAMPLE_TICKET;
    if (std::string(c.picture) == "bars") picture = PictureFile("bars.png", bars);
    std::string message;
    const auto job = Print(picture, c.landscape, message);
    ASSERT_TRUE(job) << message;
    const std::vector<uint8_t> stream = SpoolData(*job);
    EXPECT_EQ(stream.size(), c.size);
    EXPECT_EQ(Fingerprint(stream), c.fingerprint) << std::hex << "0x" << Fingerprint(stream);
  }
}

}  // namespace
