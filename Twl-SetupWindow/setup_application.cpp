#include "Twl-SetupWindow/setup_application.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Twl-SetupWindow/console_texts.h"
#include "Twl-SetupWindow/event_log.h"
#include "Twl-SetupWindow/framework_library.h"
#include "Twl-SetupWindow/procedures.h"
#include "Twl-SetupWindow/setup_dialog_main.h"
#include "Twl-SetupWindow/setup_options.h"
#include "Twl-SetupWindow/spooler_control.h"
#include "platform/access/access.h"
#include "platform/install/process.h"
#include "platform/install/system_info.h"
#include "platform/ui/backend.h"
#include "platform/ui/common_dialogs.h"

namespace twl::setup {
namespace fs = std::filesystem;
namespace pi = platform::install;

namespace {

// The 32-bit build does the whole work; its end is awaited so that its exit
// status becomes this program's.
constexpr uint32_t kThirtyTwoBitBuildTimeoutMs = UINT32_MAX;

std::string Formatted(const char* format, const char* argument) {
  char text[512];
  std::snprintf(text, sizeof text, format, argument);
  return text;
}

// The failure ending: the line in console mode unless silent; in dialog mode
// the text the message box shows.
int FailureEnding(const SetupOptions& options, const std::string& text) {
  if (options.console) {
    if (!options.silent) WriteFailure(stdout, text);
  } else {
    // Also on standard error, for whoever started the program without a display.
    std::fprintf(stderr, "TREVALO DRIVER SETUP FAILED: %s\n", text.c_str());
    platform::ui::MessageBox(nullptr, text, "TREVALO DRIVER SETUP FAILED",
                             platform::ui::mb::kOk | platform::ui::mb::kIconError);
  }
  return kExitFailure;
}

// Starts the 32-bit build with the same arguments, from the program's "Data"
// folder or its own folder, and waits for it.
int HandOver(const fs::path& program_folder, const std::vector<std::string>& arguments, const SetupOptions& options) {
  for (const fs::path& program : {program_folder / "Data" / kThirtyTwoBitBuild, program_folder / kThirtyTwoBitBuild}) {
    const auto child = pi::StartProgram(program, arguments);
    if (!child) continue;
    const auto status = pi::WaitForProgram(*child, kThirtyTwoBitBuildTimeoutMs);
    return status ? *status : kExitFailure;
  }
  return FailureEnding(
      options, Formatted("COULD NOT LAUNCH '%s', WHICH IS THE 32 BIT VERSION OF THIS TOOL!!!", kThirtyTwoBitBuild));
}

// Dialog mode: the main dialog runs until Exit; the procedures run on the
// workers of its progress dialogs.
int RunDialogMode(const fs::path& program_folder, const FrameworkEntryPoints& framework) {
  if (!platform::ui::CheckDisplayFor("Twl-SetupWindow")) return kExitFailure;
  ServiceSpoolerControl spooler(MachineServiceCalls());
  PackageProcedures procedures(SetupContext{program_folder, framework, &spooler});
  RunSetupDialog(procedures);
  return kExitSuccess;
}

int RunConsoleProcedure(const SetupOptions& options, const fs::path& program_folder,
                        const FrameworkEntryPoints& framework) {
  ConsoleLog log(stdout, options.verbose, options.silent);
  ServiceSpoolerControl spooler(MachineServiceCalls());
  const SetupContext context{program_folder, framework, &spooler};
  switch (SelectedProcedure(options)) {
    case Procedure::kInstallM24:
      InstallDriverPackages(context, log, kModelM24);
      break;
    case Procedure::kInstallM37:
      InstallDriverPackages(context, log, kModelM37);
      break;
    case Procedure::kUpdate:
      ReinstallDriverPackages(context, log);
      break;
    case Procedure::kUninstall:
      UninstallDriverPackages(context, log);
      break;
    case Procedure::kNone:
      break;
  }
  if (!log.failed()) return kExitSuccess;
  // The reason, whole, where silent mode and the cut console lines keep it
  // from standard output.
  if (!log.first_framework_error().empty())
    std::fprintf(stderr, "TREVALO DRIVER SETUP FAILED: %s\n", log.first_framework_error().c_str());
  return kExitFailure;
}

}  // namespace

int RunSetup(const std::vector<std::string>& arguments, bool thirty_two_bit_build) {
  const SetupOptions options = ParseCommandLine(JoinArguments(arguments));

  if (!platform::access::CurrentProcessIsAdministrator()) return FailureEnding(options, kNoAdministratorText);
  // The program's files are taken from its own folder, never from the
  // current directory.
  auto program_folder = pi::CurrentProgramFolder();
  if (!program_folder) return FailureEnding(options, kNoWorkingDirectoryText);
  // The 32-bit build lies in the "Data" folder of the folder it works for.
  if (thirty_two_bit_build && program_folder->filename() == "Data") program_folder = program_folder->parent_path();
  if (!thirty_two_bit_build && pi::NativeProcessorArchitecture() != pi::ProcessorArchitecture::kAmd64) {
    return HandOver(*program_folder, arguments, options);
  }

  if (!options.silent || options.help) WriteBanner(stdout);
  FrameworkLibrary::LoadError load_error = FrameworkLibrary::LoadError::kNone;
  const auto framework = FrameworkLibrary::Load(*program_folder, kFrameworkLibrary, &load_error);
  if (!framework) {
    return FailureEnding(options, Formatted(load_error == FrameworkLibrary::LoadError::kLibrary
                                                ? "ERROR WHILE LOADING DIFXAPI LIBRARY '%s'!!!"
                                                : "ERROR WHILE DETERMINING DIFXAPI LIBRARY '%s' INTERFACE!!!",
                                            kFrameworkLibrary));
  }
  if (options.invalid) {
    WriteInvalidArgument(stdout, options.invalid_option);
    WriteUsage(stdout);
    return kExitInvalidArgument;
  }
  if (options.help) WriteUsage(stdout);

  if (!options.console) return RunDialogMode(*program_folder, framework->entry_points());
  return RunConsoleProcedure(options, *program_folder, framework->entry_points());
}

}  // namespace twl::setup
