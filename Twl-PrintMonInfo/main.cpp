// Twl-PrintMonInfo: shows, live, the print monitor's state record of a
// printer of the product line: who holds the port and for how long, what
// each of the monitor's managers is doing, and the job counters.
#include "Twl-PrintMonInfo/pmi_application.h"

int main(int argc, char** argv) {
  twl::pmi::CTwl_PrintMonInfo application;
  return application.Run(argc, argv);
}
