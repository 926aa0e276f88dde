#include "cmd/kavori-setup/run_package.h"

#include <thread>

#include "cmd/kavori-setup/command_line.h"
#include "cmd/kavori-setup/extract.h"
#include "cmd/kavori-setup/host_environment.h"

namespace kavori {

namespace {

const int kFolderTries = 10000;

Status createExtractionFolder(Platform& platform, const std::string& parent, std::string* folder) {
  for (int i = 0; i < kFolderTries; ++i) {
    std::string path = parent + "\\" + kFolderPrefix + std::to_string(platform.random32());
    Status err;
    switch (platform.createFolder(path, &err)) {
      case FolderCreation::kCreated:
        *folder = path;
        return std::nullopt;
      case FolderCreation::kExists:
        continue;
      case FolderCreation::kFailed:
        return err;
    }
  }
  return fail(parent + "\\" + kFolderPrefix + "*: " + std::to_string(kFolderTries) +
              " names tried, each exists already");
}

// STATUS_CONTROL_C_EXIT: the script host was ended by a console event, such as the close event
// the launcher's own handler has not posted yet.
const std::uint32_t kControlCExit = 0xC000013A;

struct WaitResult {
  Status error;         // none exactly when the script host exited with code 0
  bool closed = false;  // ended by a console event
};

// Waits for the script host on a thread of its own while the main flow also listens for close
// events. After a close event it still waits for the result, so the folder is never deleted
// under a running script host.
RunOutcome waitForScriptHost(Platform& platform, Handle process, CloseQueue& close_events) {
  OneSlotQueue<WaitResult> results(close_events.wakeup());
  std::thread waiter([&] {
    std::uint32_t code = 0;
    Status err = platform.waitProcess(process, &code);
    bool closed = !err && code == kControlCExit;
    if (!err && code != 0)
      err = fail("exit status " + std::to_string(code));
    results.tryPut(WaitResult{err, closed});
  });
  close_events.wakeup()->waitUntil(
      [&] { return close_events.readyLocked() || results.readyLocked(); });
  RunOutcome outcome;
  // When both are ready, the close event wins: the console is going away, so nothing is held.
  if (close_events.tryTake())
    outcome.stopped = true;
  WaitResult result = results.take();
  waiter.join();
  platform.closeHandle(process);
  if (result.closed)
    outcome.stopped = true;
  outcome.answered = !outcome.stopped && !result.error;
  return outcome;
}

}  // namespace

std::vector<std::string> scriptHostCommand(const std::string& system_folder,
                                           const std::string& folder) {
  return {system_folder + "\\WindowsPowerShell\\v1.0\\powershell.exe",
          "-NoProfile",
          "-STA",
          "-ExecutionPolicy",
          "Bypass",
          "-File",
          folder + "\\Invoke-Check.ps1"};
}

RunOutcome runInNewFolder(Platform& platform, Handle output, Handle input,
                          const packageManifest& manifest, const PackageTree& tree,
                          const std::string& product, const CommandBuilder& build,
                          CloseQueue& close_events) {
  RunOutcome outcome;
  std::string program_files, folder;
  if (platform.programFilesFolder(&program_files) || program_files.empty()) {
    outcome.failure = fail("Program Files is unavailable");
    return outcome;
  }
  if ((outcome.failure = createExtractionFolder(platform, program_files, &folder)))
    return outcome;
  holdSetupFolder(platform, folder);

  ProcessSpec spec;
  if (!(outcome.failure = extractAll(platform, tree, manifest, folder)) &&
      !(outcome.failure = build(folder, &spec))) {
    spec.std_input = input;
    spec.std_output = output;
    Handle process = 0;
    if (close_events.tryTake())
      outcome.stopped = true;
    else if (!(outcome.failure = platform.startProcess(spec, &process)))
      outcome = waitForScriptHost(platform, process, close_events);
  }
  // Once, no retry: a folder that cannot be deleted is reported and the outcome stands.
  if (platform.removeFolderTree(folder))
    platform.writeConsole(output,
                          product + " could not delete its temporary folder " + folder + ".\r\n");
  return outcome;
}

RunOutcome runPackage(Platform& platform, Handle output, const checkManifest& manifest,
                      const PackageTree& tree, Handle input, CloseQueue& close_events) {
  auto build = [&platform](const std::string& folder, ProcessSpec* spec) -> Status {
    std::string system_folder, launcher;
    if (Status err = platform.systemFolder(&system_folder))
      return err;
    std::vector<std::string> command = scriptHostCommand(system_folder, folder);
    spec->program = command[0];
    spec->command_line = buildCommandLine(command);
    // Without the launcher's path the entry is left out; the run goes on.
    if (platform.executablePath(&launcher))
      launcher.clear();
    spec->environment = checkEnvironment(
        scriptHostEnvironment(platform.environment(), system_folder, folder), launcher);
    return std::nullopt;
  };
  return runInNewFolder(platform, output, input, manifest, tree, "Kavori's server check", build,
                        close_events);
}

// What setup mode's hidden run shares with the runs above.
Status newExtractionFolder(Platform& platform, const std::string& parent, std::string* folder) {
  return createExtractionFolder(platform, parent, folder);
}

}  // namespace kavori
