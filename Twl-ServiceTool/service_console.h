// The service tool's output, which scripts read: progress lines ("# ...") and
// the "done"/"failed" that end them are left out in silent mode, error lines
// ("! ...") always appear. Each piece goes to the sink at once, so a script
// sees progress as it happens. Also the program's identity and the banner and
// usage texts. One console belongs to one thread.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace twl::svc {

// Who the program is, as its banner and error lines tell.
struct ProgramIdentity {
  std::string program_name = "Twl-ServiceTool.exe";  // file name of the program, in every error line
  std::string product_name = "Twl-DriverPackage";
  std::string module_name = "Twl-ServiceTool";
  std::string release_text = "R?-V?.??";
  std::string module_date = "??????";
  std::string notice_text = "??????";
};

// Reads the identity from the version block of the program file; parts the
// block lacks read "???" (names), "?" and "?.??" (release, version) or
// "??????" (date, notice).
ProgramIdentity ReadProgramIdentity(const std::filesystem::path& program_file);

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

class ServiceConsole {
 public:
  using Sink = std::function<void(std::string_view)>;

  ServiceConsole(Sink sink, const ProgramIdentity& identity, bool silent)
      : sink_(std::move(sink)), identity_(identity), silent_(silent) {}

  // A progress piece: left out in silent mode.
  void Progress(std::string_view text) const {
    if (!silent_) sink_(text);
  }
  // Printed whatever the mode.
  void Always(std::string_view text) const { sink_(text); }
  // "! <program>: <text>\n".
  void Error(std::string_view text) const;

  bool silent() const { return silent_; }
  const ProgramIdentity& identity() const { return identity_; }

 private:
  Sink sink_;
  const ProgramIdentity& identity_;
  bool silent_;
};

std::string BannerText(const ProgramIdentity& identity);
std::string UsageText(const ProgramIdentity& identity);

}  // namespace twl::svc
