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
#include <regex>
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
  using enum TicketFate::Kind;
  const struct {
    const char* what;
    TicketFate fate;
    std::string text;
  } cases[] = {
      {"printed", {.kind = kPrinted, .answered = true, .waited_ms = 120}, "printed ticket.png on \"Trevalo M37\""},
      {"lost, the fault standing", {.kind = kLost, .fault = "paper out", .answered = true}, lost + " (paper out)"},
      {"lost to a jam", {.kind = kLost, .fault = "cutter jam", .answered = true}, lost + " (cutter jam)"},
      {"lost, the fault gone by the answer", {.kind = kLost, .answered = true}, lost},
      {"lost with the link", {.kind = kLost, .fault = "link lost", .answered = true, .link_lost = true},
       lost + " (link lost)"},
      // The client's own reset lost what the silent printer held of the ticket.
      {"lost once reset for its silence", {.kind = kLost, .answered = true, .reset_after_ms = 30004},
       lost + " (reset after 30004 ms without an answer)"},
      {"lost once reset, a fault standing", {.kind = kLost, .fault = "paper out", .answered = true,
                                             .reset_after_ms = 30004},
       lost + " (paper out)"},
      {"no answer, even after the reset", {.kind = kUnknown, .reset_after_ms = 30004, .waited_ms = 40011},
       unknown + "the printer did not answer within 40011 ms of the ticket's end" + advice},
      {"no answer after the link was lost", {.kind = kUnknown, .link_lost = true, .waited_ms = 30002},
       unknown + "the printer did not answer within 30002 ms of the ticket's end" + advice},
      {"the link lost, the ticket not reported lost", {.kind = kUnknown, .answered = true, .link_lost = true},
       unknown +
           "the link to the printer was lost after the ticket went out, and the printer does not report the ticket "
           "lost" +
           advice},
      // Silent for the wait, not cut off: no word of a lost link, and the time it really was silent.
      {"reset for its silence, the ticket not reported lost",
       {.kind = kUnknown, .answered = true, .reset_after_ms = 30004, .waited_ms = 30090},
       unknown + "the printer did not answer within 30004 ms of the ticket's end, and once reset it does not report "
                 "the ticket lost" +
           advice},
      {"interrupted while the printer is stopped",
       {.kind = kUnknown, .waited_ms = 95000, .stop = "paper out", .interrupted = true},
       unknown + "the printer is out of paper, and the wait for it was interrupted after 95000 ms (the ticket may "
                 "still print once that is mended)" +
           advice},
      {"interrupted, no stop known", {.kind = kUnknown, .waited_ms = 1200, .interrupted = true},
       unknown + "the wait for the printer's answer was interrupted after 1200 ms" + advice},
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

// The client run in the background with `environment` added to this
// process's, both its streams into `output`; killed and reaped when the
// object goes while it still runs.
class ClientProcess {
 public:
  ClientProcess(std::vector<std::string> arguments, fs::path output, std::vector<std::string> environment = {})
      : output_(std::move(output)) {
    arguments.insert(arguments.begin(), TWL_SAMPLE_CLIENT);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ClientProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // True while it runs; once it ended, its exit status is kept for Wait.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    pid_ = -1;
    if (WIFEXITED(status)) status_ = WEXITSTATUS(status);
    return false;
  }

  // Sends it `signal` while it runs.
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }

  // What it wrote so far.
  std::string Output() const {
    std::ifstream in(output_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Its exit status and what it wrote once it ended within `limit`; status
  // -1 when it did not (it is killed then), could not start or was killed
  // by a signal.
  Said Wait(std::chrono::seconds limit) {
    WaitFor([&] { return !Running(); }, limit);
    return {status_, Output()};
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  fs::path output_;
};

// `text` as a regular expression that matches only itself.
std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The wait for the printer's word shortened for the program's tests; the ask
// interval (1000 ms) and the time after the client's reset (2000 ms) shrink
// with it, as they do in the client.
constexpr int kWaitMs = 6000;
constexpr int kWholeWaitMs = kWaitMs + kWaitMs / 3;
const std::string kShortWait = "TWL_SAMPLE_CLIENT_FATE_WAIT_MS=" + std::to_string(kWaitMs);

// A machine with a printer of the line on a simulated printer, its spooler
// service running, for the program as a user runs it.
class SampleClientProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine.Install(), "");
    ASSERT_EQ(machine.StartService(), "");
  }

  // The client run to its end, within a bound.
  Said Run(std::vector<std::string> arguments, std::chrono::seconds limit = std::chrono::seconds(30),
           std::vector<std::string> environment = {}) {
    return Start(std::move(arguments), std::move(environment)).Wait(limit);
  }
  ClientProcess Start(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    return ClientProcess(std::move(arguments), machine.root() / ("client-" + std::to_string(++runs) + ".out"),
                         std::move(environment));
  }

  // The start of the line that tells the ticket's fate, as a regular expression.
  std::string UnknownFate() const {
    return Literal(std::string("twl-sample-client: what became of the ticket of ") + TWL_SAMPLE_PICTURE + " on \"" +
                   printer + "\" is unknown: ");
  }

  api::testing::MonitoredPrinter machine{
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}};
  pm::testing::SimPrinter& sim = machine.sim();
  const std::string printer = api::testing::kMonitoredPrinter;
  const std::string picture = TWL_SAMPLE_PICTURE;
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
  const char* why;  // what the client adds to "the printer lost its ticket", as a regular expression
};

