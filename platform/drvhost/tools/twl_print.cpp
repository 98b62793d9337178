// twl-print: prints a picture file on a printer through its driver's
// rendering plug-in and tells the job's id.
//
//   twl-print [--landscape] [--test-pattern] PRINTER [PICTURE]

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/drvhost/print_job.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: twl-print [--landscape] PRINTER PICTURE\n"
                       "       twl-print [--landscape] --test-pattern PRINTER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  platform::drvhost::PrintRequest request;
  bool test_pattern = false;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (std::strcmp(argv[arg], "--landscape") == 0) {
      request.landscape = true;
    } else if (std::strcmp(argv[arg], "--test-pattern") == 0) {
      test_pattern = true;
    } else {
      return Usage();
    }
  }
  if (argc - arg != (test_pattern ? 1 : 2)) return Usage();
  request.printer_name = argv[arg];
  if (!test_pattern) request.picture = argv[arg + 1];

  std::string message;
  const auto job_id = platform::drvhost::PrintOnPrinter(request, &message);
  if (!job_id) {
    std::fprintf(stderr, "twl-print: %s\n", message.c_str());
    return 1;
  }
  std::printf("%u\n", *job_id);
  return 0;
}
