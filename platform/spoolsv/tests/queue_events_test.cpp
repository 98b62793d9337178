// Which job threads a change of the queue wakes: the ports of the printer
// whose queue changed, and no other; every thread (and a new look at the
// printer table) for a change of the printer table, or of the queue of a
// printer the service keeps no event for.
#include "platform/spoolsv/queue_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/spooler/job_queue.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::spoolsv {
namespace {

using Ports = std::set<std::string, LessIgnoreCase>;

TEST(QueueEvents, AChangeWakesTheJobThreadsOfItsPrinterOnly) {
  platform::testing::ScopedMachineRoot root;
  QueueEvents events;
  ASSERT_TRUE(events.Start());
  // "M37 Lobby" is pooled on two ports; COM3: serves a second printer too.
  events.Follow({{"COM1:", {"M37 Lobby"}}, {"COM2:", {"Kiosk"}}, {"COM3:", {"M37 Lobby", "Bar"}}, {"COM4:", {}}});

  const struct {
    const char* label;
    std::vector<std::optional<std::string>> changed;  // nothing: the printer table
    bool everything;
    Ports ports;
  } cases[] = {
      {"a pooled printer", {"M37 Lobby"}, false, {"COM1:", "COM3:"}},
      {"names compare without regard to case", {"kiosk"}, false, {"COM2:"}},
      {"a printer sharing its port", {"Bar"}, false, {"COM3:"}},
      {"two printers at once", {"Kiosk", "Bar"}, false, {"COM2:", "COM3:"}},
      {"a printer the service does not know", {"Cellar"}, true, {}},
      {"the printer table", {std::nullopt}, true, {}},
      {"the table and a queue", {std::nullopt, "Kiosk"}, true, {"COM2:"}},
      {"nothing", {}, false, {}},
  };
  for (const auto& c : cases) {
    for (const std::optional<std::string>& printer : c.changed) {
      if (printer) {
        spooler::NotifyQueueChanged(*printer);
      } else {
        spooler::NotifyQueueChanged();
      }
    }
    const QueueEvents::Changes changes = events.Wait(0, -1);
    EXPECT_EQ(changes.everything, c.everything) << c.label;
    EXPECT_EQ(changes.ports, c.ports) << c.label;
    const QueueEvents::Changes again = events.Wait(0, -1);
    EXPECT_FALSE(again.everything || !again.ports.empty()) << c.label << ": the events were cleared";
  }

  // A printer that left the table has no event any more: its changes reach
  // the machine's event, which makes the service read the table again.
  events.Follow({{"COM1:", {"M37 Lobby"}}, {"COM3:", {"Bar"}}});
  spooler::NotifyQueueChanged("Kiosk");
  spooler::NotifyQueueChanged("M37 Lobby");
  const QueueEvents::Changes changes = events.Wait(0, -1);
  EXPECT_TRUE(changes.everything);
  EXPECT_EQ(changes.ports, Ports{"COM1:"});
}

}  // namespace
}  // namespace platform::spoolsv
