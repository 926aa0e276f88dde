// Every call the launcher makes into Windows. The Win32 implementation is the product; the fake
// (platform_fake.h) records what was asked so the logic above can be tested anywhere.
#ifndef KAVORI_SETUP_PLATFORM_H_
#define KAVORI_SETUP_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace kavori {

class ControlEvents;

// An open console stream or process; the value means something only to the platform.
using Handle = std::uintptr_t;

enum class RegistryHive { kLocalMachine, kCurrentUser };

// Registry value types as Windows numbers them.
enum : std::uint32_t {
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegDword = 4,
  kRegQword = 11,
};

struct RegistryValue {
  bool present = false;
  std::uint32_t type = 0;
  std::string data;  // the value's raw bytes; strings are UTF-16LE as stored
};

enum class FolderCreation { kCreated, kExists, kFailed };

// One entry of a folder listing. Times are Windows file times (100 ns since 1601, UTC).
struct FolderEntry {
  std::string name;
  bool real_dir = false;  // a plain folder: no link, junction or other reparse point, no device
  std::int64_t modified = 0;
};

// What opening a named mutex found.
enum class MutexProbe { kExists, kNotFound, kFailed };

// What the script host is started with. Strings are UTF-8.
struct ProcessSpec {
  std::string program;
  std::string command_line;
  std::vector<std::string> environment;
  Handle std_input = 0;
  Handle std_output = 0;  // also its standard error
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Process and elevation.
  virtual size_t argumentCount() = 0;  // arguments after the program's name
  virtual Status executablePath(std::string* path) = 0;
  virtual bool tokenElevated() = 0;  // false when the token cannot be asked
  virtual Status shellRunAs(const std::string& path) = 0;
  // A copy marks its environment before it asks the shell for an elevated copy; the copy the
  // shell starts inherits the mark and so knows it was meant to be elevated.
  virtual void markElevationRequest() = 0;
  virtual bool elevationRequested() = 0;
  // The system's sentence for a Windows error code.
  virtual std::string systemMessage(std::uint32_t code) = 0;

  // Console.
  virtual void installControlHandler(ControlEvents* events) = 0;
  // Log-off and shutdown reach a process that uses windows only as window messages: a hidden
  // window on a thread of its own turns them into close events for |events|.
  virtual void watchSessionEnd(ControlEvents* events) = 0;
  virtual void allocConsole() = 0;
  virtual Status openConsoleInput(Handle* handle) = 0;
  virtual Status openConsoleOutput(Handle* handle) = 0;
  virtual void closeHandle(Handle handle) = 0;
  virtual void writeConsole(Handle output, const std::string& text) = 0;
  virtual void showConsoleWindow() = 0;  // when the console has a window
  virtual void flushConsoleInput(Handle input) = 0;
  // Reads up to |size| bytes; 0 at the end of input or on failure.
  virtual size_t readConsole(Handle input, char* buffer, size_t size) = 0;
  virtual void messageBox(const std::string& text, const std::string& caption) = 0;

  // Registry: false when the key cannot be opened for querying values.
  virtual bool readRegistryValues(RegistryHive hive, const std::string& key,
                                  const std::vector<std::string>& names,
                                  std::vector<RegistryValue>* values) = 0;

  // Files and folders. Paths are full Windows paths.
  virtual Status programFilesFolder(std::string* path) = 0;
  virtual Status systemFolder(std::string* path) = 0;
  virtual std::uint32_t random32() = 0;
  virtual FolderCreation createFolder(const std::string& path, Status* err) = 0;
  virtual Status createFolders(const std::string& path) = 0;  // with any missing parents
  virtual Status writeFile(const std::string& path, const std::string& bytes) = 0;
  virtual Status removeFolderTree(const std::string& path) = 0;
  virtual void createMutex(const std::string& name) = 0;  // never closed; errors ignored

  // The script host.
  virtual std::vector<std::string> environment() = 0;
  virtual Status startProcess(const ProcessSpec& spec, Handle* process) = 0;
  virtual Status waitProcess(Handle process, std::uint32_t* exit_code) = 0;

  // Setup mode.
  virtual std::vector<std::string> argumentWords() = 0;  // arguments after the program's name
  // "runas" with |parameters| (none when empty).
  virtual Status shellRunAsWith(const std::string& path, const std::string& parameters) = 0;
  // Started with its window hidden and the null device as its three standard streams.
  virtual Status startHiddenProcess(const ProcessSpec& spec, Handle* process) = 0;
  // The folder's entries in name order; a failed listing gives those read so far.
  virtual std::vector<FolderEntry> listFolder(const std::string& path) = 0;
  virtual std::int64_t currentTime() = 0;  // a Windows file time
  // Opens the mutex with synchronise access only and closes it at once.
  virtual MutexProbe probeMutex(const std::string& name) = 0;
};

// The platform this build runs on (Windows; the Linux build tests with the fake instead).
Platform& systemPlatform();

}  // namespace kavori

#endif  // KAVORI_SETUP_PLATFORM_H_
