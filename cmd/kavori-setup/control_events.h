// What the console control handler does with each event. The handler itself is platform code;
// the decision is here so it can be tested.
#ifndef KAVORI_SETUP_CONTROL_EVENTS_H_
#define KAVORI_SETUP_CONTROL_EVENTS_H_

#include <mutex>
#include <optional>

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

// Called from threads of Windows' own (the console's handler, the session window) while the main
// flow owns the queue. A call that is posting holds the lock, so once unsubscribe() returns no
// call touches the queue any more and it may go away.
class ControlEvents {
 public:
  // Close events go to |queue| until unsubscribe().
  void subscribe(CloseQueue* queue);
  // Waits for a post under way to finish.
  void unsubscribe();

  ControlAction onEvent(ControlEvent event);

 private:
  std::mutex mutex_;
  CloseQueue* queue_ = nullptr;
};

// The close event for a session's end: WM_ENDSESSION with |ending| set (Windows logs off or shuts
// down), or none when the end was cancelled.
std::optional<ControlEvent> sessionEndEvent(bool ending, bool logoff);

}  // namespace kavori

#endif  // KAVORI_SETUP_CONTROL_EVENTS_H_
