#include "cmd/kavori-setup/check_mode.h"

#include <cstring>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/run_package.h"
#include "cmd/kavori-setup/script_policy.h"

namespace kavori {

namespace {

Status elevate(Platform& platform) {
  std::string path;
  if (Status err = platform.executablePath(&path))
    return err;
  // The first copy does not wait for the elevated one.
  return platform.shellRunAs(path);
}

void holdConsole(Platform& platform, Handle input, Handle output, const RunOutcome& outcome) {
  if (outcome.failure)
    platform.writeConsole(output, "Kavori's server check could not run: " +
                                      outcome.failure->message + ". Nothing was changed.\r\n");
  // The window script may have hidden the console.
  platform.showConsoleWindow();
  // Keys pressed during the run must not close the console unread.
  platform.flushConsoleInput(input);
  platform.writeConsole(output, "Press Enter to close.\r\n");
  char buffer[4096];
  while (true) {
    size_t n = platform.readConsole(input, buffer, sizeof buffer);
    if (n == 0 || std::memchr(buffer, '\n', n) != nullptr)
      break;
  }
}

// Elevated: the console, the notice, the run, the hold.
Status runElevated(Platform& platform, ControlEvents& events, const checkManifest& manifest,
                   const PackageTree& package) {
  platform.installControlHandler(&events);
  platform.allocConsole();
  Handle input = 0, output = 0;
  if (Status err = platform.openConsoleInput(&input))
    return err;
  if (Status err = platform.openConsoleOutput(&output)) {
    platform.closeHandle(input);
    return err;
  }
  Wakeup wakeup;
  CloseQueue close_events(&wakeup);
  events.subscribe(&close_events);

  std::string policy = readScriptPolicy(platform);
  if (!policy.empty())
    platform.writeConsole(
        output, "Group Policy on this server sets PowerShell's script policy to " + policy +
                    ", which can stop this check and Kavori Setup, whose scripts are not signed. "
                    "If the check stops below, clinic IT exempts Kavori from that policy on this "
                    "server. Send Kavori this window's text.\r\n\r\n");
  RunOutcome outcome = runPackage(platform, output, manifest, package, input, close_events);
  if (!outcome.stopped && !outcome.answered)
    holdConsole(platform, input, output, outcome);

  events.unsubscribe();
  platform.closeHandle(output);
  platform.closeHandle(input);
  return std::nullopt;
}

}  // namespace

Status runCheck(Platform& platform, ControlEvents& events, const PackageTree& package) {
  // An empty quoted argument counts as well.
  if (platform.argumentCount() > 0)
    return fail("Kavori's server check takes no arguments.");
  checkManifest manifest;
  if (Status err = verifyCheckPackageFS(package, &manifest))
    return err;
  if (!platform.tokenElevated())
    return elevate(platform);
  return runElevated(platform, events, manifest, package);
}

void displayError(Platform& platform, const std::string& launcher_mode, const std::string& text) {
  platform.messageBox(text, launcher_mode == "check" ? "Kavori server check" : "Kavori Setup");
}

}  // namespace kavori
