#include "cmd/kavori-setup/control_events.h"

namespace kavori {

void ControlEvents::subscribe(CloseQueue* queue) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_ = queue;
}

void ControlEvents::unsubscribe() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_ = nullptr;
}

ControlAction ControlEvents::onEvent(ControlEvent event) {
  // Ctrl+C and Ctrl+Break must not end the launcher; the script host gets them itself.
  if (event == ControlEvent::kCtrlC || event == ControlEvent::kCtrlBreak)
    return ControlAction::kHandled;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_ == nullptr)
    return ControlAction::kDefault;
  // A second close event while one is queued is dropped; the main flow reacts to one.
  queue_->tryPut(CloseEvent{event});
  return ControlAction::kHoldAfterPost;
}

std::optional<ControlEvent> sessionEndEvent(bool ending, bool logoff) {
  if (!ending)
    return std::nullopt;
  return logoff ? ControlEvent::kLogoff : ControlEvent::kShutdown;
}

}  // namespace kavori
