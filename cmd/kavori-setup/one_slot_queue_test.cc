/*
 * Checks the one-item limit on a single thread, then a wait across two queues that a second thread
 * wakes.
 */
#include "cmd/kavori-setup/one_slot_queue.h"

#include <thread>

#include "gtest/gtest.h"

namespace kavori {
namespace {

TEST(OneSlotQueue, SecondItemWhileOneIsQueuedIsDropped) {
  Wakeup wakeup;
  OneSlotQueue<int> queue(&wakeup);
  EXPECT_TRUE(queue.tryPut(1));
  EXPECT_FALSE(queue.tryPut(2));
  EXPECT_EQ(queue.tryTake(), 1);
  EXPECT_EQ(queue.tryTake(), std::nullopt);
  EXPECT_TRUE(queue.tryPut(3));
  EXPECT_EQ(queue.take(), 3);
}

TEST(OneSlotQueue, SharedWakeupSeesEitherQueue) {
  Wakeup wakeup;
  OneSlotQueue<int> first(&wakeup), second(&wakeup);
  std::thread writer([&] { second.tryPut(7); });
  // Both slots are read under the one shared lock, so it makes no difference whether the writer
  // puts 7 before or after this wait begins.
  wakeup.waitUntil([&] { return first.readyLocked() || second.readyLocked(); });
  writer.join();
  EXPECT_EQ(first.tryTake(), std::nullopt);
  EXPECT_EQ(second.tryTake(), 7);
}

}  // namespace
}  // namespace kavori
