/*
 * Formats a printf-style message, puts the local time and the process id before it, and sends it
 * to standard error as one line.
 */
#include "platform/spoolsv/service_log.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/core/format.h"

namespace platform::spoolsv {

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = FormatV(format, args);
  va_end(args);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills this call's own tm; localtime would share one static buffer between the threads that
  // log.
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // One write per line, so lines of several threads never interleave.
  const std::string line = Format("%s spoolsv[%d]: %s\n", stamp, static_cast<int>(::getpid()), message.c_str());
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform::spoolsv
