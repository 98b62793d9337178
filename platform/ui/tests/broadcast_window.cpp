// A program with one top-level window, for the broadcast tests. Once its
// window exists it writes "ready"; then, by its argument:
//   answer  runs its message loop, writes "devmode <printer>" for the first
//           device-mode change its window gets, takes the window down and ends
//   hang    never looks at its message loop again (until it is killed)
//   vanish  ends at once, leaving its window up
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"

namespace {

using namespace platform::ui;

class DevModeWindow final : public Window {
 public:
  DevModeWindow() : Window(ControlKind::kDialog, 0, 0) {}
  bool told() const { return told_; }

 protected:
  int64_t HandleMessage(const Message& m) override {
    if (m.code != msg::kDevModeChange) return Window::HandleMessage(m);
    std::printf("devmode %s\n", reinterpret_cast<const std::string*>(m.lparam)->c_str());
    std::fflush(stdout);
    told_ = true;
    return 0;
  }

 private:
  bool told_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  SetBackend(&HeadlessBackend());
  DevModeWindow window;
  if (!window.CreateWindow(nullptr, Rect::FromSize(0, 0, 100, 100), "receiver")) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  if (mode == "vanish") std::_Exit(0);
  if (mode == "hang") {
    ::sleep(120);
    return 0;
  }
  MessageQueue::Current()->RunUntil([&] { return window.told(); }, false);
  window.DestroyWindow();
  return 0;
}
