#include "cmd/kavori-setup/check_mode.h"

#include <memory>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/console_hold.h"
#include "cmd/kavori-setup/run_package.h"
#include "cmd/kavori-setup/script_policy.h"

namespace kavori {

namespace {

// ERROR_ELEVATION_REQUIRED: "The requested operation requires elevation."
const std::uint32_t kErrorElevationRequired = 740;

Status elevate(Platform& platform) {
  // Started by a request for elevation and still not elevated (UAC off, a standard account):
  // asking again would start the same kind of copy, and that one another, without end.
  if (platform.elevationRequested())
    return fail(platform.systemMessage(kErrorElevationRequired));
  std::string path;
  if (Status err = platform.executablePath(&path))
    return err;
  platform.markElevationRequest();
  // The first copy does not wait for the elevated one.
  return platform.shellRunAs(path);
}

void holdConsole(Platform& platform, Handle input, Handle output, const RunOutcome& outcome,
                 const std::shared_ptr<Waits>& waits) {
  // The console is going away already: nothing more is written or waited for.
  if (waits->close_events.tryTake())
    return;
  if (outcome.failure)
    platform.writeConsole(output, "Kavori's server check could not run: " +
                                      outcome.failure->message + ". Nothing was changed.\r\n");
  // The window script may have hidden the console.
  platform.showConsoleWindow();
  promptForEnter(platform, input, output, waits);
}

// Elevated: the console, the notice, the run, the hold.
Status runElevated(Platform& platform, ControlEvents& events, const checkManifest& manifest,
                   const PackageTree& package) {
  return inLauncherConsole(
      platform, events, [&](Handle input, Handle output, const std::shared_ptr<Waits>& waits) {
        std::string policy = readScriptPolicy(platform);
        if (!policy.empty())
          platform.writeConsole(
              output,
              "Group Policy on this server sets PowerShell's script policy to " + policy +
                  ", which can stop this check and Kavori Setup, whose scripts are not signed. "
                  "If the check stops below, clinic IT exempts Kavori from that policy on this "
                  "server. Send Kavori this window's text.\r\n\r\n");
        RunOutcome outcome =
            runPackage(platform, output, manifest, package, input, waits->close_events);
        if (!outcome.stopped && !outcome.answered)
          holdConsole(platform, input, output, outcome, waits);
      });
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
