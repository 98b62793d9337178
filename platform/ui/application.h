// The application object of a dialog program: it knows the program's path
// and name, runs InitInstance (which for the package's tools opens the modal
// main dialog and returns false), pumps the main loop when InitInstance asks
// for it, and offers the program's profile (the INI file named after the
// program) through a ProfileStore that the profile facility supplies.
//
// Threads: one application per process, made and run on its main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/window.h"

namespace platform::ui {

// Where a program keeps its settings: sections of string and binary entries.
// An application starts with the program's INI file (program_profile_store.h);
// without a store, reads give the defaults and writes fail.
class ProfileStore {
 public:
  virtual ~ProfileStore() = default;
  virtual std::optional<std::string> GetString(std::string_view section, std::string_view key) = 0;
  virtual bool WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual std::optional<std::vector<uint8_t>> GetBinary(std::string_view section, std::string_view key) = 0;
  virtual bool WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data) = 0;
  virtual bool DeleteSection(std::string_view section) = 0;
};

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The application of this process, or null.
  static Application* Current();

  // Remembers the program's path, runs InitInstance and, when that returns
  // true, pumps the thread's loop until a quit message; returns ExitInstance.
  // Without a display (CheckDisplayFor) it says so and returns
  // kExitNoDisplay at once.
  static constexpr int kExitNoDisplay = 1;
  int Run(int argc, char** argv);
  virtual bool InitInstance() { return false; }
  virtual int ExitInstance() { return exit_code_; }

  Window* main_window() const { return main_window_; }
  void set_main_window(Window* w) { main_window_ = w; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  // Full path of the running program ("" when it cannot be found).
  const std::string& program_path() const { return program_path_; }
  // The program's file name without folder and extension.
  const std::string& program_name() const { return program_name_; }
  // The file name of the program's profile: its name with ".ini".
  std::string ProfileFileName() const { return program_name_ + ".ini"; }

  void SetProfileStore(std::unique_ptr<ProfileStore> store) { profile_ = std::move(store); }
  ProfileStore* profile_store() const { return profile_.get(); }
  std::string GetProfileString(std::string_view section, std::string_view key, std::string_view fallback) const;
  bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
  int GetProfileInt(std::string_view section, std::string_view key, int fallback) const;
  bool WriteProfileInt(std::string_view section, std::string_view key, int value);
  std::optional<std::vector<uint8_t>> GetProfileBinary(std::string_view section, std::string_view key) const;
  bool WriteProfileBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data);

 protected:
  int exit_code_ = 0;

 private:
  Window* main_window_ = nullptr;
  std::vector<std::string> arguments_;
  std::string program_path_;
  std::string program_name_;
  std::unique_ptr<ProfileStore> profile_;
};

// The running program's path and its name without folder and extension.
std::string RunningProgramPath();
// The file path of a loaded module: `module` is a handle the module loader
// gave out (dlopen), null for the running program. "" when it cannot be found.
std::string ModuleFilePath(void* module);
std::string ProgramNameOf(std::string_view path);

}  // namespace platform::ui
