// printer-sim: one simulated Trevalo printer behind a Unix socket, a TCP
// listener or a pseudo-terminal. See Usage() for the command line; the control commands are
// listed in sim/control.h.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "sim/printer.h"
#include "sim/printer_state.h"
#include "sim/server.h"
#include "sim/ticket.h"

namespace {
namespace fs = std::filesystem;
using namespace twl::sim;

// Goes to stdout when help was asked for and to stderr after a wrong command line.
void Usage(FILE* out) {
  std::fputs(
      "usage: printer-sim [--model M24|M37] [--edition first|qz] [--no-presenter]\n"
      "                   (--socket PATH | --tcp HOST:PORT --control PATH | --pty --control PATH)\n"
      "                   [--control PATH]\n"
      "                   --state FILE --output DIR [--log FILE]\n"
      "  --model, --edition  the printer to stand for (default M37, qz)\n"
      "  --no-presenter      a printer without presenter\n"
      "  --socket PATH       serve the host on this Unix socket; control on PATH.ctl\n"
      "  --tcp HOST:PORT     serve the host on this TCP address ([IPv6]:PORT); port 0\n"
      "                      picks a free one (the address listened on is printed)\n"
      "  --pty               serve the host on a pseudo-terminal (its path is printed)\n"
      "  --control PATH      the control socket (needed with --tcp and --pty)\n"
      "  --state FILE        the printer's remembered state, made when missing\n"
      "  --output DIR        where each ticket is written as ticket-NNNNNN.png\n"
      "  --log FILE          every byte received is appended here\n"
      "printer-sim --send CONTROL LINE\n"
      "  sends one control line (\"paper-out on\", \"status\", ...) to a running\n"
      "  printer's control socket and prints its answer; exit status 1 when the\n"
      "  answer is not OK or none came\n"
      "On start it prints \"socket PATH\", \"tcp HOST:PORT\" or \"pty PATH\", \"control PATH\"\n"
      "and \"ready\".\n"
      "SIGTERM or SIGINT end it cleanly.\n",
      out);
}

// What a command line without --send comes to. ParseArguments returns one only with both paths set
// and exactly one host link chosen.
struct Arguments {
  PrinterKind kind;
  ServerOptions server;
  fs::path state_path;
  fs::path output_folder;
};

// Reads the options in order; a repeated one replaces the earlier value, except that a second host
// link is refused. What depends on several options is checked after the loop, so their order does
// not matter. --help ends the process from here.
std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  std::optional<fs::path> control;
  int links = 0;  // --socket, --tcp and --pty given
  auto fail = [](const std::string& why) {
    std::fprintf(stderr, "printer-sim: %s\n", why.c_str());
    Usage(stderr);
    // Returning nullopt itself lets `return fail(...)` convert to the empty result of
    // ParseArguments.
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Moves `i` past the value so the loop does not take it for an option. The value may itself
    // look like one: "--state --pty" names a state file "--pty".
    auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (option == "--help" || option == "-h") {
      Usage(stdout);
      std::exit(0);
    } else if (option == "--pty") {
      arguments.server.link = HostLink::kPty;
      ++links;
    } else if (option == "--no-presenter") {
      arguments.kind.presenter_fitted = false;
    } else if (option == "--model" || option == "--edition" || option == "--socket" || option == "--tcp" ||
               option == "--control" || option == "--state" || option == "--output" || option == "--log") {
      const std::optional<std::string_view> v = value();
      if (!v || v->empty()) return fail(std::string(option) + " needs a value");
      if (option == "--model") {
        const std::optional<Model> model = ParseModel(*v);
        if (!model) return fail("unknown model " + std::string(*v) + " (M24 or M37)");
        arguments.kind.model = *model;
      } else if (option == "--edition") {
        const std::optional<Edition> edition = ParseEdition(*v);
        if (!edition) return fail("unknown edition " + std::string(*v) + " (first or qz)");
        arguments.kind.edition = *edition;
      } else if (option == "--socket") {
        arguments.server.link = HostLink::kUnixSocket;
        arguments.server.socket_path = fs::path(*v);
        ++links;
      } else if (option == "--tcp") {
        std::string error;
        const std::optional<TcpAddress> address = ParseTcpAddress(*v, error);
        if (!address) return fail("--tcp: " + error);
        arguments.server.link = HostLink::kTcp;
        arguments.server.tcp_address = *address;
        ++links;
      } else if (option == "--control") {
        control = fs::path(*v);
      } else if (option == "--state") {
        arguments.state_path = *v;
      } else if (option == "--output") {
        arguments.output_folder = *v;
      } else {
        arguments.server.byte_log_path = fs::path(*v);
      }
    } else {
      return fail("unknown option " + std::string(option));
    }
  }
  // The links are counted because `link` remembers only the last one given: --pty with --tcp makes
  // 2, none at all makes 0, and both are refused.
  if (links != 1) return fail("give one of --socket, --tcp and --pty");
  // The default control path is built from the path of --socket, which the other two links do not
  // have.
  if (arguments.server.link == HostLink::kTcp && !control) return fail("--tcp needs --control");
  if (arguments.server.link == HostLink::kPty && !control) return fail("--pty needs --control");
  if (arguments.state_path.empty()) return fail("--state is missing");
  if (arguments.output_folder.empty()) return fail("--output is missing");
  arguments.server.control_path = control ? *control : fs::path(arguments.server.socket_path.string() + ".ctl");
  return arguments;
}

