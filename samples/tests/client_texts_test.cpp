// What twl-sample-client says when a printer cannot be used, and what became
// of the ticket it printed: the reason follows what stood in the way (not
// installed, busy and who holds the port, no answer in time, the spooler
// service stopped) and what the printer answered behind the ticket (printed,
// lost and why, unknown), never a guess. The texts from what the client saw,
// and the program on the real road: a port another program or a job holds,
// faults inside the ticket, a printer that does not answer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-Api/twl_api.h"
#include "common/print_mon_info.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "samples/client_texts.h"

extern char** environ;

namespace twl::sample {
namespace {

namespace fs = std::filesystem;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Raw job data of one ticket: `dot_lines` dot lines of stripes, the page end
// and the end of print with a full cut.
std::vector<uint8_t> RawTicket(int dot_lines) {
  using namespace pcl;
  std::vector<uint8_t> ticket;
  for (int line = 0; line < dot_lines; ++line) {
    ticket.insert(ticket.end(), {kEsc, kFamilyPrintControl, kPcDotLine, 80});
    ticket.insert(ticket.end(), 80, static_cast<uint8_t>(line % 2 == 0 ? 0xF0 : 0x0F));
  }
  ticket.push_back(kFormFeed);
  ticket.insert(ticket.end(), {kEsc, kFamilyPrintControl, kPcEndOfPrint, 1, kCutFull});
  return ticket;
}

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
    MonitorView view;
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

// The status command waits for the print monitor's status inquiry, which
// needs the port: a holder other than the inquiry itself makes the printer
// busy; the inquiry holding it means the printer is not answering.
TEST(StatusFailureText, SaysBusyOnlyWhenAnotherHoldsThePort) {
  constexpr uint32_t kServing = kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected;
  const std::string no_answer =
      "the printer did not answer the status inquiry within 10000 ms (is it on and connected?)";
  const struct {
    const char* what;
    MonitorView view;
    std::string text;
  } cases[] = {
      {"a print job holds the port", {true, MonitorWith(kLockOwnerPrintJob, kServing)},
       "the printer is busy: a print job holds its port (waited 10000 ms; try again when it is done)"},
      {"a channel holds the port", {true, MonitorWith(kLockOwnerPipeClient, kServing | kApiFlagPrinterOpen)},
       "the printer is busy: another program's channel holds its port (waited 10000 ms; try again when it is done)"},
      {"the plug-in holds the port", {true, MonitorWith(kLockOwnerPlugin, kServing)},
       "the printer is busy: the print monitor's plug-in holds its port (waited 10000 ms; try again when it is done)"},
      {"the status inquiry itself holds the port", {true, MonitorWith(kLockOwnerStatusInquiry, kServing)}, no_answer},
      {"nobody holds the port", {true, MonitorWith(kLockOwnerNone, kServing)}, no_answer},
      {"no state record", {true, std::nullopt}, no_answer},
      {"the spooler service stopped, its record naming a job", {false, MonitorWith(kLockOwnerPrintJob, kServing)},
       "the spooler service is not running, so no print monitor serves the printer"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusFailureText(c.view, 10000), c.text) << c.what;
}

TEST(TicketFateText, TellsPrintedLostOrUnknownAndWhy) {
  const std::string lost = "the picture ticket.png on \"Trevalo M37\" was not printed: the printer lost its ticket";
  const std::string unknown = "what became of the ticket of ticket.png on \"Trevalo M37\" is unknown: ";
  const std::string advice = "; look at the printer before printing it again";
  const struct {
    const char* what;
    TicketFate fate;
    std::string text;
  } cases[] = {
      {"printed", {TicketFate::kPrinted, "", true, false, 30000}, "printed ticket.png on \"Trevalo M37\""},
      {"lost, the fault standing", {TicketFate::kLost, "paper out", true, false, 30000}, lost + " (paper out)"},
      {"lost to a jam", {TicketFate::kLost, "cutter jam", true, false, 30000}, lost + " (cutter jam)"},
      {"lost, the fault gone by the answer", {TicketFate::kLost, "", true, false, 30000}, lost},
      {"lost with the link", {TicketFate::kLost, "link lost", true, true, 30000}, lost + " (link lost)"},
      {"no answer", {TicketFate::kUnknown, "", false, false, 30000},
       unknown + "the printer did not answer within 30000 ms of the ticket's end" + advice},
      {"no answer after the link was lost", {TicketFate::kUnknown, "", false, true, 30000},
       unknown + "the printer did not answer within 30000 ms of the ticket's end" + advice},
      {"the link lost, the ticket not reported lost", {TicketFate::kUnknown, "", true, true, 30000},
       unknown +
           "the link to the printer was lost after the ticket went out, and the printer does not report the ticket "
           "lost" +
           advice},
  };
  for (const auto& c : cases) EXPECT_EQ(TicketFateText("ticket.png", "Trevalo M37", c.fate), c.text) << c.what;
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

// The client run in the background, both its streams into `output`; killed
// and reaped when the object goes while it still runs.
class ClientProcess {
 public:
  ClientProcess(std::vector<std::string> arguments, fs::path output) : output_(std::move(output)) {
    arguments.insert(arguments.begin(), TWL_SAMPLE_CLIENT);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ClientProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Its exit status and what it wrote once it ended within `limit`; status
  // -1 when it did not (it is killed then) or could not start.
  Said Wait(std::chrono::seconds limit) {
    Said said;
    if (pid_ <= 0) return said;
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (ended) {
      pid_ = -1;
      if (WIFEXITED(status)) said.status = WEXITSTATUS(status);
    }
    std::ifstream in(output_, std::ios::binary);
    said.text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return said;
  }

 private:
  pid_t pid_ = -1;
  fs::path output_;
};

// A machine with a printer of the line on a simulated printer, its spooler
// service running, for the program as a user runs it.
class SampleClientProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine.Install(), "");
    ASSERT_EQ(machine.StartService(), "");
  }

  // The client run to its end, within a bound.
  Said Run(std::vector<std::string> arguments, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return Start(std::move(arguments)).Wait(limit);
  }
  ClientProcess Start(std::vector<std::string> arguments) {
    return ClientProcess(std::move(arguments), machine.root() / ("client-" + std::to_string(++runs) + ".out"));
  }

  api::testing::MonitoredPrinter machine{
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}};
  pm::testing::SimPrinter& sim = machine.sim();
  const std::string printer = api::testing::kMonitoredPrinter;
  int runs = 0;
};

TEST_F(SampleClientProgram, ABusyPrinterIsToldAsBusyAndAMissingOneAsNotInstalled) {
  Said said = Run({"print-image", "No Such Printer", TWL_SAMPLE_PICTURE});
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text,
            "twl-sample-client: cannot open the printer \"No Such Printer\": no printer of that name is installed "
            "(see: twl-sample-client list)\n");

