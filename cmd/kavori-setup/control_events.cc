#include "cmd/kavori-setup/control_events.h"

namespace kavori {

ControlAction ControlEvents::onEvent(ControlEvent event) {
  // Ctrl+C and Ctrl+Break must not end the launcher; the script host gets them itself.
  if (event == ControlEvent::kCtrlC || event == ControlEvent::kCtrlBreak)
    return ControlAction::kHandled;
  CloseQueue* queue = queue_.load();
  if (queue == nullptr)
    return ControlAction::kDefault;
  // A second close event while one is queued is dropped; the main flow reacts to one.
  queue->tryPut(CloseEvent{event});
  return ControlAction::kHoldAfterPost;
}

}  // namespace kavori
