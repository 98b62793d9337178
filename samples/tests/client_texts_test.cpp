// What twl-sample-client says when a printer cannot be used: the reason
// follows what stood in the way (not installed, busy and who holds the port,
// no answer in time, the spooler service stopped), never a guess. The texts
// from what the client saw, and the program on the real road with a printer
// whose channel another program holds.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <optional>
#include <string>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-Api/twl_api.h"
#include "common/print_mon_info.h"
#include "platform/core/last_error.h"
#include "samples/client_texts.h"

namespace twl::sample {
namespace {

PrintMonInfo MonitorWith(uint32_t lock_owner, uint32_t api_flags) {
  PrintMonInfo info{};
  info.Size = kPrintMonInfoSize;
  info.Version = kPrintMonInfoVersion;
  info.LockOwner = lock_owner;
  info.ApiFlags = api_flags;
  return info;
}

TEST(ChannelFailureText, SaysWhatStoodInTheWay) {
  constexpr uint32_t kServing = kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected;
  const struct {
    const char* what;
    uint32_t error;
    ChannelView view;
    const char* text;
  } cases[] = {
      {"another channel holds the port", kApiErrorOpenFailed,
       {true, MonitorWith(kLockOwnerPipeClient, kServing | kApiFlagPrinterOpen)},
       "the printer is busy: another program's channel holds its port (waited 5000 ms; try again when it is done)"},
      {"a channel connected, its lock not stored yet", kApiErrorOpenFailed,
       {true, MonitorWith(kLockOwnerNone, kServing | kApiFlagPrinterOpen)},
       "the printer is busy: another program's channel holds its port (waited 5000 ms; try again when it is done)"},
      {"a print job holds the port", kApiErrorOpenFailed, {true, MonitorWith(kLockOwnerPrintJob, kServing)},
       "the printer is busy: a print job holds its port (waited 5000 ms; try again when it is done)"},
      {"the status inquiry holds the port", kApiErrorOpenFailed,
       {true, MonitorWith(kLockOwnerStatusInquiry, kServing)},
       "the printer is busy: the print monitor's status inquiry holds its port (waited 5000 ms; try again when it is "
       "done)"},
      {"the plug-in holds the port", kApiErrorOpenFailed, {true, MonitorWith(kLockOwnerPlugin, kServing)},
       "the printer is busy: the print monitor's plug-in holds its port (waited 5000 ms; try again when it is done)"},
      {"nobody holds the port", kApiErrorOpenFailed, {true, MonitorWith(kLockOwnerNone, kServing)},
       "the print monitor gave no answer within 5000 ms"},
      {"no state record", kApiErrorOpenFailed, {true, std::nullopt}, "the print monitor gave no answer within 5000 ms"},
      {"the spooler service stopped", kApiErrorOpenFailed,
       {false, MonitorWith(kLockOwnerPipeClient, kServing | kApiFlagPrinterOpen)},
       "the spooler service is not running, so no print monitor serves the printer"},
      {"the printer gone", kApiErrorNoMemory, {true, std::nullopt},
       "the printer is no longer installed, or its information cannot be read (see: twl-sample-client list)"},
      {"another error", kApiErrorInvalidArgument, {true, std::nullopt}, "refused as a bad argument"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChannelFailureText(c.error, c.view, 5000), c.text) << c.what;
  }
}

TEST(UnreadablePrinterText, SaysWhatTheSpoolerFound) {
  const struct {
    uint32_t spooler_error;
    const char* text;
  } cases[] = {
      {0, "the printer is installed, but its information could not be read just then; try again"},
      {platform::kErrorInvalidPrinterName, "no printer of that name is installed (see: twl-sample-client list)"},
      {platform::kErrorBusy, "the registry stayed busy with another program; try again"},
      {platform::kErrorNotEnoughMemory, "the spooler cannot read it: out of memory"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnreadablePrinterText(c.spooler_error), c.text) << c.spooler_error;
  EXPECT_NE(UnreadablePrinterText(platform::kErrorBadDb).find("is damaged"), std::string::npos);
}

// The program's exit status and what it wrote, both streams together.
struct Said {
  int status = -1;
  std::string text;
};

Said RunClient(const std::string& arguments) {
  Said said;
  std::FILE* pipe = ::popen(("timeout 30 " + std::string(TWL_SAMPLE_CLIENT) + " " + arguments + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) said.text += buffer;
  const int status = ::pclose(pipe);
  said.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return said;
}

TEST(SampleClientProgram, ABusyPrinterIsToldAsBusyAndAMissingOneAsNotInstalled) {
  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  ASSERT_EQ(machine.Install(), "");
  ASSERT_EQ(machine.StartService(), "");
  const std::string picture = std::string(" \"") + TWL_SAMPLE_PICTURE + "\"";

  Said said = RunClient(std::string("print-image \"No Such Printer\"") + picture);
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text,
            "twl-sample-client: cannot open the printer \"No Such Printer\": no printer of that name is installed "
            "(see: twl-sample-client list)\n");

  // This process holds the printer's channel while the client tries.
  void* channel = Twl_Api_Pio_PrinterOpen(api::testing::kMonitoredPrinter, 0, 10000);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  said = RunClient(std::string("print-image \"") + api::testing::kMonitoredPrinter + "\"" + picture);
  Twl_Api_Pio_PrinterClose(channel);
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, std::string("twl-sample-client: cannot open a channel to \"") + api::testing::kMonitoredPrinter +
                           "\": the printer is busy: another program's channel holds its port (waited 5000 ms; try "
                           "again when it is done)\n");

  // Once it is let go, the picture prints.
  said = RunClient(std::string("print-image \"") + api::testing::kMonitoredPrinter + "\"" + picture);
  EXPECT_EQ(said.status, 0) << said.text;
}

}  // namespace
}  // namespace twl::sample