  // This process holds the printer's channel while the client tries.
  void* channel = Twl_Api_Pio_PrinterOpen(printer.c_str(), 0, 10000);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  said = Run({"print-image", printer, TWL_SAMPLE_PICTURE});
  Twl_Api_Pio_PrinterClose(channel);
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, "twl-sample-client: cannot open a channel to \"" + printer +
                           "\": the printer is busy: another program's channel holds its port (waited 5000 ms; try "
                           "again when it is done)\n");

  // Once it is let go, the picture prints, and the printer says so.
  said = Run({"print-image", printer, TWL_SAMPLE_PICTURE});
  EXPECT_EQ(said.status, 0) << said.text;
  EXPECT_EQ(said.text, std::string("printed ") + TWL_SAMPLE_PICTURE + " on \"" + printer + "\"\n");
  EXPECT_EQ(sim.Counter("tickets"), 1);
}

// A long job holds the port: the status inquiry cannot ask the printer, and
// the client says who keeps it from doing so.
TEST_F(SampleClientProgram, TheStatusOfAPrinterWhosePortAJobHoldsIsBusy) {
  ASSERT_EQ(sim.Control("slow 512 20"), "OK");
  const long received = sim.Counter("received");
  ASSERT_NE(machine.SpoolJob(RawTicket(2000)), 0u) << platform::GetLastError();
  ASSERT_TRUE(WaitFor([&] {
    const auto state = machine.MonitorState();
    return state && state->LockOwner == kLockOwnerPrintJob && sim.Counter("received") > received + 4096;
  }));
  const Said said = Run({"status", "--timeout", "1000", printer});
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, "twl-sample-client: no status of \"" + printer +
                           "\": the printer is busy: a print job holds its port (waited 1000 ms; try again when it "
                           "is done)\n");
  ASSERT_EQ(sim.Control("slow off"), "OK");
}

