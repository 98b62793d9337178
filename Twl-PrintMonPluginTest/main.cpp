// Twl-PrintMonPluginTest: shows, once a second, the job record, printer
// information and printer status that the print monitor's plug-in stores
// for a printer of the product line, as any program may read them.
#include "Twl-PrintMonPluginTest/pmpt_application.h"

int main(int argc, char** argv) {
  twl::pmpt::CTwl_PrintMonPlugin application;
  return application.Run(argc, argv);
}
