// A platform for tests: answers from fields the test sets, and records what was asked.
#ifndef KAVORI_SETUP_PLATFORM_FAKE_H_
#define KAVORI_SETUP_PLATFORM_FAKE_H_

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/platform.h"

namespace kavori {

class FakePlatform : public Platform {
 public:
  static constexpr Handle kConsoleInput = 1, kConsoleOutput = 2, kProcess = 3;

  // Answers.
  size_t arguments = 0;
  std::string executable = "C:\\Users\\it\\Downloads\\kavori-check.exe";
  Status executable_error;
  bool elevated = true;
  Status runas_error;
  bool elevation_mark = false;  // inherited from the copy that asked for elevation
  std::map<std::uint32_t, std::string> system_messages = {
      {740, "The requested operation requires elevation."}};
  // When set, a console read with no typed input left waits until endInput() instead of
  // reporting the end of input, as a console does while nobody types.
  bool wait_for_input = false;
  Status console_input_error, console_output_error;
  std::vector<std::string> typed;                 // what each console read returns, in turn
  std::map<std::string, RegistryValue> registry;  // "HKLM\\key\\name" or "HKCU\\key\\name"
  std::set<std::string> registry_keys;            // "HKLM\\key" that can be opened
  std::string program_files = "C:\\Program Files";
  Status program_files_error;
  std::string system_folder = "C:\\Windows\\system32";
  Status system_folder_error;
  std::vector<std::uint32_t> randoms = {42};  // repeats the last one when used up
  std::set<std::string> existing;             // folders that exist already
  Status create_folder_error, create_folders_error, write_error, remove_error;
  std::vector<std::string> environment_entries = {"PATH=C:\\Windows", "TEMP=C:\\Temp"};
  Status start_error, wait_error;
  std::uint32_t exit_code = 0;
  std::function<void()> on_start;                   // runs inside startProcess
  std::function<void()> on_wait;                    // runs inside waitProcess, before it returns
  std::function<void(const std::string&)> on_call;  // runs after each call is recorded
  // Setup mode.
  std::vector<std::string> words;           // the argument words; |arguments| is not used
  std::vector<FolderEntry> folder_entries;  // what listFolder gives
  std::int64_t now = 0;
  std::map<std::string, MutexProbe> probes;  // mutex name -> answer (default kNotFound)

  ~FakePlatform() override;
  // Ends the input: every waiting console read, and each one after, reports the end of input.
  void endInput();

  // Records.
  std::vector<std::string> calls() const;
  std::string console_output;
  std::map<std::string, std::string> written;  // full path -> bytes
  std::vector<std::string> mutexes;
  std::vector<std::string> removed;
  bool started = false;
  bool started_hidden = false;
  ProcessSpec spec;
  ControlEvents* control_events = nullptr;

  // Platform.
  size_t argumentCount() override;
  Status executablePath(std::string* path) override;
  bool tokenElevated() override;
  Status shellRunAs(const std::string& path) override;
  void markElevationRequest() override;
  bool elevationRequested() override;
  std::string systemMessage(std::uint32_t code) override;
  void installControlHandler(ControlEvents* events) override;
  void watchSessionEnd(ControlEvents* events) override;
  void allocConsole() override;
  Status openConsoleInput(Handle* handle) override;
  Status openConsoleOutput(Handle* handle) override;
  void closeHandle(Handle handle) override;
  void writeConsole(Handle output, const std::string& text) override;
  void showConsoleWindow() override;
  void flushConsoleInput(Handle input) override;
  size_t readConsole(Handle input, char* buffer, size_t size) override;
  void messageBox(const std::string& text, const std::string& caption) override;
  bool readRegistryValues(RegistryHive hive, const std::string& key,
                          const std::vector<std::string>& names,
                          std::vector<RegistryValue>* values) override;
  Status programFilesFolder(std::string* path) override;
  Status systemFolder(std::string* path) override;
  std::uint32_t random32() override;
  FolderCreation createFolder(const std::string& path, Status* err) override;
  Status createFolders(const std::string& path) override;
  Status writeFile(const std::string& path, const std::string& bytes) override;
  Status removeFolderTree(const std::string& path) override;
  void createMutex(const std::string& name) override;
  std::vector<std::string> environment() override;
  Status startProcess(const ProcessSpec& spec, Handle* process) override;
  Status waitProcess(Handle process, std::uint32_t* exit_code) override;
  std::vector<std::string> argumentWords() override;
  Status shellRunAsWith(const std::string& path, const std::string& parameters) override;
  Status startHiddenProcess(const ProcessSpec& spec, Handle* process) override;
  std::vector<FolderEntry> listFolder(const std::string& path) override;
  std::int64_t currentTime() override;
  MutexProbe probeMutex(const std::string& name) override;

 private:
  void record(const std::string& call);
  mutable std::mutex mutex_;
  std::condition_variable input_changed_;
  bool input_ended_ = false;
  int reads_under_way_ = 0;
  std::vector<std::string> calls_;
  size_t next_random_ = 0;
  size_t next_typed_ = 0;
};

// A registry string value as Windows stores it (UTF-16LE with a terminator).
RegistryValue registryString(const std::string& ascii, std::uint32_t type = kRegSz);
RegistryValue registryDword(std::uint32_t value);
RegistryValue registryQword(std::uint64_t value);

}  // namespace kavori

#endif  // KAVORI_SETUP_PLATFORM_FAKE_H_
