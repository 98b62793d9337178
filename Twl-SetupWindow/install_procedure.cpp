// The install procedure: the driver packages of one model through the
// driver-install framework.
#include "Twl-SetupWindow/package_certificate.h"
#include "Twl-SetupWindow/procedure_steps.h"
#include "Twl-SetupWindow/procedures.h"

namespace twl::setup {

void InstallDriverPackages(const SetupContext& context, SetupLog& log, Model model) {
  const FrameworkLogScope framework_log(context, log);
  log.Event("START", "", "TREVALO DRIVER PACKAGE INSTALLATION", RowColour::kGreen);
  log.ResetErrorCount();
  // The packages' signer is trusted from the first package on.
  AddPackageCertificate();
  const InstallerInfo installer;
  InstallModelPackages(context, log, model, installer, {"INSTALLING", "INSTALLED"});
  if (log.error_count() != 0) {
    log.Event("ERROR", "", std::to_string(log.error_count()) + " ERRORS DURING TREVALO DRIVER PACKAGE INSTALLATION",
              RowColour::kRed);
  }
  log.Event("DONE", "", "TREVALO DRIVER PACKAGE INSTALLATION", RowColour::kGreen);
}

}  // namespace twl::setup
