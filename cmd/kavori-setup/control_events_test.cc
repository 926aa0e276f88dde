#include "cmd/kavori-setup/control_events.h"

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

}  // namespace
}  // namespace kavori