// One line to a running printer's control socket and its answer line, so a
// person (or a script) can switch faults from a shell.
int SendControlLine(const std::string& control_path, const std::string& line) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero needs room too, so a path of exactly the field's size is refused; the
  // copy below takes size() + 1 bytes.
  if (control_path.size() >= sizeof(address.sun_path)) {
    std::fprintf(stderr, "printer-sim: control path too long: %s\n", control_path.c_str());
    return 1;
  }
  std::memcpy(address.sun_path, control_path.c_str(), control_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    // errno is used before close(), which could change it.
    std::fprintf(stderr, "printer-sim: cannot reach %s: %s\n", control_path.c_str(), std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return 1;
  }
  const std::string request = line + "\n";
  // MSG_NOSIGNAL makes a closed connection an error result here instead of a SIGPIPE that ends the
  // process. A short send skips the loop and ends as "no answer".
  bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string answer;
  // A stream socket may deliver the answer in pieces, so they are gathered until the newline
  // arrives.
  while (sent && answer.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    // The time-out applies to each wait, not to the whole answer.
    if (::poll(&p, 1, 5000) <= 0) break;  // the printer answers at once; five seconds is plenty
    char buffer[512];
    const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
    // Zero means the other side closed the connection; text that came without a newline then
    // counts as no answer.
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  const size_t end = answer.find('\n');
  if (end == std::string::npos) {
    std::fprintf(stderr, "printer-sim: no answer from %s\n", control_path.c_str());
    return 1;
  }
  answer.resize(end);
  std::printf("%s\n", answer.c_str());
  // Only the start is compared, because a status answer goes on after "OK". An ERROR answer is
  // printed to stdout as well and differs in the exit status.
  return answer.rfind("OK", 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for only as the first argument. The count of 4 includes the program name, so a control
  // line with blanks has to be quoted into one argument.
  if (argc >= 2 && std::string_view(argv[1]) == "--send") {
    if (argc != 4) {
      Usage(stderr);
      return 2;
    }
    return SendControlLine(argv[2], argv[3]);
  }
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  // Exit status 2 stands for a wrong command line, 1 for a failure while starting up.
  if (!arguments) return 2;

  std::string error;
  // Loaded before the output folder is made, so a state that cannot be loaded ends the run without
  // creating that folder.
  std::optional<PrinterState> state = LoadStateFile(arguments->state_path, arguments->kind, error);
  if (!state) {
    std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  // With an error_code the call reports failure instead of throwing, and a folder that already
  // exists is no error.
  fs::create_directories(arguments->output_folder, ec);
  if (ec) {
    std::fprintf(stderr, "printer-sim: cannot make %s: %s\n", arguments->output_folder.c_str(), ec.message().c_str());
    return 1;
  }

  // Locals are destroyed in reverse order, so the server goes first, then the printer, then this
  // folder that the printer was given.
  PngTicketFolder tickets(arguments->output_folder);
  const fs::path state_path = arguments->state_path;
  // Holds its own copy of the path. A failed save is reported on stderr and by the false result,
  // and does not end the program here.
  auto save = [state_path](const PrinterState& current) {
    std::string save_error;
    if (SaveStateFile(state_path, current, save_error)) return true;
    std::fprintf(stderr, "printer-sim: state not saved: %s\n", save_error.c_str());
    return false;
  };
  auto report = [](const std::string& line) { std::fprintf(stderr, "printer-sim: %s\n", line.c_str()); };
  // The state is moved into the printer, so `state` must not be used after this.
  Printer printer(arguments->kind, std::move(*state), tickets, save, report);

  Server server(printer, arguments->server);
  if (!server.Open(error)) {
    std::fprintf(stderr, "printer-sim: %s\n", error.c_str());
    return 1;
  }
  const char* link = "socket";
  if (arguments->server.link == HostLink::kTcp) link = "tcp";
  if (arguments->server.link == HostLink::kPty) link = "pty";
  // Printed only after Open has succeeded: with --tcp and port 0 the address is not known before.
  std::printf("%s %s\n", link, server.HostAddress().c_str());
  std::printf("control %s\nready\n", arguments->server.control_path.c_str());
  // A pipe makes stdout fully buffered, so without the flush a script waiting for "ready" could
  // wait for as long as Run goes on.
  std::fflush(stdout);
  return server.Run();
}
