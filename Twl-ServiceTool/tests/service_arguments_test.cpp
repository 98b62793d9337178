// The command line as scripts write it, and what the tool prints and returns
// for it before any printer is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Twl-ServiceTool/service_arguments.h"
#include "Twl-ServiceTool/service_run.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::svc {
namespace {

using Args = std::vector<std::string>;

// Options are compared even in the faulty cases, because those read before a fault stay set and
// those after it are not applied: {"-reset", "-H"} ends with reset true, {"-", "-reset"} with
// reset false.
TEST(ServiceArguments, OptionsAsScriptsWriteThem) {
  const struct {
    // Case counts for the one-letter switches, as "-S" faults where "-s" is taken, but not for the
    // long names. An argument without a leading dash or slash, such as "plain", is passed over
    // without a fault.
    Args args;
    ArgumentFault fault;
    // Counted from 1, with 0 for no fault.
    int position;
    // Trailing blanks and one enclosing pair of quotes come off, so ""B"" yields "B" with its
    // inner quotes, while a lone quote stays. A repeated option takes the last value.
    std::string printer;
    // The value starts right after the first equals sign: "-upload=a=b" gives a=b, and "-Upload =
    // x.bin" keeps the blank before x.bin. A value of 259 characters is accepted; one of 260
    // faults and leaves this empty.
    std::string upload;
    bool silent;
    bool reset;
  } cases[] = {
      {{"-s", "-reset"}, ArgumentFault::kNone, 0, "", "", true, true},
      {{"/s", "/RESET"}, ArgumentFault::kNone, 0, "", "", true, true},
      {{"-S"}, ArgumentFault::kInvalidOption, 1, "", "", false, false},
      {{"-reset", "-H"}, ArgumentFault::kInvalidOption, 2, "", "", false, true},
      {{"-PRINTER=\"Trevalo M37\"   "}, ArgumentFault::kNone, 0, "Trevalo M37", "", false, false},
      {{"-printer=Trevalo M37"}, ArgumentFault::kNone, 0, "Trevalo M37", "", false, false},
      {{"-printer=\"A\"", "-printer=B"}, ArgumentFault::kNone, 0, "B", "", false, false},
      {{"-printer=\"\"B\"\""}, ArgumentFault::kNone, 0, "\"B\"", "", false, false},
      {{"-printer=\""}, ArgumentFault::kNone, 0, "\"", "", false, false},
      {{"-Upload = x.bin"}, ArgumentFault::kNone, 0, "", " x.bin", false, false},
      {{"plain", "-upload=a=b"}, ArgumentFault::kNone, 0, "", "a=b", false, false},
      {{"-uploadx=a"}, ArgumentFault::kInvalidOption, 1, "", "", false, false},
      {{"-upload=" + std::string(259, 'u')}, ArgumentFault::kNone, 0, "", std::string(259, 'u'), false, false},
      {{"-s", "-upload=" + std::string(260, 'u')}, ArgumentFault::kValueTooLong, 2, "", "", true, false},
      // A name cut to 99 characters matches nothing either.
      {{"-" + std::string(120, 'r')}, ArgumentFault::kInvalidOption, 1, "", "", false, false},
      {{"-", "-reset"}, ArgumentFault::kInvalidOption, 1, "", "", false, false},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = ParseServiceArguments(c.args);
    const std::string label = c.args.back();
    EXPECT_EQ(parsed.fault, c.fault) << label;
    EXPECT_EQ(parsed.fault_position, c.position) << label;
    // The position is 0 without a fault, so subtracting 1 for the index is valid only inside this
    // branch.
    if (c.fault != ArgumentFault::kNone) {
      EXPECT_EQ(parsed.fault_argument, c.args[c.position - 1]);
      EXPECT_TRUE(parsed.ShowsUsage());
    }
    EXPECT_EQ(parsed.options.printer, c.printer) << label;
    EXPECT_EQ(parsed.options.upload, c.upload) << label;
    EXPECT_EQ(parsed.options.silent, c.silent) << label;
    EXPECT_EQ(parsed.options.reset, c.reset) << label;
  }
}

TEST(ServiceArguments, UsageForEveryRunWithoutAnAction) {
  const struct {
    Args args;
    // True when nothing asks for work: -s only sets the mode, and -cmd alone does not count as an
    // action. With -h it is true even beside -reset.
    bool usage;
  } cases[] = {
      {{}, true},
      {{"-s"}, true},
      {{"-cmd=ESC [f2 01 00]"}, true},
      {{"-h", "-reset"}, true},
      {{"-reset"}, false},
      {{"-getdrvcfg=x.reg"}, false},
      {{"-upload="}, true},  // an empty value asks for nothing
  };
  for (const auto& c : cases) EXPECT_EQ(ParseServiceArguments(c.args).ShowsUsage(), c.usage) << c.args.size();
}

// Fixed texts keep the expected banner independent of a real program's version data. Program and
// module name are equal here, so the banner checks cannot tell which of them is printed.
ProgramIdentity FixedIdentity() {
  ProgramIdentity identity;
  identity.program_name = "Twl-ServiceTool";
  identity.product_name = "Twl-DriverPackage";
  identity.module_name = "Twl-ServiceTool";
  identity.release_text = "R8-V2.04";
  identity.module_date = "2018JUL02";
  identity.notice_text = "Copyright notice";
  return identity;
}

struct Outcome {
  int code;
  std::string output;
};

// Runs the tool in process and joins its printed pieces in order. Pauses return at once, and the
// configuration pointer is null, so the cases passed here leave out -getprtcfg and -setprtcfg.
Outcome RunTool(const Args& args) {
  std::string output;
  const ProgramIdentity identity = FixedIdentity();
  const int code = RunServiceTool(args, identity, [&](std::string_view text) { output += text; },
                                  {.pause = [](uint32_t) {}, .configuration = nullptr});
  return {code, output};
}

const char kBanner[] =
    "\n"
    "# Twl-ServiceTool - R8-V2.04 - 2018JUL02\n"
    "# Twl-DriverPackage\n"
    "# Copyright notice\n"
    "\n";

// The usage text is matched in pieces, at its start, at its end and in between, so wording outside
// those pieces can change without failing here.
TEST(ServiceToolOutput, BannerAndUsageAsGolden) {
  const std::string usage_head =
      "# Usage:       Twl-ServiceTool [-s] [-h] [-v] [-s] [-reset] [-secure] [-printer=\"<Printer-Name>\"] "
      "[-upload=\"<File-Name>\"][-setprtcfg=\"<File-Name>\"] [-getprtcfg=\"<File-Name>\"] "
      "[-setdrvcfg=\"<File-Name>\"] [-getdrvcfg=\"<File-Name>\"]\n"
      "# Parameters:  -s                           = enables silent mode\n"
      "#              -h                           = enables help printout\n";
  const std::string usage_tail =
      "#              -cmd=\"<Command-Sequence>\"    = emulation command sequence\n"
      "# Description: This command line tool can be integrated in service or production applications for\n";
  const std::string examples_tail =
      "#              Twl-ServiceTool -reset\n"
      "#              Twl-ServiceTool -cmd=\"ESC [f2 01 00]\"\n"
      "\n";
  platform::testing::ScopedMachineRoot root;
  const Outcome none = RunTool({});
  EXPECT_EQ(none.code, -1);
  EXPECT_TRUE(none.output.starts_with(std::string(kBanner) + usage_head)) << none.output;
  EXPECT_NE(none.output.find(usage_tail), std::string::npos);
  EXPECT_TRUE(none.output.ends_with(examples_tail));
  for (const std::string& line : {std::string("-printer=\"<Printer-Name>\"  "), std::string("-image=\"<File-Name>\"     ")})
    EXPECT_NE(none.output.find("#              " + line), std::string::npos) << line;

  // The silent switch keeps the banner away only when no usage is printed.
  const Outcome silent_help = RunTool({"-s", "-h"});
  EXPECT_EQ(silent_help.output, none.output);
  EXPECT_EQ(silent_help.code, -1);
}

TEST(ServiceToolOutput, ExitCodesAndErrorLines) {
  platform::testing::ScopedMachineRoot root;  // a machine without printers
  const struct {
    Args args;
    // A -reset on a machine without printers succeeds, since there is nothing to do, but naming an
    // absent printer gives -1. Printed usage does not by itself mean -1: -cmd without an action
    // prints it and returns 0.
    int code;
    std::string first_line;  // the output's beginning
    bool usage;
  } cases[] = {
      {{"-S"}, -1, "! Twl-ServiceTool: Invalid argument (argument #1, \"-S\")\n\n# Twl-ServiceTool", true},
      {{"-s", "-reset", "-upload=" + std::string(300, 'x')}, -1,
       "! Twl-ServiceTool: Argument value longer than 259 characters (argument #3)\n\n", true},
      {{"-s", "-reset"}, 0, "", false},
      {{"-reset"}, 0, kBanner, false},
      {{"-s", "-reset", "-printer=Nowhere"}, -1, "! Twl-ServiceTool: Did not find printer \"Nowhere\"\n", false},
      {{"-s", "-cmd=ESC [f2 01 00]"}, 0, "\n# Twl-ServiceTool", true},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunTool(c.args);
    EXPECT_EQ(outcome.code, c.code) << c.args.back();
    EXPECT_TRUE(outcome.output.starts_with(c.first_line)) << outcome.output;
    EXPECT_EQ(outcome.output.find("# Usage:") != std::string::npos, c.usage) << c.args.back();
  }
  // The table's empty first_line matches any output, so silence is checked here by exact
  // comparison.
  EXPECT_EQ(RunTool({"-s", "-reset"}).output, "");
}

TEST(ServiceToolOutput, IdentityOfAProgramWithoutVersionBlock) {
  // The program name comes from the path itself; with no file to read, the other fields take
  // placeholders.
  const ProgramIdentity identity = ReadProgramIdentity("/nonexistent/Twl-ServiceTool");
  EXPECT_EQ(identity.program_name, "Twl-ServiceTool");
  EXPECT_EQ(identity.product_name, "???");
  EXPECT_EQ(identity.module_name, "???");
  EXPECT_EQ(identity.release_text, "R?-V?.??");
  EXPECT_EQ(identity.module_date, "??????");
  EXPECT_EQ(identity.notice_text, "??????");
}

}  // namespace
}  // namespace twl::svc
