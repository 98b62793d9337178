// Twl-DiagnosticTool: a first-edition printer's live state on ten pages, its
// blocks, test printouts, paper-mark tests, the information printout and the
// diagnostic data file. Finds its machine through TWL_MACHINE_ROOT; opens
// real windows on a display, runs headless otherwise.
#include "Twl-DiagnosticTool/dit_first_application.h"
#include "Twl-DiagnosticTool/dit_first_edition.h"

int main(int argc, char** argv) {
  twl::dit::first::RegisterResources();
  twl::dit::first::CTwl_DiagnosticToolApp app;
  return app.Run(argc, argv);
}
