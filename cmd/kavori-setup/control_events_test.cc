#include "cmd/kavori-setup/control_events.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace kavori {
namespace {

TEST(ControlEvents, CtrlCAndBreakAreConsumedAndNeverQueued) {
  ControlEvents events;
  Wakeup wakeup;
  CloseQueue queue(&wakeup);
  events.subscribe(&queue);
  EXPECT_EQ(events.onEvent(ControlEvent::kCtrlC), ControlAction::kHandled);
  EXPECT_EQ(events.onEvent(ControlEvent::kCtrlBreak), ControlAction::kHandled);
  EXPECT_FALSE(queue.tryTake());
  events.unsubscribe();
  EXPECT_EQ(events.onEvent(ControlEvent::kCtrlC), ControlAction::kHandled);
}

TEST(ControlEvents, CloseEventsQueueOneAndHoldTheHandler) {
  for (ControlEvent kind : {ControlEvent::kClose, ControlEvent::kLogoff, ControlEvent::kShutdown}) {
    ControlEvents events;
    Wakeup wakeup;
    CloseQueue queue(&wakeup);
    EXPECT_EQ(events.onEvent(kind), ControlAction::kDefault) << "before subscribing";
    events.subscribe(&queue);
    EXPECT_EQ(events.onEvent(kind), ControlAction::kHoldAfterPost);
    EXPECT_EQ(events.onEvent(ControlEvent::kShutdown), ControlAction::kHoldAfterPost);
    std::optional<CloseEvent> first = queue.tryTake();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, kind) << "the second event is dropped, not the first";
    EXPECT_FALSE(queue.tryTake());
    events.unsubscribe();
    EXPECT_EQ(events.onEvent(kind), ControlAction::kDefault) << "after unsubscribing";
  }
}

// The console's handler runs on threads of Windows' own and may be posting when the run ends:
// the queue lives on the main flow's stack, so unsubscribing must wait for a post under way.
// Here the queue is freed right after each unsubscribe while handlers keep posting; under
// AddressSanitizer a late post is a use after free.
TEST(ControlEvents, UnsubscribeWaitsForPostsUnderWay) {
  ControlEvents events;
  std::atomic<bool> done{false};
  std::atomic<long> posted{0};
  std::vector<std::thread> handlers;
  for (int t = 0; t < 2; ++t) {
    handlers.emplace_back([&] {
      while (!done.load()) {
        if (events.onEvent(ControlEvent::kClose) == ControlAction::kHoldAfterPost)
          posted.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    auto wakeup = std::make_unique<Wakeup>();
    auto queue = std::make_unique<CloseQueue>(wakeup.get());
    events.subscribe(queue.get());
    std::this_thread::yield();
    events.unsubscribe();
    queue.reset();
    wakeup.reset();
  }
  done.store(true);
  for (std::thread& handler : handlers)
    handler.join();
  EXPECT_GT(posted.load(), 0) << "no handler ever posted: the race was not run";
}

}  // namespace
}  // namespace kavori
