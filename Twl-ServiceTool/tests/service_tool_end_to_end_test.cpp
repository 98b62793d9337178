// The service tool on the real road: through spoolsv and the print monitor's
// pipe to printer-sim, run in process as a script would call it. Every wait
// is bounded; the tool's own pauses are skipped, its reads keep their
// time-outs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-PrintMon/tests/job_stream.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "Twl-ServiceTool/driver_configuration_file.h"
#include "Twl-ServiceTool/printer_configuration_transfer.h"
#include "Twl-ServiceTool/service_run.h"
#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "common/driver_settings.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_records.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/portmon/port_table.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::svc {
namespace {

namespace fs = std::filesystem;
namespace reg = platform::registry;
namespace spl = platform::spooler;
using Bytes = std::vector<uint8_t>;
using api::testing::kMonitoredPrinter;

struct Outcome {
  int code;
  std::string output;
};

// Runs the tool; its pauses are skipped, and kept in `pauses` when given.
Outcome RunTool(const std::vector<std::string>& args, std::vector<uint32_t>* pauses = nullptr) {
  ProgramIdentity identity;
  identity.program_name = "Twl-ServiceTool";
  identity.release_text = "R8-V2.04";
  std::string output;
  ExchangePrinterConfigurationTransfer configuration([](uint32_t) {});
  const auto pause = [pauses](uint32_t ms) {
    if (pauses) pauses->push_back(ms);
  };
  const int code = RunServiceTool(args, identity, [&](std::string_view text) { output += text; },
                                  {.pause = pause, .configuration = &configuration});
  return {code, output};
}

Bytes UploadFile(uint16_t type, size_t data_size) {
  Bytes data(data_size);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  Bytes file;
  EXPECT_EQ(upload::BuildUploadFile({type, upload::kContentsRegisteredFonts, "Twl-FontTool-V1.00", data}, "Fonts",
                                    {2024, 1, 31, 12, 34, 56}, file),
            upload::UploadFileError::kNone);
  return file;
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kDriverKey =
    std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kMonitoredPrinter + "\\TREVALO-DRIVER";

Bytes PmpValue() {
  const std::optional<reg::Value> value =
      reg::Key::Open(reg::Hive::kLocalMachine, kDriverKey).GetValue("TREVALO-PMP-SETTINGS");
  return value ? value->data : Bytes();
}

void SetPmpValue(const Bytes& bytes) {
  ASSERT_TRUE(reg::Key::Open(reg::Hive::kLocalMachine, kDriverKey, reg::Access::kAll)
                  .SetValue("TREVALO-PMP-SETTINGS", reg::kRegBinary, bytes));
}

class ServiceToolEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine_.Install(), "");
    ASSERT_EQ(machine_.StartService(), "");
  }

  api::testing::MonitoredPrinter machine_{
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}};
};

