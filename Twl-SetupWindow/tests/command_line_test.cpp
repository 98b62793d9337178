// The command line, the fixed texts and the console lines of the setup
// program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Twl-SetupWindow/console_texts.h"
#include "Twl-SetupWindow/event_log.h"
#include "Twl-SetupWindow/setup_options.h"

namespace twl::setup {
namespace {

// What a writer puts on a stream.
template <typename Writer>
std::string Captured(Writer write) {
  // The stream allocates and grows this buffer itself; pointer and size are filled in through the
  // addresses given to it.
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  write(stream);
  // Closing flushes the stream and makes the buffer and size final, so it must come before the
  // copy. The buffer then belongs to this function, which frees it once the string holds its own
  // copy.
  std::fclose(stream);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Flags and procedure are checked apart, because help does not clear a procedure: "-h -update"
// still selects the update. In the pairs tested, uninstall gives way to an install or an update
// wherever it stands, so "-uninstall -installM37" installs. An unknown option ends the reading:
// "-x -v" leaves verbose off, while "-v -x -update" keeps verbose but selects nothing. Option
// names match whole and by case, so "-install", "-installM24x" and "-V" are invalid. Text after
// "=" is still searched for options: "-installM24=-v" turns verbose on.
TEST(CommandLineTest, OptionsSetTheirFlagsAndTheFirstProcedureWins) {
  struct Case {
    const char* line;
    bool console, verbose, silent, help, invalid;
    Procedure procedure;
  } cases[] = {
      {"", false, false, false, false, false, Procedure::kNone},
      {"   ", true, false, false, false, false, Procedure::kNone},
      {"-v", true, true, false, false, false, Procedure::kNone},
      {"-s -installM24", true, false, true, false, false, Procedure::kInstallM24},
      {"-h -s", true, false, true, true, false, Procedure::kNone},
      {"-h -update", true, false, false, true, false, Procedure::kUpdate},
      {"-installM24 -uninstall", true, false, false, false, false, Procedure::kInstallM24},
      {"-uninstall -installM37", true, false, false, false, false, Procedure::kInstallM37},
      {"-installM37 -uninstall", true, false, false, false, false, Procedure::kInstallM37},
      {"-uninstall -update", true, false, false, false, false, Procedure::kUpdate},
      {"-installM24=anything", true, false, false, false, false, Procedure::kInstallM24},
      {"-installM24=-v", true, true, false, false, false, Procedure::kInstallM24},
      {"-v word -s", true, true, true, false, false, Procedure::kNone},
      {"-v=x -uninstall", true, true, false, false, false, Procedure::kUninstall},
      {"-V", true, false, false, false, true, Procedure::kNone},
      {"-install", true, false, false, false, true, Procedure::kNone},
      {"-installM24x", true, false, false, false, true, Procedure::kNone},
      {"-x -v", true, false, false, false, true, Procedure::kNone},
      {"-v -x -update", true, true, false, false, true, Procedure::kNone},
      {"no dash at all", true, false, false, false, false, Procedure::kNone},
  };
  // The line is added to each expectation because a failure does not stop the loop, and the
  // message must tell which row it came from. Note the first two rows: an empty line leaves the
  // console flag off, but three blanks set it.
  for (const Case& c : cases) {
    const SetupOptions options = ParseCommandLine(c.line);
    EXPECT_EQ(options.console, c.console) << c.line;
    EXPECT_EQ(options.verbose, c.verbose) << c.line;
    EXPECT_EQ(options.silent, c.silent) << c.line;
    EXPECT_EQ(options.help, c.help) << c.line;
    EXPECT_EQ(options.invalid, c.invalid) << c.line;
    EXPECT_EQ(SelectedProcedure(options), c.procedure) << c.line;
  }
}

// The reported option keeps its dash and its case but ends before "=", so "-Update=now" is
// reported as "-Update".
TEST(CommandLineTest, TheInvalidOptionIsTheFirstUnknownOneAsRead) {
  EXPECT_EQ(ParseCommandLine("-x -v").invalid_option, "-x");
  EXPECT_EQ(ParseCommandLine("-v -Update=now").invalid_option, "-Update");
  // With its dash this option is 151 characters long; what is reported is its first
  // kMaxOptionLength characters.
  const std::string long_option = "-" + std::string(150, 'a');
  EXPECT_EQ(ParseCommandLine(long_option).invalid_option, long_option.substr(0, kMaxOptionLength));
}

// The length limit concerns the reported name of an unknown option, not the text around options.
// The 1000-character word must not hide the "-s" behind it, and the 300-character value must not
// make that option invalid.
TEST(CommandLineTest, TextBetweenOptionsOfAnyLengthIsIgnored) {
  const SetupOptions options = ParseCommandLine("-v " + std::string(1000, 'x') + " -s=" + std::string(300, 'y'));
  EXPECT_TRUE(options.verbose);
  EXPECT_TRUE(options.silent);
  EXPECT_FALSE(options.invalid);
}

TEST(CommandLineTest, ArgumentsJoinWithSingleBlanks) {
  EXPECT_EQ(JoinArguments({}), "");
  EXPECT_EQ(JoinArguments({"-v", "-installM37"}), "-v -installM37");
  // One empty argument joins to the same empty line as no arguments, so the parser cannot tell
  // them apart.
  EXPECT_EQ(JoinArguments({""}), "");
}

TEST(ConsoleTextTest, BannerAndUsageAsTheProgramPrintsThem) {
  EXPECT_EQ(Captured(WriteBanner), "\n# Twl-Setup - R8-V2.04 - 2018JUL02\n# Twl-DriverPackage\n\n");
  EXPECT_EQ(Captured(WriteUsage),
            "# Usage:       Twl-Setup.exe [-v] [-s] [-h] [-installM24] [-installM37] [-update] [-uninstall]\n"
            "# Parameters:  -v           = enables verbose output of setup files\n"
            "#              -s           = enables silent mode\n"
            "#              -h           = enables help printout\n"
            "#              -installM24  = install tRevalo M-24 driver files\n"
            "#              -installM37  = install tRevalo M-37 driver files\n"
            "#              -update      = update all installed tRevalo driver files\n"
            "#              -uninstall   = uninstall all tRevalo driver files\n"
            "# Description: This setup tool installs, re-installs, or uninstalls tRevalo printer drivers.\n"
            "# Examples:    Twl-Setup.exe -v -installM24 \n"
            "#              Twl-Setup.exe -s -update \n"
            "#              Twl-Setup.exe -v -uninstall \n"
            "\n");
  // The "%s" must come out unchanged: text from the command line is printed as data, not used as a
  // format.
  EXPECT_EQ(Captured([](std::FILE* out) { WriteInvalidArgument(out, "-x%s"); }),
            "! Twl-Setup.exe: Invalid argument (\"-x%s\")\n");
  EXPECT_EQ(Captured([](std::FILE* out) { WriteFailure(out, kNoAdministratorText); }),
            "TREVALO DRIVER SETUP FAILED: THIS TREVALO PRINTER DRIVER SETUP UTILITY REQUIRES ADMINISTRATOR RIGHTS\n\n");
}

TEST(ConsoleTextTest, ConsoleLinesCutAndPadTheirColumns) {
  // A line is "# ", ten columns of label, " - ", then sixty columns of description. Without an
  // error number it ends in one blank. Here 35 characters of description are padded by 25, which
  // with that blank makes 26.
  EXPECT_EQ(FormatConsoleLine("START", "", "TREVALO DRIVER PACKAGE INSTALLATION"),
            "# START      - TREVALO DRIVER PACKAGE INSTALLATION                          \n");
  // The label is cut to "REINSTALLI". The description is 19 characters, so 41 blanks follow before
  // the error number. The "%d" in the path stays as it is.
  EXPECT_EQ(FormatConsoleLine("REINSTALLING", "0x2", "DRIVER \"/a/b%d.inf\""),
            "# REINSTALLI - DRIVER \"/a/b%d.inf\"" + std::string(41, ' ') + " - 0x2\n");
  const std::string long_description(70, 'D');
  EXPECT_EQ(FormatConsoleLine("", "", long_description), "#            - " + std::string(60, 'D') + " \n");
  // Error numbers are lower-case hexadecimal without leading zeros.
  EXPECT_EQ(ErrorText(0xE0000302), "0xe0000302");
  EXPECT_EQ(ErrorText(5), "0x5");
}

TEST(ConsoleTextTest, FrameworkEventsAreCountedAlwaysAndPrintedWhenVerbose) {
  const std::string quiet = Captured([](std::FILE* out) {
    ConsoleLog log(out, false, false);
    // The callback is static and finds its log through the last argument. The error is counted
    // although nothing is printed, and the information event is not counted.
    ConsoleLog::DifxConsoleLogCallback(kDifxLogError, 5, "refused", &log);
    ConsoleLog::DifxConsoleLogCallback(kDifxLogInfo, 0, "step", &log);
    EXPECT_EQ(log.error_count(), 1);
    EXPECT_TRUE(log.failed());
  });
  EXPECT_EQ(quiet, "");
  const std::string verbose_and_silent = Captured([](std::FILE* out) {
    ConsoleLog log(out, true, true);
    // Silence drops the program's own line but not the framework's lines that follow.
    log.Event("START", "", "NOT SHOWN WHEN SILENT", RowColour::kGreen);
    ConsoleLog::DifxConsoleLogCallback(kDifxLogSuccess, 0, "done", &log);
    // A warning with an error number is printed with it but does not count as an error. A null
    // text becomes an empty description.
    ConsoleLog::DifxConsoleLogCallback(kDifxLogWarning, 0x2, nullptr, &log);
    // An event kind outside the known ones still prints its text, under an empty label.
    ConsoleLog::DifxConsoleLogCallback(static_cast<DifxLogEvent>(7), 0, "odd", &log);
    EXPECT_EQ(log.error_count(), 0);
    EXPECT_FALSE(log.failed());
  });
  EXPECT_EQ(verbose_and_silent, FormatConsoleLine("SUCCESS", "", "done") + FormatConsoleLine("WARNING", "0x2", "") +
                                    FormatConsoleLine("", "", "odd"));
}

TEST(ConsoleTextTest, ARedLineFailsTheRunUnlessALaterStepMakesItGood) {
  std::string text = Captured([](std::FILE* out) {
    ConsoleLog log(out, false, false);
    // This red line is printed but does not fail the run; the same colour through Event does, as
    // the last step shows.
    log.EventMadeGoodLater("ERROR", "0xbb9", "COULD NOT DELETE DRIVER \"X\"", RowColour::kRed);
    EXPECT_FALSE(log.failed());
    log.Event("INFO", "", "STEP", RowColour::kBlue);
    EXPECT_FALSE(log.failed());
    log.Event("FAILED", "0x5", "STEP", RowColour::kRed);
    EXPECT_TRUE(log.failed());
  });
  EXPECT_NE(text.find("COULD NOT DELETE DRIVER"), std::string::npos);
}

}  // namespace
}  // namespace twl::setup
