#include "cmd/kavori-setup/setup_mode.h"

#include <memory>

#include "cmd/kavori-setup/command_line.h"
#include "cmd/kavori-setup/console_hold.h"
#include "cmd/kavori-setup/extract.h"
#include "cmd/kavori-setup/host_environment.h"
#include "cmd/kavori-setup/run_package.h"
#include "cmd/kavori-setup/setup_package.h"
#include "cmd/kavori-setup/setup_sweep.h"
#include "internal/base/text.h"

namespace kavori {

// ERROR_ELEVATION_REQUIRED: "The requested operation requires elevation."
constexpr std::uint32_t kElevationRequired = 740;

namespace {

// Tried in this order; the first that matches is the command.
const std::vector<WriteBack> kWriteBackForms = {
    {"-WriteBack", "on"},     {"-WriteBack", "on", "-Reenroll"}, {"-WriteBack", "off"},
    {"-WriteBack", "status"}, {"-WriteBack", "limits"},
};

std::string scriptHost(const std::string& system_folder) {
  return system_folder + "\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos)
    return path;
  // A drive's root keeps its backslash: "C:" alone names the drive's current folder.
  if (slash == 2 && path[1] == ':')
    return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string joinWords(const WriteBack& command) {
  std::string text;
  for (const std::string& word : command)
    text += (text.empty() ? "" : " ") + word;
  return text;
}

ProcessSpec processSpec(const std::vector<std::string>& command, std::vector<std::string> env) {
  ProcessSpec spec;
  spec.program = command[0];
  spec.command_line = buildCommandLine(command);
  spec.environment = std::move(env);
  return spec;
}

// Extracts the package into |folder| and runs Setup's window script there, hidden.
Status runSetupScript(Platform& platform, const packageManifest& manifest,
                      const PackageTree& package, const std::string& folder) {
  if (Status err = extractAll(platform, package, manifest, folder))
    return err;
  std::string system_folder, launcher;
  if (Status err = platform.systemFolder(&system_folder))
    return err;
  if (Status err = platform.executablePath(&launcher))
    return err;
  // Setup reads no variable of the launcher's.
  ProcessSpec spec =
      processSpec(setupCommand(system_folder, folder, folderOf(launcher)),
                  scriptHostEnvironment(platform.environment(), system_folder, folder));
  Handle process = 0;
  if (Status err = platform.startHiddenProcess(spec, &process))
    return setupExitError(err, 0);
  std::uint32_t code = 0;
  Status err = platform.waitProcess(process, &code);
  platform.closeHandle(process);
  return setupExitError(err, code);
}

Status runSetupWindow(Platform& platform, const packageManifest& manifest,
                      const PackageTree& package) {
  std::string program_files, folder;
  if (platform.programFilesFolder(&program_files) || program_files.empty())
    return fail("Program Files is unavailable");
  if (Status err = newExtractionFolder(platform, program_files, &folder))
    return err;
  holdSetupFolder(platform, folder);
  Status result = runSetupScript(platform, manifest, package, folder);
  // Setup has no console to say so in; a folder left behind is swept by a later launch.
  platform.removeFolderTree(folder);
  return result;
}

// Extracts the package and runs the write-back command in the launcher's console. Only
// |stopped| and |failure| of the outcome count: the command's exit code is not looked at.
RunOutcome runWriteBackCommand(Platform& platform, Handle output, const packageManifest& manifest,
                               const PackageTree& package, Handle input, const WriteBack& command,
                               CloseQueue& close_events) {
  auto build = [&platform, &command](const std::string& folder, ProcessSpec* spec) -> Status {
    std::string system_folder, launcher;
    if (Status err = platform.systemFolder(&system_folder))
      return err;
    if (Status err = platform.executablePath(&launcher))
      return err;
    *spec = processSpec(writeBackCommand(system_folder, folder, folderOf(launcher), command),
                        scriptHostEnvironment(platform.environment(), system_folder, folder));
    return std::nullopt;
  };
  return runInNewFolder(platform, output, input, manifest, package, "Kavori Setup", build,
                        close_events);
}

// Held after every finished command, whatever its exit code: the person reads its answer. A
// close event, before or during the hold, ends it without another line.
void holdConsole(Platform& platform, Handle input, Handle output, const Status& failure,
                 const std::shared_ptr<Waits>& waits) {
  if (waits->close_events.tryTake())
    return;
  if (failure)
    platform.writeConsole(output, "Kavori Setup could not run the write-back command: " +
                                      failure->message + ". Nothing was changed.\r\n");
  promptForEnter(platform, input, output, waits);
}

}  // namespace

Status parseWriteBack(const std::vector<std::string>& words, WriteBack* command) {
  command->clear();
  if (words.empty())
    return std::nullopt;
  for (const WriteBack& form : kWriteBackForms) {
    if (form.size() != words.size())
      continue;
    bool same = true;
    for (size_t i = 0; i < form.size() && same; ++i)
      same = asciiLower(form[i]) == asciiLower(words[i]);
    if (same) {
      *command = form;
      return std::nullopt;
    }
  }
  return fail("Kavori Setup takes no arguments except -WriteBack on, off, status or limits.");
}

std::vector<std::string> setupCommand(const std::string& system_folder, const std::string& folder,
                                      const std::string& launcher_folder) {
  return {scriptHost(system_folder), "-NoProfile",       "-STA",
          "-ExecutionPolicy",        "Bypass",           "-File",
          folder + "\\Setup.ps1",    "-InstallerFolder", launcher_folder};
}

std::vector<std::string> writeBackCommand(const std::string& system_folder,
                                          const std::string& folder,
                                          const std::string& launcher_folder,
                                          const WriteBack& command) {
  std::vector<std::string> items = {
      scriptHost(system_folder),         "-NoProfile", "-ExecutionPolicy", "Bypass", "-File",
      folder + "\\Invoke-Writeback.ps1", "-Command"};
  items.insert(items.end(), command.begin() + 1, command.end());
  items.push_back("-InstallerFolder");
  items.push_back(launcher_folder);
  return items;
}

Status setupExitError(const Status& run_error, std::uint32_t exit_code) {
  if (!run_error && (exit_code == 0 || exit_code == 3))
    return std::nullopt;
  return fail("Open Kavori Setup again to see the result.");
}

Status runWriteBack(Platform& platform, ControlEvents& events, const packageManifest& manifest,
                    const PackageTree& package, const WriteBack& command) {
  return inLauncherConsole(
      platform, events, [&](Handle input, Handle output, const std::shared_ptr<Waits>& waits) {
        RunOutcome outcome = runWriteBackCommand(platform, output, manifest, package, input,
                                                 command, waits->close_events);
        if (!outcome.stopped)
          holdConsole(platform, input, output, outcome.failure, waits);
      });
}

Status runSetup(Platform& platform, ControlEvents& events, const PackageTree& package) {
  WriteBack command;
  if (Status err = parseWriteBack(platform.argumentWords(), &command))
    return err;
  packageManifest manifest;
  if (Status err = verifyPackageFS(package, &manifest))
    return err;
  if (!platform.tokenElevated()) {
    // Started by a request for elevation and still not elevated (UAC off, a standard account):
    // asking again would start the same kind of copy, and that one another, without end.
    if (platform.elevationRequested())
      return fail(platform.systemMessage(kElevationRequired));
    std::string path;
    if (Status err = platform.executablePath(&path))
      return err;
    platform.markElevationRequest();
    // The elevated copy gets the command in the table's letter case.
    return platform.shellRunAsWith(path, joinWords(command));
  }
  std::string program_files;
  // Before this launch's own folder exists, so the sweep never sees it. Its failures are
  // ignored: a stale folder costs disk space, not the run.
  if (!platform.programFilesFolder(&program_files) && !program_files.empty())
    removeStaleSetupFolders(
        platform, program_files, platform.currentTime(),
        [&](const std::string& name) { return setupFolderInUse(platform, name); });
  if (!command.empty())
    return runWriteBack(platform, events, manifest, package, command);
  return runSetupWindow(platform, manifest, package);
}

}  // namespace kavori
