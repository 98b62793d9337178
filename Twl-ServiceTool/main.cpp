// Twl-ServiceTool: uploads, configuration transfers, image printing, resets
// and driver configuration files for one printer of the product line or all
// of them, from one command line; its exit code tells a script whether
// everything it asked for happened.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Twl-ServiceTool/printer_configuration_transfer.h"
#include "Twl-ServiceTool/service_run.h"

int main(int argc, char** argv) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const twl::svc::ProgramIdentity identity = twl::svc::ReadProgramIdentity(error ? argv[0] : program);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  twl::svc::ExchangePrinterConfigurationTransfer configuration;
  return twl::svc::RunServiceTool(
      arguments, identity,
      [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      },
      {.pause = {}, .configuration = &configuration});
}