TEST_F(ServiceToolEndToEnd, ChannelActionsReachThePrinter) {
  const std::string printer = std::string("-printer=\"") + kMonitoredPrinter + "\"";

  // A verbose upload: the header listing, the dots and the data in the printer.
  const fs::path upload_path = machine_.root() / "fonts.TwlBin";
  WriteFile(upload_path, UploadFile(upload::kContentFont1, 40000));
  Outcome run = RunTool({"-v", printer, "-upload=" + upload_path.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Opening connection to printer \"Trevalo M37 Counter\" ... done\n"
                            "# Sending synchronization characters ... done\n"
                            "# Loading upload data from file ... done\n"
                            "# Validating upload data ... done\n"
                            "> <header>                                           = [33 01 01 00 02 00"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("> <type>                                             = [02 00] (FONT-#1)\n"),
            std::string::npos);
  EXPECT_NE(run.output.find("> <date>                                             = 20240131 (2024-01-31 UTC)\n"
                            "> <time>                                             = 00123456 (12:34:56 UTC)\n"
                            "> <info>                                             = "),
            std::string::npos);
  const size_t dots = run.output.find("# Uploading data .");
  ASSERT_NE(dots, std::string::npos);
  EXPECT_NE(run.output.find(". done\n# Closing connection to printer \"Trevalo M37 Counter\" ... done\n", dots),
            std::string::npos)
      << run.output;
  EXPECT_NE(machine_.sim().Status().count("upload-1"), 0u);

  // Silent: nothing but the listing that -v asks for.
  run = RunTool({"-s", printer, "-upload=" + upload_path.string()});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.output, "");

  // Refused by the printer: the reason, and -1.
  ASSERT_EQ(machine_.sim().Control("exchange-refuse end 0x0A"), "OK");
  run = RunTool({"-s", printer, "-upload=" + upload_path.string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output,
            "! Twl-ServiceTool: Upload data failed - Data exchange cancelled by printer\n"
            "! Twl-ServiceTool: Upload data file failed - Upload data failed\n");
  ASSERT_EQ(machine_.sim().Control("exchange-refuse off"), "OK");

  // The command's bytes, the image's dot lines and the reset, in that order.
  const size_t before = machine_.Received().size();
  run = RunTool({"-s", printer, "-cmd=\"ESC [f0 06 01 02] \"X\"\"", std::string("-image=") + TWL_SAMPLE_TICKET,
                 "-reset"});
  ASSERT_EQ(run.code, 0) << run.output;
  std::optional<size_t> command;
  std::optional<size_t> reset;
  pm::testing::WaitFor(
      [&] {
        const Bytes received = machine_.Received();
        command = api::testing::Find(received, {0x1B, 0xF0, 0x06, 0x01, 0x02, 'X'}, before);
        reset = api::testing::Find(received, {0x1B, 0xF2, 0x03, 0x00}, before);
        return command && reset;
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(command && reset) << run.output << " command " << command.has_value() << " reset " << reset.has_value()
                                << " before " << before << " now " << machine_.Received().size();
  EXPECT_GT(*reset - *command, 2000u);  // the image went between them
}

// A configuration upload cut by a lost link leaves half a command in the
// printer, which would take the start of the next ticket for the rest of its
// block. The reset that goes out before the next byte drops it: the next
// ticket is whole.
TEST_F(ServiceToolEndToEnd, AConfigurationUploadCutByADisconnectLeavesTheNextTicketWhole) {
  const std::string printer = std::string("-printer=") + kMonitoredPrinter;
  const fs::path file = machine_.root() / "configuration.TwlCftd";
  ASSERT_EQ(RunTool({"-s", printer, "-getprtcfg=" + file.string()}).code, 0);
  pm::testing::SimPrinter& sim = machine_.sim();
  ASSERT_EQ(sim.Control("slow 4 40"), "OK");  // 100 bytes a second
  const long received = sim.Counter("received");
  Outcome run{};
  std::thread tool([&] { run = RunTool({"-s", printer, "-setprtcfg=" + file.string()}); });
  // In the block: past the channel's wake-up (5) and synchronisation (10) bytes and the command's head (4).
  const bool under_way = pm::testing::WaitFor([&] { return sim.Counter("received") >= received + 5 + 10 + 4 + 40; },
                                              std::chrono::seconds(20));
  EXPECT_EQ(sim.Control("disconnect"), "OK");
  EXPECT_EQ(sim.Control("slow off"), "OK");
  tool.join();
  ASSERT_TRUE(under_way) << "the upload never began";
  EXPECT_EQ(run.code, -1) << run.output;

  const size_t tickets = sim.TicketRows().size();
  ASSERT_NE(machine_.SpoolJob(pm::testing::TicketPage(800)), 0u);
  ASSERT_TRUE(pm::testing::WaitFor(
      [&] { return sim.TicketRows().size() > tickets && machine_.QueuedJobs() == 0u; }, std::chrono::seconds(30)));
  EXPECT_EQ(sim.TicketRows().size(), tickets + 1);
  EXPECT_EQ(sim.TicketRows().back(), 800u) << "no row of it taken by the half command";
}

// -secure writes each packet of the upload on its own with a pause of 10 ms
// after it (for a printer without flow control); without it the packets go
// in batches. Either way the data reaches the printer.
TEST_F(ServiceToolEndToEnd, SecureUploadWritesOnePacketAtATime) {
  const std::string printer = std::string("-printer=\"") + kMonitoredPrinter + "\"";
  const fs::path upload_path = machine_.root() / "fonts.TwlBin";
  constexpr size_t kData = 4000;  // 16 packets of at most 255 bytes
  WriteFile(upload_path, UploadFile(upload::kContentFont1, kData));
  const struct {
    const char* option;
    bool one_packet_per_write;
  } cases[] = {{"-s", false}, {"-secure", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    std::vector<uint32_t> pauses;
    const Outcome run = RunTool({"-s", c.option, printer, "-upload=" + upload_path.string()}, &pauses);
    ASSERT_EQ(run.code, 0) << run.output;
    const auto packet_pauses = static_cast<size_t>(std::count(pauses.begin(), pauses.end(), 10u));
    if (c.one_packet_per_write) {
      EXPECT_GE(packet_pauses, (kData + 254) / 255);
    } else {
      EXPECT_LE(packet_pauses, 2u);  // around the batches at most
    }
    EXPECT_NE(machine_.sim().Status().count("upload-1"), 0u);
  }
}

// Opens the FIFO for writing and closes it again once `limit` has passed
// without Stop(): a reader blocked on it then sees its end, so a test of a
// reader that wrongly waits on a FIFO fails instead of hanging.
class FifoUnblocker {
 public:
  FifoUnblocker(const fs::path& fifo, std::chrono::seconds limit)
      : thread_([this, fifo, limit] {
          std::unique_lock lock(mutex_);
          if (!stopped_.wait_for(lock, limit, [this] { return stop_; })) {
            const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
          }
        }) {}
  ~FifoUnblocker() { Stop(); }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

// An upload file that cannot be sent is refused before any channel opens,
// so no printer is held by it: whatever the path names.
TEST_F(ServiceToolEndToEnd, BadUploadFilesNeverOpenAChannel) {
  const std::string printer = std::string("-printer=") + kMonitoredPrinter;
  const fs::path fifo = machine_.root() / "fifo.TwlBin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path invalid = machine_.root() / "bad.TwlBin";
  WriteFile(invalid, Bytes(400, 0x55));
  // Larger than any upload file can be, without taking the room: a sparse file.
  const fs::path huge = machine_.root() / "huge.TwlBin";
  WriteFile(huge, Bytes(1));
  fs::resize_file(huge, upload::kMaximumFileSize + 1);

  const std::string loading = "# Loading upload data from file ... ";
  const std::string error = "! Twl-ServiceTool: Upload data file failed - ";
  auto not_loaded = [&](const fs::path& path, const std::string& reason) {
    return loading + "failed\n" + error + "Failed loading upload data from file (" + path.string() + ": " + reason +
           ")\n";
  };
  const struct {
    const char* name;
    fs::path path;
    std::string tail;
  } cases[] = {
      {"a FIFO", fifo, not_loaded(fifo, "not a regular file")},
      {"a device", "/dev/null", not_loaded("/dev/null", "not a regular file")},
      {"a folder", machine_.root(), not_loaded(machine_.root(), "not a regular file")},
      {"a missing file", machine_.root() / "missing.TwlBin",
       not_loaded(machine_.root() / "missing.TwlBin", "No such file or directory")},
      {"a file larger than any upload file", huge,
       not_loaded(huge, "the file is larger than " + std::to_string(upload::kMaximumFileSize) + " bytes")},
      {"no upload file", invalid,
       loading + "done\n# Validating upload data ... failed\n" + error + "Failed validating upload data from file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FifoUnblocker unblocker(fifo, std::chrono::seconds(10));
    const Outcome run = RunTool({printer, "-reset", "-upload=" + c.path.string()});
    unblocker.Stop();
    EXPECT_EQ(run.code, -1);
    EXPECT_TRUE(run.output.ends_with(c.tail)) << run.output;
    EXPECT_EQ(run.output.find("# Opening connection"), std::string::npos) << run.output;
  }
}

TEST_F(ServiceToolEndToEnd, DriverConfigurationSaveAndRestore) {
  const std::string printer = std::string("-printer=") + kMonitoredPrinter;
  const fs::path file = machine_.root() / "Twl-DriverConfig.reg";
  const Bytes original = PmpValue();
  ASSERT_FALSE(original.empty());

  Outcome run = RunTool({printer, "-getdrvcfg=" + file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Creating driver configuration file ... done\n"), std::string::npos) << run.output;
  const std::string text = ReadText(file);
  EXPECT_TRUE(text.starts_with("Twl-ServiceTool - R8-V2.04 - DRIVER CONFIGURATION\n\n[")) << text;
  const std::vector<DriverConfigurationEntry> entries = DriverConfigurationEntries(kMonitoredPrinter);
  EXPECT_EQ(FindEntryBytes(SplitLines(text), entries[4], original.size()).bytes, original);

  // Restore brings the saved bytes back.
  Bytes changed = original;
  changed[0] ^= 0xFF;
  SetPmpValue(changed);
  run = RunTool({"-s", printer, "-setdrvcfg=" + file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(PmpValue(), original);

  // Edited by hand to upper-case digits: the same bytes.
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'f' && (&c > upper.data() && (std::isxdigit(static_cast<unsigned char>(*(&c - 1))) ||
                                                        *(&c - 1) == ',' || *(&c - 1) == ':' || *(&c - 1) == ' ')))
      c = static_cast<char>(c - 'a' + 'A');
  const fs::path upper_file = machine_.root() / "upper.reg";
  WriteFile(upper_file, std::span(reinterpret_cast<const uint8_t*>(upper.data()), upper.size()));
  SetPmpValue(changed);
  run = RunTool({"-s", printer, "-setdrvcfg=" + upper_file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(PmpValue(), original);

  // Another printer's file, or one naming other keys, changes nothing and fails.
  SetPmpValue(changed);
  std::string other = text;
  for (size_t at = other.find(kMonitoredPrinter); at != std::string::npos; at = other.find(kMonitoredPrinter, at))
    other.replace(at, std::string(kMonitoredPrinter).size(), "Trevalo M24 Other");
  const fs::path other_file = machine_.root() / "other.reg";
  WriteFile(other_file, std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
  run = RunTool({"-s", printer, "-setdrvcfg=" + other_file.string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output,
            "! Twl-ServiceTool: Restoring driver config file failed - Driver configuration file names registry keys "
            "of another printer\n");
  const std::string foreign = text + "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]\n\"Start\"=hex:04\n";
  WriteFile(other_file, std::span(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size()));
  EXPECT_EQ(RunTool({"-s", printer, "-setdrvcfg=" + other_file.string()}).code, -1);
  EXPECT_EQ(PmpValue(), changed);

  // A value whose size changed since the save is left as it is.
  SetPmpValue(Bytes(changed.begin(), changed.end() - 1));
  EXPECT_EQ(RunTool({"-s", printer, "-setdrvcfg=" + file.string()}).code, -1);
  EXPECT_EQ(PmpValue().size(), original.size() - 1);

  // A value the registry does not hold fails its entry and is not created.
  ASSERT_TRUE(reg::Key::Open(reg::Hive::kLocalMachine, kDriverKey, reg::Access::kAll).DeleteValue("TREVALO-PMP-SETTINGS"));
  run = RunTool({printer, "-setdrvcfg=" + file.string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_NE(run.output.find("TREVALO-DRIVER\\TREVALO-PMP-SETTINGS ... failed\n"), std::string::npos) << run.output;
  EXPECT_TRUE(run.output.ends_with(
      "! Twl-ServiceTool: Restoring driver config file failed - Not every registry entry could be restored\n"))
      << run.output;
  EXPECT_FALSE(reg::Key::Open(reg::Hive::kLocalMachine, kDriverKey).GetValue("TREVALO-PMP-SETTINGS").has_value());
}

// A file from which nothing of the printer can be restored is a failure, and
// changes nothing: whatever the file holds instead.
TEST_F(ServiceToolEndToEnd, DriverConfigurationFilesThatRestoreNothingFail) {
  const std::string printer = std::string("-printer=") + kMonitoredPrinter;
  const fs::path saved = machine_.root() / "saved.reg";
  ASSERT_EQ(RunTool({"-s", printer, "-getdrvcfg=" + saved.string()}).code, 0);
  const std::string text = ReadText(saved);
  const Bytes original = PmpValue();

  std::string utf16 = "\xFF\xFE";
  for (char c : text) utf16 += std::string{c, '\0'};
  std::string other_types = text;
  for (size_t at = other_types.find("=hex:"); at != std::string::npos; at = other_types.find("=hex:", at))
    other_types.replace(at, 5, "=dword:");
  std::string random(4096, '\0');
  uint32_t seed = 12345;
  for (char& c : random) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  const fs::path fifo = machine_.root() / "fifo.reg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = machine_.root() / "huge.reg";
  WriteFile(huge, Bytes(1));
  fs::resize_file(huge, kMaxDriverConfigurationFileBytes + 1);

  const std::string error = "! Twl-ServiceTool: Restoring driver config file failed - ";
  const std::string restores_nothing =
      error + "Driver configuration file holds no registry entry of printer \"" + kMonitoredPrinter + "\"\n";
  const std::string not_read = error + "Failed restoring driver configuration file\n";
  const struct {
    const char* name;
    std::optional<std::string> content;  // nothing: `path` as it is
    fs::path path;
    std::string output;
  } cases[] = {
      {"an empty file", "", {}, restores_nothing},
      {"the header alone", text.substr(0, text.find('[')), {}, restores_nothing},
      {"random bytes", random, {}, restores_nothing},
      {"the saved file in UTF-16", utf16, {}, restores_nothing},
      {"values of another type", other_types, {}, restores_nothing},
      {"a line of 9 MB", std::string(9 << 20, 'x') + "\n", {}, restores_nothing},
      {"a FIFO", std::nullopt, fifo, not_read},
      {"a file larger than any driver configuration", std::nullopt, huge, not_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = c.path;
    if (c.content) {
      path = machine_.root() / "case.reg";
      WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(c.content->data()), c.content->size()));
    }
    FifoUnblocker unblocker(fifo, std::chrono::seconds(10));
    const Outcome run = RunTool({"-s", printer, "-setdrvcfg=" + path.string()});
    unblocker.Stop();
    EXPECT_EQ(run.code, -1);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(PmpValue(), original);
  }
}

// A second printer whose port leads nowhere: the run reports it, serves the
// other printer, and tells the script that not everything happened.
// Over every printer, a damaged registry is a failure that names the file,
// not a machine without printers where there was nothing to do.
TEST(ServiceToolRegistry, ADamagedRegistryFailsTheRunAndNamesTheFile) {
  platform::testing::ScopedMachineRoot root;
  std::ofstream(root.path() / "registry.db") << "not a registry";
  const Outcome run = RunTool({"-s", "-reset"});
  EXPECT_EQ(run.code, -1);
  EXPECT_NE(run.output.find("Cannot list the printers: the registry database " + (root.path() / "registry.db").string() +
                            " is damaged"),
            std::string::npos)
      << run.output;
  std::ifstream in(root.path() / "registry.db");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "not a registry");
}

TEST_F(ServiceToolEndToEnd, RunOverAllPrintersWithOneSilent) {
  ASSERT_TRUE(platform::portmon::SetPortTransport("COM6:", "sim:" + (machine_.root() / "nobody.sock").string()));
  spl::PrinterInfo2 info{};
  info.printer_name = "Trevalo M37 Silent";
  info.port_name = "COM6:";
  info.driver_name = "Quarnholt Trevalo M37";
  spl::ScopedPrinter added(spl::AddPrinter(nullptr, 2, &info));
  ASSERT_TRUE(added);

  const size_t before = machine_.Received().size();
  Outcome run = RunTool({"-s", "-reset"});
  EXPECT_EQ(run.code, -1) << run.output;
  EXPECT_NE(run.output.find("Trevalo M37 Silent"), std::string::npos) << run.output;
  EXPECT_TRUE(pm::testing::WaitFor(
      [&] { return api::testing::Find(machine_.Received(), {0x1B, 0xF2, 0x03, 0x00}, before).has_value(); },
      std::chrono::seconds(20)));

  // Named, the second printer alone is acted on: the file is its own.
  const fs::path silent_file = machine_.root() / "silent.reg";
  run = RunTool({"-s", "-printer=Trevalo M37 Silent", "-getdrvcfg=" + silent_file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(ReadText(silent_file).find("\\Printers\\Trevalo M37 Silent\\TREVALO-DRIVER]"), std::string::npos);
  EXPECT_EQ(ReadText(silent_file).find(kMonitoredPrinter), std::string::npos);

  // Saving over several printers would leave one file for all of them.
  run = RunTool({"-s", "-getdrvcfg=" + (machine_.root() / "all.reg").string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output, "! Twl-ServiceTool: Saving the driver configuration of several printers needs -printer\n");
  EXPECT_FALSE(fs::exists(machine_.root() / "all.reg"));
  // So would the printers' configuration blocks.
  run = RunTool({"-s", "-getprtcfg=" + (machine_.root() / "all.TwlCftd").string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output, "! Twl-ServiceTool: Saving the printer configuration of several printers needs -printer\n");
  EXPECT_FALSE(fs::exists(machine_.root() / "all.TwlCftd"));

  // Restoring over every printer: the file goes into the printer it holds
  // entries of, the other is passed by.
  const fs::path file = machine_.root() / "counter.reg";
  ASSERT_EQ(RunTool({"-s", std::string("-printer=") + kMonitoredPrinter, "-getdrvcfg=" + file.string()}).code, 0);
  const Bytes original = PmpValue();
  Bytes changed = original;
  changed[0] ^= 0xFF;
  SetPmpValue(changed);
  run = RunTool({"-setdrvcfg=" + file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Driver configuration file holds no entry of printer \"Trevalo M37 Silent\" ... skipped\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(PmpValue(), original);
  // A file of no printer there is a failure.
  const fs::path empty = machine_.root() / "empty.reg";
  WriteFile(empty, Bytes());
  run = RunTool({"-s", "-setdrvcfg=" + empty.string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output,
            "! Twl-ServiceTool: Restoring driver config file failed - Driver configuration file holds no registry entry "
            "of any printer\n");
}

namespace cfg = twl::configuration;

Bytes ReadBlock(const fs::path& file, cfg::Edition edition) {
  Bytes block(edition == cfg::Edition::kFirst ? cfg::kFirstEditionBlockLength : cfg::kQzBlockLength);
  EXPECT_EQ(cfg::ReadConfigurationDataFile(file, edition, block), cfg::DataFileVerdict::kLoaded) << file;
  return block;
}

void WriteText(std::span<uint8_t> block, size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(offset));
  block[offset + text.size()] = 0;
}

// The configuration block down from and up into a printer of each edition.
class ServiceToolConfiguration : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine_.Install(), "");
    ASSERT_EQ(machine_.StartService(), "");
  }

  cfg::Edition edition() const { return std::string_view(GetParam()) == "first" ? cfg::Edition::kFirst : cfg::Edition::kQz; }
  // Serial number (first edition) or customer description (QZ).
  size_t text_offset() const { return 4; }

  api::testing::MonitoredPrinter machine_{
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE, GetParam()}};
  const std::string printer_ = std::string("-printer=") + kMonitoredPrinter;
};

TEST_P(ServiceToolConfiguration, DownloadAndUploadRoundTrip) {
  const fs::path down = machine_.root() / "down.TwlCftd";
  Outcome run = RunTool({printer_, "-getprtcfg=" + down.string()});
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Downloading configuration data from printer ...done\n"
                            "# Saving printer configuration file ...done\n"),
            std::string::npos)
      << run.output;
  Bytes block = ReadBlock(down, edition());
  EXPECT_TRUE(cfg::ChecksumMatches(block));

  // A changed block goes up, is verified, and comes back down as sent.
  WriteText(block, text_offset(), "SVC-4711");
  block[block.size() - 3] ^= 0x5A;  // a reserved byte: kept byte for byte
  cfg::SealBlock(block);
  const fs::path up = machine_.root() / "up.TwlCftd";
  ASSERT_TRUE(cfg::WriteConfigurationDataFile(up, block));
  run = RunTool({printer_, "-setprtcfg=" + up.string()});
  ASSERT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Reading printer configuration file ...done\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("# Uploading configuration data to printer ...done\n"), std::string::npos) << run.output;
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  EXPECT_EQ(ReadBlock(down, edition()), block);

  // Files whose block is not what it claims never reach the printer.
  Bytes damaged = block;
  WriteText(damaged, text_offset(), "DAMAGED");
  Bytes wrong_head = block;
  wrong_head[2] ^= 0x01;  // the head's length, sealed as if right
  cfg::SealBlock(wrong_head);
  const std::string error = "! Twl-ServiceTool: Uploading configuration failed - ";
  const struct {
    const char* name;
    std::optional<Bytes> block;  // nothing: no file
    std::string output;
  } cases[] = {
      {"a wrong checksum", damaged, error + "Checksum mismatch in printer configuration file\n"},
      {"a head giving another length", wrong_head, error + "Block head in printer configuration file gives the wrong "
                                                           "length\n"},
      {"no file", std::nullopt, error + "Failed loading printer configuration file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(up);
    if (c.block) {
      ASSERT_TRUE(cfg::WriteConfigurationDataFile(up, *c.block));
    }
    run = RunTool({"-s", printer_, "-setprtcfg=" + up.string()});
    EXPECT_EQ(run.code, -1);
    EXPECT_EQ(run.output, c.output);
  }
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  EXPECT_EQ(ReadBlock(down, edition()), block);
}

TEST_P(ServiceToolConfiguration, UploadHonoursEditionAndIdentity) {
  const fs::path down = machine_.root() / "down.TwlCftd";
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  const Bytes original = ReadBlock(down, edition());

  // A block of the other edition: refused by name, left alone in a run over all.
  const cfg::Edition other = edition() == cfg::Edition::kFirst ? cfg::Edition::kQz : cfg::Edition::kFirst;
  Bytes foreign(other == cfg::Edition::kFirst ? cfg::kFirstEditionBlockLength : cfg::kQzBlockLength, 0x20);
  foreign[0] = 0x01;
  foreign[1] = 0x00;
  foreign[2] = static_cast<uint8_t>(foreign.size());
  foreign[3] = 0x00;
  cfg::SealBlock(foreign);
  const fs::path foreign_file = machine_.root() / "foreign.TwlCftd";
  ASSERT_TRUE(cfg::WriteConfigurationDataFile(foreign_file, foreign));
  Outcome run = RunTool({"-s", printer_, "-setprtcfg=" + foreign_file.string()});
  EXPECT_EQ(run.code, -1);
  EXPECT_EQ(run.output,
            "! Twl-ServiceTool: Uploading configuration failed - Printer configuration file is of the other "
            "printer edition\n");
  run = RunTool({"-setprtcfg=" + foreign_file.string()});
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_NE(run.output.find("# Printer of the other edition left unchanged\n"), std::string::npos) << run.output;
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  EXPECT_EQ(ReadBlock(down, edition()), original);

  // Another printer's file: by name it is written whole; over all printers
  // a first-edition printer keeps its serial and part number.
  Bytes block = original;
  WriteText(block, text_offset(), "OTHER-SERIAL");
  if (edition() == cfg::Edition::kFirst) WriteText(block, 21, "OTHER-PART");
  block[block.size() - 3] ^= 0x11;
  cfg::SealBlock(block);
  const fs::path file = machine_.root() / "other.TwlCftd";
  ASSERT_TRUE(cfg::WriteConfigurationDataFile(file, block));
  run = RunTool({"-s", "-setprtcfg=" + file.string()});
  ASSERT_EQ(run.code, 0) << run.output;
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  Bytes expected = block;
  if (edition() == cfg::Edition::kFirst) {
    std::copy(original.begin() + 4, original.begin() + 38, expected.begin() + 4);
    cfg::SealBlock(expected);
  }
  EXPECT_EQ(ReadBlock(down, edition()), expected);
  ASSERT_EQ(RunTool({"-s", printer_, "-setprtcfg=" + file.string()}).code, 0);
  ASSERT_EQ(RunTool({"-s", printer_, "-getprtcfg=" + down.string()}).code, 0);
  EXPECT_EQ(ReadBlock(down, edition()), block);
}

INSTANTIATE_TEST_SUITE_P(Editions, ServiceToolConfiguration, ::testing::Values("first", "qz"));

}  // namespace
}  // namespace twl::svc
