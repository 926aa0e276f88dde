/*
 * Answers the launcher's platform calls from fields a test sets and logs the calls as text, in
 * order. systemMessage, random32 and currentTime leave no entry in the log. The hooks on_call,
 * on_start and on_wait let a test act in the middle of a run. One mutex guards the log, the
 * console output and the typed input, because readConsole may run on a thread of its own, and the
 * destructor waits for such a reader.
 */
#include "cmd/kavori-setup/platform_fake.h"

#include <algorithm>
#include <cstring>

namespace kavori {

// The lock is released before on_call runs, so the hook can use calls() or make another platform
// call without a deadlock.
void FakePlatform::record(const std::string& call) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  if (on_call)
    on_call(call);
}

std::vector<std::string> FakePlatform::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied under the lock, since another thread may be adding to the log.
  return calls_;
}

size_t FakePlatform::argumentCount() {
  record("argumentCount");
  return arguments;
}

Status FakePlatform::executablePath(std::string* path) {
  record("executablePath");
  // On an error |path| is left as it was.
  if (executable_error)
    return executable_error;
  *path = executable;
  return std::nullopt;
}

bool FakePlatform::tokenElevated() {
  record("tokenElevated");
  return elevated;
}

Status FakePlatform::shellRunAs(const std::string& path) {
  record("shellRunAs " + path);
  return runas_error;
}

void FakePlatform::markElevationRequest() {
  record("markElevationRequest");
  elevation_mark = true;
}

bool FakePlatform::elevationRequested() {
  record("elevationRequested");
  return elevation_mark;
}

std::string FakePlatform::systemMessage(std::uint32_t code) {
  auto it = system_messages.find(code);
  // A code without an entry still gives a usable text: 5 becomes "Windows error 5".
  return it == system_messages.end() ? "Windows error " + std::to_string(code) : it->second;
}

void FakePlatform::installControlHandler(ControlEvents* events) {
  record("installControlHandler");
  control_events = events;
}

void FakePlatform::watchSessionEnd(ControlEvents* events) {
  record("watchSessionEnd");
  // The same field that installControlHandler sets, so the later of the two calls decides where a
  // test's close events go.
  control_events = events;
}

void FakePlatform::allocConsole() {
  record("allocConsole");
}

Status FakePlatform::openConsoleInput(Handle* handle) {
  record("open CONIN$");
  *handle = kConsoleInput;
  // The handle is filled in even when an error is returned.
  return console_input_error;
}

Status FakePlatform::openConsoleOutput(Handle* handle) {
  record("open CONOUT$");
  *handle = kConsoleOutput;
  return console_output_error;
}

void FakePlatform::closeHandle(Handle handle) {
  record("close " + std::to_string(handle));
}

void FakePlatform::writeConsole(Handle output, const std::string& text) {
  record("write " + std::to_string(output));
  // Taken only after record has returned, because record locks the same mutex.
  std::lock_guard<std::mutex> lock(mutex_);
  console_output += text;
}

void FakePlatform::showConsoleWindow() {
  record("showConsoleWindow");
}

void FakePlatform::flushConsoleInput(Handle input) {
  record("flushConsoleInput " + std::to_string(input));
}

size_t FakePlatform::readConsole(Handle input, char* buffer, size_t size) {
  // Counted before anything else: recording the call can post a close event, after which the
  // run may return and the test end while this thread is still here.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_under_way_;
  }
  record("readConsole " + std::to_string(input));
  std::unique_lock<std::mutex> lock(mutex_);
  if (next_typed_ < typed.size()) {
    // A chunk serves one read: with |size| 4, "hello" gives "hell", and the next read moves on to
    // the next chunk.
    const std::string& chunk = typed[next_typed_++];
    size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    --reads_under_way_;
    input_changed_.notify_all();
    return n;
  }
  // With the typed chunks used up, this returns at once unless wait_for_input is set; then it
  // blocks until endInput, like a console where nobody types.
  input_changed_.wait(lock, [&] { return !wait_for_input || input_ended_; });
  // The last touch of this object by the reading thread: the destructor waits for it.
  --reads_under_way_;
  input_changed_.notify_all();
  return 0;
}

void FakePlatform::endInput() {
  std::lock_guard<std::mutex> lock(mutex_);
  input_ended_ = true;
  input_changed_.notify_all();
}

FakePlatform::~FakePlatform() {
  // Must come before the wait below: a reader blocked in readConsole leaves only once the input
  // has ended, and the count would otherwise never reach zero. endInput has let go of the mutex by
  // the time it is locked again here.
  endInput();
  std::unique_lock<std::mutex> lock(mutex_);
  input_changed_.wait(lock, [&] { return reads_under_way_ == 0; });
}

void FakePlatform::messageBox(const std::string& text, const std::string& caption) {
  record("messageBox " + caption + ": " + text);
}

