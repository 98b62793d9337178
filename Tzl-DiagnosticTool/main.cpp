// Tzl-DiagnosticTool: a QZ printer's live state on thirteen pages, its
// blocks, test printouts, paper-mark tests and the information printout.
// Finds its machine through TWL_MACHINE_ROOT; opens real windows on a
// display, runs headless otherwise.
#include "toolkit/diagnostic_tool/dit_application.h"
#include "toolkit/diagnostic_tool/dit_resources.h"

int main(int argc, char** argv) {
  twl::dit::RegisterResources();
  twl::dit::CTzl_DiagnosticToolApp app;
  return app.Run(argc, argv);
}