class SampleClientFaultTest : public SampleClientProgram, public ::testing::WithParamInterface<FaultInTicket> {};

TEST_P(SampleClientFaultTest, TheClientSaysTheTicketWasLost) {
  const FaultInTicket& fault = GetParam();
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
  EXPECT_TRUE(std::regex_match(said.text, std::regex(Literal("twl-sample-client: the picture " + picture + " on \"" +
                                                             printer + "\" was not printed: the printer lost its ticket") +
                                                     fault.why + "\n")))
      << said.text;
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
        FaultInTicket{"LinkDrop", "disconnect", nullptr, " \\(link lost\\)"},
        // A pulled cable fails no write: the rest of the ticket and the inquiry are lost
        // unnoticed, and the printer keeps a command cut in its middle. Silent for the whole
        // wait, it is reset in-band by the client and then tells the ticket lost; the client
        // saw no lost link, only the silence.
        FaultInTicket{"CablePulled", "unplug 3000", nullptr, " \\(reset after [0-9]+ ms without an answer\\)"}),
    [](const ::testing::TestParamInfo<FaultInTicket>& param) { return std::string(param.param.name); });

// The status asked before the ticket, answered only once the ticket went out
// behind it (a slow link), tells nothing of the ticket: the client does not
// take it for the answer behind the ticket, which tells the ticket lost.
TEST_F(SampleClientProgram, AnAnswerFromBeforeTheTicketIsNotTakenForItsFate) {
  ASSERT_EQ(sim.Control("slow 1 300"), "OK");
  const long received = sim.Counter("received");
  ClientProcess client = Start({"print-image", printer, picture}, {kShortWait});
  // The wake-up bytes and the ask before the ticket take the printer over 3 s;
  // the client gives the ask 1 s and sends the ticket behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_EQ(sim.Control("slow 512 20"), "OK");
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("received") > received + 8000; })) << client.Output();
  ASSERT_EQ(sim.Counter("tickets"), 0) << "the ticket was whole before the fault";
  ASSERT_EQ(sim.Control("paper-out on"), "OK");
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("lost-tickets") == 1; }));
  ASSERT_EQ(sim.Control("paper-out off"), "OK");
  ASSERT_EQ(sim.Control("slow off"), "OK");
  const Said said = client.Wait(std::chrono::seconds(30));
  EXPECT_EQ(said.status, 1);
  EXPECT_EQ(said.text, "twl-sample-client: the picture " + picture + " on \"" + printer +
                           "\" was not printed: the printer lost its ticket\n");
}

// A printer silent behind the ticket for the whole wait is reset by the
// client in-band; what it answers then cannot tell a ticket printed whole
// (these were) from one that never came. The client names the time the
// printer really was silent, and never a lost link, which it did not see.
struct SilentPrinter {
  const char* name;
  int silence_ms;  // from before the client starts
  const char* why;  // the reason the fate is unknown, as a regular expression with the time named
  int least_named_ms;
};

class SampleClientSilenceTest : public SampleClientProgram, public ::testing::WithParamInterface<SilentPrinter> {};

TEST_P(SampleClientSilenceTest, TheFateIsUnknownAndTheSilenceTimedAsItWas) {
  const SilentPrinter& silent = GetParam();
  ASSERT_EQ(sim.Control("silence " + std::to_string(silent.silence_ms)), "OK");
  const auto start = std::chrono::steady_clock::now();
  const Said said = Run({"print-image", printer, picture}, std::chrono::seconds(60), {kShortWait});
  const auto ran_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(said.status, 1);
  std::smatch named;
  ASSERT_TRUE(std::regex_match(said.text, named,
                               std::regex(UnknownFate() + silent.why +
                                          "; look at the printer before printing it again\n")))
      << said.text;
  const long named_ms = std::stol(named[1]);
  EXPECT_GE(named_ms, silent.least_named_ms);
  EXPECT_LE(named_ms, ran_ms);
  EXPECT_EQ(sim.Counter("tickets"), 1) << "it printed; only the printer could have told";
  ASSERT_EQ(sim.Control("silence 0"), "OK");
}

INSTANTIATE_TEST_SUITE_P(
    Silences, SampleClientSilenceTest,
    ::testing::Values(
        // Answers again before the wait is over, but its answer behind the ticket was
        // dropped, and the client does not ask twice.
        SilentPrinter{"MostOfTheWait", kWaitMs * 28 / 30,
                      "the printer did not answer within ([0-9]+) ms of the ticket's end, and once reset it does "
                      "not report the ticket lost",
                      kWaitMs},
        SilentPrinter{"ALittlePastTheWait", kWaitMs + kWaitMs / 12,
                      "the printer did not answer within ([0-9]+) ms of the ticket's end, and once reset it does "
                      "not report the ticket lost",
                      kWaitMs},
        // Not even after the reset: the whole wait, the time after the reset included.
        SilentPrinter{"Throughout", 60000, "the printer did not answer within ([0-9]+) ms of the ticket's end",
                      kWholeWaitMs}),
    [](const ::testing::TestParamInfo<SilentPrinter>& param) { return std::string(param.param.name); });

