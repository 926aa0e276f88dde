// What the console control handler does with each event. The handler itself is platform code;
// the decision is here so it can be tested.
#ifndef KAVORI_SETUP_CONTROL_EVENTS_H_
#define KAVORI_SETUP_CONTROL_EVENTS_H_

#include <atomic>

#include "cmd/kavori-setup/one_slot_queue.h"

namespace kavori {

enum class ControlEvent { kCtrlC, kCtrlBreak, kClose, kLogoff, kShutdown };

struct CloseEvent {
  ControlEvent kind;
};

using CloseQueue = OneSlotQueue<CloseEvent>;

enum class ControlAction {
  kHandled,        // consumed; the handler returns at once
  kHoldAfterPost,  // posted (or dropped as a second one); the handler must not return
  kDefault,        // nobody listens: Windows ends the process as usual
};

class ControlEvents {
 public:
  // Close events go to |queue| until unsubscribe().
  void subscribe(CloseQueue* queue) { queue_.store(queue); }
  void unsubscribe() { queue_.store(nullptr); }

  ControlAction onEvent(ControlEvent event);

 private:
  std::atomic<CloseQueue*> queue_{nullptr};
};

}  // namespace kavori

#endif  // KAVORI_SETUP_CONTROL_EVENTS_H_
