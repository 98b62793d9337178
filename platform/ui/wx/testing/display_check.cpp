/*
 * Opens dialogs on a real display and gathers what is wrong with them as lines of text. A GLib log
 * writer, installed once, stores warnings, criticals and errors in one list under a mutex.
 * ProblemsOf shows a dialog, lets the display settle, checks its texts and then empties that list,
 * so complaints raised while a dialog was built count as its own. The template checks build, check
 * and close their dialogs one at a time through CheckMade.
 */
#include "platform/ui/wx/testing/display_check.h"

#include <glib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ui/backend.h"
#include "platform/ui/style.h"
#include "platform/ui/wx/wx_backend.h"

namespace platform::ui::wx::testing {
namespace {

std::mutex g_complaints_mutex;
std::vector<std::string>& Complaints() {
  // Never freed, so a message logged while the process ends still finds the list.
  static auto* complaints = new std::vector<std::string>;
  return *complaints;
}

bool IsComplaint(GLogLevelFlags level) {
  return (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0;
}

void Remember(const char* domain, const char* text) {
  const std::lock_guard<std::mutex> lock(g_complaints_mutex);
  // GLib may give no domain or no text; both may be null here, and building a std::string from
  // null is not allowed.
  Complaints().push_back(std::string(domain ? domain : "") + ": " + (text ? text : ""));
}

// Every message still reaches standard error as before. (Messages of the
// older logging calls arrive here too.)
GLogWriterOutput Writer(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if (IsComplaint(level)) {
    const char* domain = nullptr;
    const char* text = nullptr;
    // The fields are key and value pairs whose order is not relied on, so the whole array is
    // searched.
    for (gsize i = 0; i < count; ++i) {
      const std::string key = fields[i].key;
      if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
      if (key == "MESSAGE") text = static_cast<const char*>(fields[i].value);
    }
    Remember(domain, text);
  }
  return g_log_writer_default(level, fields, count, data);
}


// Long enough for the toolkit to map, size and paint a dialog.
constexpr uint32_t kSettleMs = 120;

std::vector<std::string> Prefixed(const std::string& name, const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const std::string& line : lines) out.push_back(name + ": " + line);
  return out;
}

// Makes the dialog of a template as its program would (`make(parent)`), a
// child template under a bare top-level host of its size, checks and
// destroys it.
std::vector<std::string> CheckMade(const DialogTemplate& t, const std::string& name,
                                   const std::function<std::unique_ptr<Dialog>()>& make) {
  std::unique_ptr<Dialog> dialog = make();
  std::unique_ptr<Dialog> host;
  if (t.style & style::kChild) {
    DialogTemplate frame;
    frame.id = 0;
    frame.width = t.width;
    frame.height = t.height;
    frame.font_points = t.font_points;
    frame.font_face = t.font_face;
    frame.caption = name;
    host = std::make_unique<Dialog>(std::move(frame));
    if (!host->Create(nullptr)) return {name + ": the host of the page cannot be made"};
    if (!dialog->Create(host.get())) return {name + ": the page cannot be made"};
    // ProblemsOf calls Show on the host alone when there is one, so the page has to be shown here.
    dialog->Show(true);
  } else if (!dialog->Create(nullptr)) {
    return {name + ": the dialog cannot be made"};
  }
  std::vector<std::string> problems = ProblemsOf(host ? *host : *dialog, name);
  // The page ends before the host that is its parent, the reverse of how they were made.
  dialog->DestroyWindow();
  if (host) host->DestroyWindow();
  return problems;
}

}  // namespace

void CatchToolkitComplaints() {
  // GLib allows its writer function to be set only once in a process; the static makes later calls
  // do nothing.
  static const bool installed = [] {
    g_log_set_writer_func(Writer, nullptr, nullptr);
    return true;
  }();
  (void)installed;
}

bool UseDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  // Comes before the backend is made, or complaints from the toolkit's start would be missed.
  CatchToolkitComplaints();
  return SetBackend(CreateBackend());
}

std::vector<std::string> TakeToolkitComplaints() {
  const std::lock_guard<std::mutex> lock(g_complaints_mutex);
  std::vector<std::string> taken;
  // Swapping under the lock hands over the lines and leaves the list empty, so no complaint is
  // reported twice.
  taken.swap(Complaints());
  return taken;
}

std::vector<std::string> ProblemsOf(Dialog& dialog, const std::string& name) {
  dialog.Show(true);
  SettleDisplay(kSettleMs);
  std::vector<std::string> problems = Prefixed(name, TextsThatDoNotFit(dialog));
  for (const std::string& complaint : TakeToolkitComplaints()) problems.push_back(name + ": toolkit says " + complaint);
  return problems;
}

std::vector<std::string> TemplateProblems(const DialogTemplate& dialog_template, const std::string& name) {
  return CheckMade(dialog_template, name, [&] { return std::make_unique<Dialog>(dialog_template); });
}

std::vector<std::string> ResourceSetProblems(const ResourceSet& resources, const std::string& name) {
  std::vector<std::string> problems;
  for (const int id : resources.DialogIds()) {
    // With name "app" and id 101 the problem lines begin with "app template 101: ".
    const std::vector<std::string> found = CheckMade(*resources.FindDialog(id), name + " template " + std::to_string(id),
                                                     [&] { return std::make_unique<Dialog>(id, resources); });
    problems.insert(problems.end(), found.begin(), found.end());
  }
  return problems;
}

}  // namespace platform::ui::wx::testing
