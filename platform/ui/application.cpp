/*
 * Gives a dialog program its identity, its main run and its settings. The constructor derives the
 * program's name from /proc/self/exe and opens the profile store by that name; Run then checks the
 * display, calls InitInstance, pumps the queue if asked and ends in ExitInstance. The typed
 * profile calls all go through the one store in profile_, and without it reads fall back and
 * writes return false.
 */
#include "platform/ui/application.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/program_profile_store.h"

namespace platform::ui {
namespace {
std::atomic<Application*> g_application{nullptr};
}

std::string RunningProgramPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ModuleFilePath(void* module) {
  if (module == nullptr) return RunningProgramPath();
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  // The program itself has no name of its own in the map.
  if (map->l_name[0] == '\0') return RunningProgramPath();
  return map->l_name;
}

std::string ProgramNameOf(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // Only the last extension goes, and a leading dot is kept: "/opt/a.tar.gz" gives "a.tar", while
  // ".tool" stays ".tool".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

Application::Application() {
  program_path_ = RunningProgramPath();
  program_name_ = ProgramNameOf(program_path_);
  // The program keeps its state in the INI file named after it, unless the
  // program or a test installs another store.
  if (!program_name_.empty()) profile_ = std::make_unique<ProgramProfileStore>(program_name_);
  Application* expected = nullptr;
  // The exchange succeeds only while no application is registered, so a second object does not
  // displace the first.
  g_application.compare_exchange_strong(expected, this);
}

Application::~Application() {
  Application* expected = this;
  // Clears the pointer only if it is this object; destroying an unregistered one leaves Current()
  // as it was.
  g_application.compare_exchange_strong(expected, nullptr);
}

Application* Application::Current() { return g_application.load(); }

int Application::Run(int argc, char** argv) {
  arguments_.clear();
  // A null argument becomes an empty string, so the indexes still match argv.
  for (int i = 0; i < argc; ++i) arguments_.emplace_back(argv[i] ? argv[i] : "");
  // Every program of this frame lives in its windows.
  if (!CheckDisplayFor(program_name_)) return kExitNoDisplay;
  if (InitInstance()) {
    auto queue = MessageQueue::Current();
    // The condition is always false, so it never ends the loop; a quit message does, and its exit
    // code is taken over below.
    queue->RunUntil([] { return false; }, false);
    exit_code_ = queue->exit_code();
  }
  return ExitInstance();
}

std::string Application::GetProfileString(std::string_view section, std::string_view key,
                                          std::string_view fallback) const {
  if (profile_) {
    // A stored empty string is returned as it is; the fallback stands only for a missing entry.
    if (std::optional<std::string> value = profile_->GetString(section, key)) return *value;
  }
  return std::string(fallback);
}

bool Application::WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
  return profile_ && profile_->WriteString(section, key, value);
}

int Application::GetProfileInt(std::string_view section, std::string_view key, int fallback) const {
  if (!profile_) return fallback;
  std::optional<std::string> value = profile_->GetString(section, key);
  if (!value || value->empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  const long n = std::strtol(value->c_str(), &end, 10);
  // Text that does not start with a number, or one outside int, gives the fallback; trailing text
  // is ignored. "12abc" gives 12, "abc" and "3000000000" give the fallback.
  if (end == value->c_str() || errno == ERANGE || n < INT_MIN || n > INT_MAX) return fallback;
  return static_cast<int>(n);
}

bool Application::WriteProfileInt(std::string_view section, std::string_view key, int value) {
  return WriteProfileString(section, key, std::to_string(value));
}

std::optional<std::vector<uint8_t>> Application::GetProfileBinary(std::string_view section,
                                                                  std::string_view key) const {
  return profile_ ? profile_->GetBinary(section, key) : std::nullopt;
}

bool Application::WriteProfileBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data) {
  return profile_ && profile_->WriteBinary(section, key, data);
}

}  // namespace platform::ui