// A fault that lands in the ticket after image printing returned (all of the
// ticket and the client's inquiry wait on the slowed link): the client is
// not told "printed", and says what the printer told.
struct FaultInTicket {
  const char* name;
  const char* on;   // the control line that makes the fault
  const char* off;  // the one that ends it, once the ticket is lost; none for a dropped link
  const char* why;  // what the client adds to "the printer lost its ticket"
};

class SampleClientFaultTest : public SampleClientProgram, public ::testing::WithParamInterface<FaultInTicket> {};

TEST_P(SampleClientFaultTest, TheClientSaysTheTicketWasLost) {
  const FaultInTicket& fault = GetParam();
  const std::string picture = TWL_SAMPLE_PICTURE;
  // The ticket's 30 KB take the printer about five seconds, while all of it
  // already waits in the sockets on the way.
  ASSERT_EQ(sim.Control("slow 128 20"), "OK");
  const long received = sim.Counter("received");
  ClientProcess client = Start({"print-image", printer, picture});
  // The printer is inside the ticket, and the client waits for its answer.
  ASSERT_TRUE(WaitFor([&] {
    const auto state = machine.MonitorState();
    return state && state->LockOwner == kLockOwnerPipeClient && state->IoEvent == kIoEventReading &&
           sim.Counter("received") > received + 8000;
  }));
  ASSERT_EQ(sim.Counter("tickets"), 0) << "the ticket was whole before the fault";
  ASSERT_EQ(sim.Control(fault.on), "OK");
  if (fault.off != nullptr) {
    ASSERT_TRUE(WaitFor([&] { return sim.Counter("lost-tickets") == 1; }));
    ASSERT_EQ(sim.Control(fault.off), "OK");
  }
  ASSERT_EQ(sim.Control("slow off"), "OK");

  const Said said = client.Wait(std::chrono::seconds(60));
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, "twl-sample-client: the picture " + picture + " on \"" + printer +
                           "\" was not printed: the printer lost its ticket" + fault.why + "\n");
  EXPECT_EQ(sim.Counter("tickets"), 0);
  EXPECT_EQ(sim.Counter("lost-tickets"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SampleClientFaultTest,
    ::testing::Values(
        // The printer answers once the paper is back: the ticket is lost, the fault gone.
        FaultInTicket{"PaperOut", "paper-out on", "paper-out off", ""},
        // The printer keeps half the ticket; the print monitor resets it before the
        // client's next channel reaches it.
        FaultInTicket{"LinkDrop", "disconnect", nullptr, " (link lost)"},
        // A pulled cable fails no write: the rest of the ticket and the inquiry are lost
        // unnoticed, and the printer keeps a command cut in its middle. Silent for the whole
        // wait, it is reset in-band by the client and then tells the ticket lost.
        FaultInTicket{"CablePulled", "unplug 3000", nullptr, " (link lost)"}),
    [](const ::testing::TestParamInfo<FaultInTicket>& param) { return std::string(param.param.name); });

// No answer behind the ticket in the time the end of a job allows: printed
// or not, nobody can tell, and the client says so.
TEST_F(SampleClientProgram, APrinterThatStaysSilentLeavesTheFateUnknown) {
  ASSERT_EQ(sim.Control("silence 60000"), "OK");
  const Said said = Run({"print-image", printer, TWL_SAMPLE_PICTURE}, std::chrono::seconds(90));
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, std::string("twl-sample-client: what became of the ticket of ") + TWL_SAMPLE_PICTURE +
                           " on \"" + printer + "\" is unknown: the printer did not answer within 30000 ms of the "
                           "ticket's end; look at the printer before printing it again\n");
  EXPECT_EQ(sim.Counter("tickets"), 1) << "it printed; only the printer could have told";
  ASSERT_EQ(sim.Control("silence 0"), "OK");
}

}  // namespace
}  // namespace twl::sample
