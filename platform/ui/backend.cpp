/*
 * Picks the process's display backend on first use and keeps it in g_backend. Backend() calls
 * Choose under a lock, which reads TWL_UI and DISPLAY and either loads the wx library or settles
 * for the headless backend. Two flags record how that went: g_backend_used blocks a later
 * replacement, and g_no_display lets CheckDisplayFor tell a missing display from a wanted headless
 * run. The base class's dialog and clipboard defaults close the file.
 */
#include "platform/ui/backend.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace platform::ui {
namespace {

class Headless final : public DisplayBackend {
 public:
  const char* name() const override { return "headless"; }
  bool headless() const override { return true; }
  const TextMetrics& metrics() const override { return metrics_; }

 private:
  FixedTextMetrics metrics_;
};

std::mutex g_clipboard_mu;
std::optional<std::string> g_clipboard;

std::mutex g_backend_mu;
std::atomic<DisplayBackend*> g_backend{nullptr};
std::atomic<bool> g_backend_used{false};
// Set when the choice fell back on the headless backend for want of a display.
std::atomic<bool> g_no_display{false};

std::string Lowered(const char* s) {
  std::string out = s ? s : "";
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The wx backend lives in a library of its own so programs that never show a
// window do not depend on the toolkit; it is looked for beside this library.
DisplayBackend* LoadWxBackend() {
  std::string path = "libtwl_platform_ui_wx.so";
  Dl_info info{};
  // Finds the file this function was loaded from; with a slash in its path, the wx library is
  // sought in the same folder.
  if (dladdr(reinterpret_cast<void*>(&LoadWxBackend), &info) && info.dli_fname) {
    std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (slash != std::string::npos) path = self.substr(0, slash + 1) + path;
  }
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Falls back on the loader's own search path. The handle is never closed, since the backend's
  // code lives in the library.
  if (!lib) lib = dlopen("libtwl_platform_ui_wx.so", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "twl ui: display backend not available (%s); running headless\n", dlerror());
    return nullptr;
  }
  using Factory = DisplayBackend* (*)();
  auto factory = reinterpret_cast<Factory>(dlsym(lib, "TwlUiCreateWxBackend"));
  if (!factory) return nullptr;
  return factory();
}

DisplayBackend* Choose() {
  const std::string asked = Lowered(std::getenv("TWL_UI"));
  if (asked == "headless") return &HeadlessBackend();
  const char* display = std::getenv("DISPLAY");
  if (asked == "wx" || (asked.empty() && display && *display)) {
    if (DisplayBackend* wx = LoadWxBackend()) return wx;
  }
  // Also reached when wx was asked for but did not load.
  g_no_display.store(true);
  return &HeadlessBackend();
}

}  // namespace

DisplayBackend& HeadlessBackend() {
  // Never deleted, so the reference stays valid while other static objects are destroyed at exit.
  static Headless* headless = new Headless;
  return *headless;
}

DisplayBackend& Backend() {
  DisplayBackend* b = g_backend.load(std::memory_order_acquire);
  if (!b) {
    std::lock_guard lock(g_backend_mu);
    // Looked up again under the lock, since another thread may have chosen between the first load
    // and here; Choose thus runs once.
    b = g_backend.load();
    if (!b) {
      b = Choose();
      g_backend.store(b, std::memory_order_release);
    }
  }
  g_backend_used.store(true, std::memory_order_relaxed);
  return *b;
}

bool SetBackend(DisplayBackend* backend) {
  std::lock_guard lock(g_backend_mu);
  DisplayBackend* current = g_backend.load();
  if (current == backend) return true;
  // Once Backend() has handed out a reference, callers may hold it, so a different backend is
  // refused.
  if (g_backend_used.load()) return false;
  g_backend.store(backend, std::memory_order_release);
  g_no_display.store(false);
  return true;
}

bool CheckDisplayFor(std::string_view program) {
  // Backend() must come first: its first call makes the choice that sets g_no_display.
  if (!Backend().headless() || !g_no_display.load()) return true;
  std::fprintf(stderr,
               "%.*s: no display is available: set DISPLAY to show its windows (TWL_UI=headless runs it without "
               "any)\n",
               static_cast<int>(program.size()), program.data());
  return false;
}

void UseHeadlessUnlessAsked() {
  if (Lowered(std::getenv("TWL_UI")) == "wx") return;
  std::lock_guard lock(g_backend_mu);
  // Leaves g_no_display false, so CheckDisplayFor accepts this choice, and g_backend_used
  // untouched, so SetBackend can still replace it.
  if (!g_backend.load()) g_backend.store(&HeadlessBackend(), std::memory_order_release);
}

int DisplayBackend::MessageBox(const MessageBoxRequest& request) { return MessageBoxDefaultAnswer(request.type); }

std::optional<std::string> DisplayBackend::FileDialog(const FileDialogRequest&) { return std::nullopt; }

std::optional<std::string> DisplayBackend::FolderDialog(const FolderDialogRequest&) { return std::nullopt; }

bool DisplayBackend::SetClipboardText(std::string_view text) {
  // The text is shared by the backends that do not override these two calls, and lives only within
  // the process.
  std::lock_guard lock(g_clipboard_mu);
  g_clipboard = std::string(text);
  return true;
}

std::optional<std::string> DisplayBackend::ClipboardText() {
  std::lock_guard lock(g_clipboard_mu);
  return g_clipboard;
}

}  // namespace platform::ui
