// Checks of what a person sees of dialogs on a real (virtual) display through
// the wx backend: every text fits its control in the control's font, every
// tab of a tab strip can be seen at once, and the toolkit underneath printed
// no warning or critical message while the dialogs were built and shown.
//
// Each check answers a list of problems, one line each, prefixed with the
// name given; an empty list means the dialog is fine. Use it from the thread
// that runs the display.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace platform::ui::wx::testing {

// True when a display is at hand; then the wx backend is the layer's display
// from here on and the toolkit's complaints are caught from its start.
bool UseDisplay();

// Catches the toolkit's warnings and criticals from here on, for the rest of
// the process (UseDisplay does it too). Call it before the toolkit starts.
void CatchToolkitComplaints();

// The toolkit's warnings and criticals since the previous call (or since
// UseDisplay), one line each.
std::vector<std::string> TakeToolkitComplaints();

// The problems of `dialog`, whose window exists: it is shown, given time to
// lay itself out, and its texts and tab strips are checked; the toolkit's
// complaints since the previous check count as its own.
std::vector<std::string> ProblemsOf(Dialog& dialog, const std::string& name);

// Opens `dialog_template` as a plain dialog without the program's handlers
// (a child template inside a bare top-level dialog of its size, as a tab
// page sits in its tab control), checks it and closes it again.
std::vector<std::string> TemplateProblems(const DialogTemplate& dialog_template, const std::string& name);

// TemplateProblems for every dialog template in `resources`; each problem
// names the template's number after `name`.
std::vector<std::string> ResourceSetProblems(const ResourceSet& resources, const std::string& name);

}  // namespace platform::ui::wx::testing
