#include "platform/core/handle_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace platform {
namespace {

struct Thing {
  int value = 0;
};

// A closed handle finds nothing, even when a new object takes its place, and
// a caller that found the object keeps it across the close.
TEST(HandleTable, ClosedHandlesFindNothingAndAreNeverGivenAgain) {
  HandleTable<Thing> table(0x10000, 8);
  const auto first = std::make_shared<Thing>(Thing{1});
  void* const handle = table.Add(first);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(handle), 0x10000u);
  const std::shared_ptr<Thing> held = table.Find(handle);
  ASSERT_EQ(held, first);

  EXPECT_EQ(table.Remove(handle), first);
  EXPECT_EQ(table.Find(handle), nullptr);
  EXPECT_EQ(table.Remove(handle), nullptr);
  EXPECT_EQ(held->value, 1);  // still alive for the call that holds it

  std::set<void*> handles{handle};
  for (int i = 0; i < 100; ++i) {
    void* const next = table.Add(std::make_shared<Thing>());
    EXPECT_TRUE(handles.insert(next).second) << "handle given twice";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next) % 8, 0u);
    table.Remove(next);
  }
  EXPECT_EQ(table.Find(nullptr), nullptr);
  EXPECT_EQ(table.Find(reinterpret_cast<void*>(0x10001)), nullptr);  // made up
}

}  // namespace
}  // namespace platform
