// Tests' check that a close event ends "Press Enter to close." in either launcher mode.
#ifndef KAVORI_SETUP_HOLD_TEST_SUPPORT_H_
#define KAVORI_SETUP_HOLD_TEST_SUPPORT_H_

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/platform_fake.h"
#include "gtest/gtest.h"

namespace kavori {

// Runs |run| (a run that ends in the hold) while nobody types and the console is closed at its
// first read: the run must end at once, having written only "Press Enter to close.", and close
// its streams after that read. A hold that keeps waiting is ended after a minute and fails.
inline void expectCloseEndsTheHold(FakePlatform& platform, ControlEvents& events,
                                   const std::function<Status()>& run) {
  platform.wait_for_input = true;
  platform.on_call = [&events](const std::string& call) {
    if (call == "readConsole 1")
      events.onEvent(ControlEvent::kClose);
  };
  std::future<Status> result = std::async(std::launch::async, run);
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    platform.endInput();
    result.wait();
    FAIL() << "the hold still waits for Enter after the close event";
  }
  EXPECT_FALSE(result.get());
  EXPECT_EQ(platform.console_output, "Press Enter to close.\r\n");
  std::vector<std::string> calls = platform.calls();
  auto prompt = std::find(calls.begin(), calls.end(), "flushConsoleInput 1");
  ASSERT_NE(prompt, calls.end());
  EXPECT_EQ(std::vector<std::string>(prompt + 1, calls.end()),
            (std::vector<std::string>{"write 2", "readConsole 1", "close 2", "close 1"}));
}

}  // namespace kavori

#endif  // KAVORI_SETUP_HOLD_TEST_SUPPORT_H_
