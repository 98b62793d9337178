// Twl-FwPatchTool: switches the six optional firmware patches of a printer
// of the product line on or off, shows the printer's information answer with
// the patch code in force, keeps masks in data files, prints the information
// page and resets the printer.
#include "Twl-FwPatchTool/fw_patch_tool_app.h"

int main(int argc, char** argv) {
  twl::fw_patch::CTwl_FwPatchToolApp application;
  return application.Run(argc, argv);
}
