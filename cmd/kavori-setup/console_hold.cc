/*
 * Opens the launcher's console, lends its streams to a body, and can hold the window open until
 * someone has read it. The shared waits join the parts: close events and the reading thread's line
 * are both posted there, and the main flow sleeps until either arrives.
 */
#include "cmd/kavori-setup/console_hold.h"

#include <cstring>
#include <thread>

namespace kavori {

void promptForEnter(Platform& platform, Handle input, Handle output,
                    const std::shared_ptr<Waits>& waits) {
  // Keys pressed during the run must not close the console unread.
  platform.flushConsoleInput(input);
  platform.writeConsole(output, "Press Enter to close.\r\n");
  // A console read cannot be interrupted, so it runs on a thread of its own.
  std::thread reader([&platform, input, waits] {
    char buffer[4096];
    while (true) {
      size_t n = platform.readConsole(input, buffer, sizeof buffer);
      if (n == 0 || std::memchr(buffer, '\n', n) != nullptr)
        break;
    }
    waits->line_read.tryPut(true);
  });
  waits->wakeup.waitUntil(
      [&] { return waits->close_events.readyLocked() || waits->line_read.readyLocked(); });
  // The close event is tested first: with nobody typing, the reader is still blocked and join()
  // would not return. The thread's own copy of |waits| keeps the queue it posts to alive.
  if (waits->close_events.tryTake())
    reader.detach();
  else
    reader.join();
}

Status inLauncherConsole(Platform& platform, ControlEvents& events, const ConsoleBody& body) {
  platform.installControlHandler(&events);
  platform.watchSessionEnd(&events);
  platform.allocConsole();
  Handle input = 0, output = 0;
  if (Status err = platform.openConsoleInput(&input))
    return err;
  if (Status err = platform.openConsoleOutput(&output)) {
    platform.closeHandle(input);
    return err;
  }
  auto waits = std::make_shared<Waits>();
  events.subscribe(&waits->close_events);
  body(input, output, waits);
  // Must come before |waits| goes out of scope, as a handler may still be posting to its queue.
  events.unsubscribe();
  platform.closeHandle(output);
  platform.closeHandle(input);
  return std::nullopt;
}

}  // namespace kavori
