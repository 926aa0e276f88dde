// The launcher's console after a run: "Press Enter to close." until a line, the end of input or a
// close event, whichever comes first.
#ifndef KAVORI_SETUP_CONSOLE_HOLD_H_
#define KAVORI_SETUP_CONSOLE_HOLD_H_

#include <functional>
#include <memory>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/one_slot_queue.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

// What the main flow waits on. The thread that reads the hold's line shares it, and a close
// event leaves that thread behind, so it lives as long as the last of them.
struct Waits {
  Wakeup wakeup;
  CloseQueue close_events{&wakeup};
  OneSlotQueue<bool> line_read{&wakeup};
};

// Flushes keys typed during the run, writes "Press Enter to close." and waits. After a close
// event nothing more is written and the process may end with the reading thread still blocked.
void promptForEnter(Platform& platform, Handle input, Handle output,
                    const std::shared_ptr<Waits>& waits);

// What runs in the launcher's console, with its input and output and what it waits on.
using ConsoleBody = std::function<void(Handle input, Handle output, const std::shared_ptr<Waits>&)>;

// Listens for close events (the console's handler and the session's end), opens the console and
// its two streams, and runs |body| with close events going to its waits; then stops listening and
// closes the streams. A stream that cannot be opened is the error, and |body| does not run.
Status inLauncherConsole(Platform& platform, ControlEvents& events, const ConsoleBody& body);

}  // namespace kavori

#endif  // KAVORI_SETUP_CONSOLE_HOLD_H_
