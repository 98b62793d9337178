// The terminal on the real road: the print monitor in the spooler service
// logs a print job that printer-sim receives, and the terminal's "Send Print
// File" replays that port log through the monitor's pipe onto the printer
// again, byte for byte; then a typed inquiry and its answer in the traffic
// log, an image and a reset go the same way. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-PrintTerminal/print_file.h"
#include "Twl-PrintTerminal/printer_link.h"
#include "Twl-PrintTerminal/terminal_dialog.h"
#include "Twl-PrintTerminal/terminal_resources.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::pt {
namespace {

namespace fs = std::filesystem;
namespace spl = platform::spooler;
namespace ui = platform::ui;
using Bytes = std::vector<uint8_t>;
using pm::testing::WaitFor;

constexpr auto kPatience = std::chrono::seconds(30);

// A ticket whose dot lines are full of the bytes that a dump's character
// column shows as brackets.
Bytes BracketTicket() {
  Bytes job = pm::testing::TicketPage(3);
  Bytes line = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcDotLine, 80};
  for (int i = 0; i < 80; ++i) line.push_back(i % 3 == 0 ? 0x5D : 0x5B);
  job.insert(job.begin() + 11, line.begin(), line.end());
  return job;
}

bool Contains(const Bytes& bytes, const Bytes& part) {
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST(TerminalEndToEnd, ReplaysAPortLogAndTalksToThePrinterOnTheRealRoad) {
  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  ASSERT_EQ(machine.Install(), "");
  const fs::path logs = machine.root() / "logs";
  fs::create_directories(logs);
  {
    DriverSettings settings{};
    settings.Size = kDriverSettingsSize;
    settings.Version = kDriverSettingsVersion;
    settings.PrintSpeed = 130;
    settings.DataLogging = 1;
    settings.DataLoggingIoOnly = 1;
    std::strcpy(settings.DataLoggingDirectory, "C:\\logs");
    spl::ScopedPrinter printer(api::testing::kMonitoredPrinter, spl::PrinterAccess::kFull);
    ASSERT_EQ(spl::SetPrinterDataEx(printer.get(), std::string(kDriverDataKey).c_str(),
                                    std::string(kSettingsValueName).c_str(), platform::registry::kRegBinary,
                                    reinterpret_cast<const uint8_t*>(&settings), sizeof settings),
              0u);
  }
  ASSERT_EQ(machine.StartService(), "");

  const Bytes job = BracketTicket();
  ASSERT_NE(machine.SpoolJob(job), 0u);
  ASSERT_TRUE(WaitFor([&] { return machine.QueuedJobs() == 0u && Contains(machine.Received(), job); }, kPatience));
  const Bytes printed = machine.Received();

  fs::path log;
  for (const auto& entry : fs::directory_iterator(logs)) log = entry.path();
  ASSERT_FALSE(log.empty());
  // The log's write lines are what went to the port: the job and whatever
  // the monitor asked the printer around it.
  std::ifstream in(log, std::ios::binary);
  const Bytes log_bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(PrintFileBytes(log_bytes), printed);

  // The terminal replays it as a person would.
  ApiPrinterChannels channels;
  ui::ScriptedResponder responder;
  ui::ScopedResponder scoped(&responder);
  ui::testing::UiThread thread;
  ui::testing::User user(thread);
  CTwl_PtDlgMain dialog(machine.root() / "Twl-PrintTerminal.INI", channels);
  std::future<int> result = thread.Start([&] { return dialog.DoModal(); });
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplate; }));
  ASSERT_EQ(user.Text(kPrinterCombo), api::testing::kMonitoredPrinter);
  responder.QueueFileAnswer(log.string());
  ASSERT_TRUE(user.Click(kSendFileButton));

  // Only the channel's wake-up bytes (NULs) come around the replayed bytes.
  const Bytes wake(5, 0x00);
  Bytes expected = printed;
  expected.insert(expected.end(), wake.begin(), wake.end());
  expected.insert(expected.end(), printed.begin(), printed.end());
  ASSERT_TRUE(WaitFor([&] { return machine.Received().size() >= expected.size() + wake.size(); }, kPatience));
  const Bytes replayed = machine.Received();
  EXPECT_EQ(Bytes(replayed.begin(), replayed.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_TRUE(std::all_of(replayed.begin() + static_cast<long>(expected.size()), replayed.end(),
                          [](uint8_t b) { return b == 0x00; }));

  // An image goes out as dot lines, a reset as its command, on the same road.
  const size_t before_image = machine.Received().size();
  responder.QueueFileAnswer(std::string(TWL_SAMPLE_PICTURE));
  ASSERT_TRUE(user.Click(kPrintImageButton));
  ASSERT_EQ(responder.file_dialogs().size(), 2u);
  // The picture's 400 rows: dot lines and repeat commands (the settings
  // written above leave the render levels at 0, so its rows come out alike).
  const Bytes dot_line = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcPackedDotLine};
  const Bytes repeat = {pcl::kEsc, pcl::kFamilyPrintControl, pcl::kPcRepeatDotLine};
  ASSERT_TRUE(WaitFor(
      [&] {
        const Bytes r = machine.Received();
        const Bytes image(r.begin() + static_cast<long>(before_image), r.end());
        return Contains(image, dot_line) && Contains(image, repeat);
      },
      kPatience));

  // A picture the library cannot render (a PNG of 1 bit a pixel, 8 x 2 dots)
  // prints nothing, and the user is told why, with the library's error.
  const fs::path one_bit = machine.root() / "one-bit.png";
  const Bytes one_bit_png = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x08, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x4D, 0xEF, 0xA0, 0x40, 0x00, 0x00, 0x00,
      0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0x58, 0xC5, 0x10, 0x0A, 0x00, 0x02, 0x57, 0x01, 0x00, 0x58,
      0xB2, 0xCA, 0x23, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  std::ofstream(one_bit, std::ios::binary)
      .write(reinterpret_cast<const char*>(one_bit_png.data()), static_cast<std::streamsize>(one_bit_png.size()));
  const size_t before_one_bit = machine.Received().size();
  responder.QueueFileAnswer(one_bit.string());
  ASSERT_TRUE(user.Click(kPrintImageButton));
  ASSERT_EQ(responder.message_boxes().size(), 1u);
  EXPECT_EQ(responder.message_boxes().back().text,
            "The image\n" + one_bit.string() +
                "\nwas not printed: the picture cannot be rendered: image printing takes pictures of 24 or 32 bits a "
                "pixel (error 0x40000003).");
  const Bytes after_one_bit = machine.Received();
  EXPECT_FALSE(Contains(Bytes(after_one_bit.begin() + static_cast<long>(before_one_bit), after_one_bit.end()),
                        dot_line));

  // A status inquiry typed on the command line: the next polls show the
  // printer's answer (its head 1B FF) in the traffic log.
  ASSERT_TRUE(user.Type(kCommandLine, "GS [61 01]"));
  ASSERT_TRUE(user.Click(kSendButton));
  EXPECT_TRUE(user.Text(kTrafficLog).starts_with("> 000-002 [1D 61 01 --"));
  ASSERT_TRUE(user.WaitUntil([&] { return user.Text(kTrafficLog).find("\r\n< 000-") != std::string::npos; }, 20000))
      << user.Text(kTrafficLog);
  EXPECT_NE(user.Text(kTrafficLog).find("[1B FF "), std::string::npos) << user.Text(kTrafficLog);

  ASSERT_TRUE(user.Click(kResetButton));
  const Bytes reset = {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlReset, 0x00};
  ASSERT_TRUE(WaitFor([&] { return Contains(machine.Received(), reset); }, kPatience));
  ASSERT_TRUE(user.WaitUntil([&] { return user.ActiveTemplateId() == kMainTemplate; }, 20000))
      << user.Text(3011) << " / " << user.Text(3010) << " / " << user.ActiveTemplateId();

  ASSERT_TRUE(user.Click(kExitButton));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

}  // namespace
}  // namespace twl::pt