bool FakePlatform::readRegistryValues(RegistryHive hive, const std::string& key,
                                      const std::vector<std::string>& names,
                                      std::vector<RegistryValue>* values) {
  std::string root = hive == RegistryHive::kLocalMachine ? "HKLM\\" : "HKCU\\";
  record("readRegistry " + root + key);
  // A key counts as present only when registry_keys lists it; an entry in registry alone is not
  // enough.
  if (registry_keys.count(root + key) == 0)
    return false;
  values->clear();
  for (const std::string& name : names) {
    auto it = registry.find(root + key + "\\" + name);
    // A missing value becomes a default entry with |present| false, so the results keep the same
    // positions as |names|.
    values->push_back(it == registry.end() ? RegistryValue{} : it->second);
  }
  return true;
}

Status FakePlatform::programFilesFolder(std::string* path) {
  record("programFilesFolder");
  *path = program_files;
  return program_files_error;
}

Status FakePlatform::systemFolder(std::string* path) {
  record("systemFolder");
  *path = system_folder;
  return system_folder_error;
}

std::uint32_t FakePlatform::random32() {
  // The last value repeats once the list runs out: 5, 9 gives 5, 9, 9. The list must hold at least
  // one value.
  std::uint32_t value = randoms[std::min(next_random_, randoms.size() - 1)];
  ++next_random_;
  return value;
}

FolderCreation FakePlatform::createFolder(const std::string& path, Status* err) {
  record("createFolder " + path);
  if (create_folder_error) {
    *err = create_folder_error;
    return FolderCreation::kFailed;
  }
  // insert fails for a path already in the set, so a folder made earlier or listed by the test
  // beforehand is reported as existing.
  if (!existing.insert(path).second)
    return FolderCreation::kExists;
  return FolderCreation::kCreated;
}

Status FakePlatform::createFolders(const std::string& path) {
  record("createFolders " + path);
  return create_folders_error;
}

Status FakePlatform::writeFile(const std::string& path, const std::string& bytes) {
  record("writeFile " + path);
  if (write_error)
    return write_error;
  written[path] = bytes;
  return std::nullopt;
}

Status FakePlatform::removeFolderTree(const std::string& path) {
  record("removeFolderTree " + path);
  // Noted even when remove_error is returned; |existing| and |written| keep their entries.
  removed.push_back(path);
  return remove_error;
}

void FakePlatform::createMutex(const std::string& name) {
  record("createMutex " + name);
  mutexes.push_back(name);
}

std::vector<std::string> FakePlatform::environment() {
  record("environment");
  return environment_entries;
}

Status FakePlatform::startProcess(const ProcessSpec& process_spec, Handle* process) {
  record("startProcess");
  // A failed start leaves |started|, |spec| and the handle untouched.
  if (start_error)
    return start_error;
  started = true;
  spec = process_spec;
  *process = kProcess;
  // Runs after |spec| is stored, so the hook can already inspect it.
  if (on_start)
    on_start();
  return std::nullopt;
}

Status FakePlatform::waitProcess(Handle process, std::uint32_t* code) {
  record("waitProcess " + std::to_string(process));
  // Runs between the two log entries, so whatever the hook causes is logged while the script host
  // still counts as running.
  if (on_wait)
    on_wait();
  record("script host ended");
  *code = exit_code;
  return wait_error;
}

std::vector<std::string> FakePlatform::argumentWords() {
  record("argumentWords");
  return words;
}

Status FakePlatform::shellRunAsWith(const std::string& path, const std::string& parameters) {
  // Logged under the same word as shellRunAs, with the parameters in brackets, which stay as "[]"
  // when there are none.
  record("shellRunAs " + path + " [" + parameters + "]");
  return runas_error;
}

Status FakePlatform::startHiddenProcess(const ProcessSpec& process_spec, Handle* process) {
  record("startHiddenProcess");
  if (start_error)
    return start_error;
  // Sets |started| too, so a test of either kind of start can look at that one flag.
  started = started_hidden = true;
  spec = process_spec;
  *process = kProcess;
  if (on_start)
    on_start();
  return std::nullopt;
}

std::vector<FolderEntry> FakePlatform::listFolder(const std::string& path) {
  record("listFolder " + path);
  return folder_entries;
}

std::int64_t FakePlatform::currentTime() {
  return now;
}

MutexProbe FakePlatform::probeMutex(const std::string& name) {
  record("probeMutex " + name);
  auto it = probes.find(name);
  return it == probes.end() ? MutexProbe::kNotFound : it->second;
}

namespace {

std::string littleEndian(std::uint64_t value, size_t size) {
  std::string bytes;
  // Lowest byte first: 0x0102 in 4 bytes gives 02 01 00 00.
  for (size_t i = 0; i < size; ++i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

}  // namespace

RegistryValue registryString(const std::string& ascii, std::uint32_t type) {
  RegistryValue v{true, type, ""};
  // Each character gets a zero high byte, which is UTF-16LE for ASCII only. The terminating NUL is
  // stored too, so "A" becomes 41 00 00 00.
  for (char c : ascii + '\0') {
    v.data += c;
    v.data += '\0';
  }
  return v;
}

RegistryValue registryDword(std::uint32_t value) {
  return RegistryValue{true, kRegDword, littleEndian(value, 4)};
}

RegistryValue registryQword(std::uint64_t value) {
  return RegistryValue{true, kRegQword, littleEndian(value, 8)};
}

}  // namespace kavori
