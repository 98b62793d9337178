// The service's lines on standard error, which the service control sends to
// `spoolsv.log` in the machine root: one line per event, with the time.
// Safe from any thread.
#pragma once

namespace platform::spoolsv {

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform::spoolsv