// The ticket printed whole, but the client's channel lost the printer before
// it answered: asked again after the print monitor's reset, the printer
// reports no ticket lost, which says nothing of this one.
TEST_F(SampleClientProgram, AChannelThatLostThePrinterLeavesTheFateUnknown) {
  ASSERT_EQ(sim.Control("silence 60000"), "OK");
  ClientProcess client = Start({"print-image", printer, picture}, {kShortWait});
  ASSERT_TRUE(WaitFor([&] { return sim.Counter("tickets") == 1; })) << client.Output();
  ASSERT_EQ(sim.Control("disconnect"), "OK");
  ASSERT_EQ(sim.Control("silence 0"), "OK");
  const Said said = client.Wait(std::chrono::seconds(30));
  EXPECT_EQ(said.status, 1);
  EXPECT_TRUE(std::regex_match(
      said.text, std::regex(UnknownFate() +
                            "the link to the printer was lost after the ticket went out, and the printer does not "
                            "report the ticket lost; look at the printer before printing it again\n")))
      << said.text;
  EXPECT_EQ(sim.Counter("tickets"), 1);
}

// A printer that a fault stops before the ticket takes no data until the
// fault is mended, its inquiry behind the ticket included, however long that
// takes: the client says so once, neither resets it nor gives up, and tells
// the ticket printed once it is.
struct StopBeforeTicket {
  const char* name;
  const char* on;
  const char* off;
  const char* said;  // the line that tells the stop, before "; waiting for it"
};

class SampleClientStopTest : public SampleClientProgram, public ::testing::WithParamInterface<StopBeforeTicket> {};

TEST_P(SampleClientStopTest, TheClientWaitsUntilTheFaultIsMended) {
  const StopBeforeTicket& stop = GetParam();
  ASSERT_EQ(sim.Control(stop.on), "OK");
  const std::string waiting = std::string(stop.said) + "; waiting for it\n";
  ClientProcess client = Start({"print-image", printer, picture}, {kShortWait});
  ASSERT_TRUE(WaitFor([&] { return client.Output() == waiting; })) << client.Output();
  // Longer than the whole wait, the time after a reset included.
  std::this_thread::sleep_for(std::chrono::milliseconds(kWholeWaitMs + 1000));
  ASSERT_TRUE(client.Running()) << client.Output();
  EXPECT_EQ(sim.Counter("tickets"), 0);
  ASSERT_EQ(sim.Control(stop.off), "OK");
  const Said said = client.Wait(std::chrono::seconds(30));
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.text, waiting + "printed " + picture + " on \"" + printer + "\"\n");
  EXPECT_EQ(sim.Counter("tickets"), 1);
  EXPECT_EQ(sim.Counter("lost-tickets"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, SampleClientStopTest,
    ::testing::Values(StopBeforeTicket{"PaperOut", "paper-out on", "paper-out off", "the printer is out of paper"},
                      StopBeforeTicket{"CoverOpen", "cover open", "cover closed", "the printer's cover is open"},
                      StopBeforeTicket{"PaperJam", "jam paper", "jam off", "the printer has a paper jam"}),
    [](const ::testing::TestParamInfo<StopBeforeTicket>& param) { return std::string(param.param.name); });

// An interrupt ends the wait for a stopped printer: the fate is unknown, the
// fault is named, and the ticket may still print once it is mended.
class SampleClientInterruptTest : public SampleClientProgram, public ::testing::WithParamInterface<int> {};

TEST_P(SampleClientInterruptTest, AnInterruptEndsTheWaitWithTheFaultNamed) {
  ASSERT_EQ(sim.Control("paper-out on"), "OK");
  ClientProcess client = Start({"print-image", printer, picture}, {kShortWait});
  ASSERT_TRUE(WaitFor([&] { return client.Output() == "the printer is out of paper; waiting for it\n"; }))
      << client.Output();
  client.Signal(GetParam());
  const Said said = client.Wait(std::chrono::seconds(10));
  EXPECT_EQ(said.status, 1);
  EXPECT_TRUE(std::regex_match(
      said.text,
      std::regex("the printer is out of paper; waiting for it\n" + UnknownFate() +
                 "the printer is out of paper, and the wait for it was interrupted after [0-9]+ ms \\(the ticket "
                 "may still print once that is mended\\); look at the printer before printing it again\n")))
      << said.text;
  EXPECT_EQ(sim.Counter("tickets"), 0);
  ASSERT_EQ(sim.Control("paper-out off"), "OK");
}

INSTANTIATE_TEST_SUITE_P(Signals, SampleClientInterruptTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
}  // namespace twl::sample
