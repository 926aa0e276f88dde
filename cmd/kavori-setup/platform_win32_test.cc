// The real Windows calls, run under Windows or Wine: folders, files, removal, mutexes, registry
// and the script host's start with an explicit environment.
#include <windows.h>

#include <string>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/platform.h"
#include "cmd/kavori-setup/platform_win32.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

// Only builds a path, it creates nothing. GetTempPathW's result already ends in a backslash, so
// |name| follows directly, and the process id keeps test runs going on at the same time apart.
// Each wide character becomes one char, so an ASCII temp path is expected.
std::string tempFolder(const std::string& name) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring wide(buffer, length);
  std::string path(wide.begin(), wide.end());
  return path + name + std::to_string(GetCurrentProcessId());
}

// True for a folder as well as a file; a path whose attributes cannot be read counts as absent.
bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Reads with a single call, so at most 65536 bytes come back. A file that cannot be opened gives a
// marker text instead of a failure, which then shows up in the caller's comparison.
std::string readBack(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "<missing>";
  std::string bytes(1 << 16, '\0');
  DWORD read = 0;
  ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  // Cuts the zero-filled buffer to what was read; without this no comparison with a shorter text
  // would match.
  bytes.resize(read);
  return bytes;
}

TEST(Win32Platform, FolderWriteAndRemoveTree) {
  Platform& p = systemPlatform();
  const std::string folder = tempFolder("KavoriSetup-test-");
  // A Status holds an error when it is set, so ASSERT_FALSE on one asserts success.
  Status err;
  ASSERT_EQ(p.createFolder(folder, &err), FolderCreation::kCreated);
  // An existing folder must be told apart from a failure: the extraction draws another number on
  // kExists but gives up on kFailed.
  EXPECT_EQ(p.createFolder(folder, &err), FolderCreation::kExists);

  // The explicit length of 8 (a, NUL, b, CR, LF and three more bytes) keeps the string from ending
  // at the NUL. The bytes would also show any newline translation or text conversion while
  // writing.
  const std::string bytes("a\0b\r\n\xEF\xBB\xBF", 8);
  ASSERT_FALSE(p.createFolders(folder + "\\payload\\deep"));
  ASSERT_FALSE(p.writeFile(folder + "\\payload\\deep\\package.json", bytes));
  ASSERT_FALSE(p.writeFile(folder + "\\Check.psm1", "longer text first"));
  // Shorter than the text before it on purpose: without truncation the file would read "shortr
  // text first".
  ASSERT_FALSE(p.writeFile(folder + "\\Check.psm1", "short"));
  EXPECT_EQ(readBack(folder + "\\payload\\deep\\package.json"), bytes);
  EXPECT_EQ(readBack(folder + "\\Check.psm1"), "short") << "an existing file is truncated";
  // Windows refuses to delete a read-only file as it stands, so the removal below has to deal with
  // the attribute.
  SetFileAttributesA((folder + "\\Check.psm1").c_str(), FILE_ATTRIBUTE_READONLY);

  Status removed = p.removeFolderTree(folder);
  EXPECT_FALSE(removed) << removed->message;
  EXPECT_FALSE(exists(folder));
}

TEST(Win32Platform, RemoveTreeReportsAFileHeldOpen) {
  Platform& p = systemPlatform();
  const std::string folder = tempFolder("KavoriSetup-held-");
  Status err;
  ASSERT_EQ(p.createFolder(folder, &err), FolderCreation::kCreated);
  ASSERT_FALSE(p.writeFile(folder + "\\held.txt", "x"));
  // Share mode 0 refuses every other open, a delete included, for as long as this handle lives.
  HANDLE held = CreateFileA((folder + "\\held.txt").c_str(), GENERIC_READ, /*share=*/0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Status removed = p.removeFolderTree(folder);
  // Closed before the assertions, since a failing ASSERT leaves the test at once and would keep
  // the file locked.
  CloseHandle(held);
  ASSERT_TRUE(removed);
  EXPECT_NE(removed->message.find(folder), std::string::npos) << removed->message;
  // The failed attempt must leave a tree that a later one can still remove; this also cleans up
  // after the test.
  EXPECT_FALSE(p.removeFolderTree(folder));
}

TEST(Win32Platform, CreateFolderFailureCarriesThePath) {
  Platform& p = systemPlatform();
  // The parent is never created, so this fails only as long as createFolder makes a single level,
  // unlike createFolders.
  const std::string folder = tempFolder("no-such-parent-") + "\\KavoriSetup-1";
  Status err;
  ASSERT_EQ(p.createFolder(folder, &err), FolderCreation::kFailed);
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find(folder), std::string::npos) << err->message;
}

TEST(Win32Platform, MutexIsCreatedUnderItsName) {
  const std::string name = "Local\\KavoriSetupFolder-test-" + std::to_string(GetCurrentProcessId());
  systemPlatform().createMutex(name);
  // A named mutex vanishes with its last handle, so opening it by name shows both that it was
  // created and that the platform still holds it.
  HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr);
  if (opened)
    CloseHandle(opened);
}

TEST(Win32Platform, KnownFolders) {
  std::string program_files, system;
  ASSERT_FALSE(systemPlatform().programFilesFolder(&program_files));
  ASSERT_FALSE(systemPlatform().systemFolder(&system));
  EXPECT_FALSE(program_files.empty());
  EXPECT_TRUE(exists(program_files)) << program_files;
  // A file known to live in the system folder shows that the path is the right one, not merely
  // some existing folder.
  EXPECT_TRUE(exists(system + "\\kernel32.dll")) << system;
}

TEST(Win32Platform, RegistryValuesOfAKey) {
  // A key under the current user can be written without elevation.
  const char* key = "Software\\KavoriLauncherTest";
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS);
  DWORD zero = 0;
  RegSetValueExA(created, "EnableScripts", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                 sizeof zero);
  RegSetValueExW(created, L"ExecutionPolicy", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(L"AllSigned"), sizeof(L"AllSigned"));
  RegCloseKey(created);

  std::vector<RegistryValue> values;
  // The call succeeds although "Missing" does not exist: the result has one entry for each name
  // asked for, in the order asked, and |present| tells which were found.
  ASSERT_TRUE(systemPlatform().readRegistryValues(
      RegistryHive::kCurrentUser, key, {"EnableScripts", "ExecutionPolicy", "Missing"}, &values));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].type, static_cast<std::uint32_t>(REG_DWORD));
  // The data are the raw bytes, so a DWORD of 0 is four NULs and stays distinct from a value that
  // is absent.
  EXPECT_EQ(values[0].data, std::string(4, '\0'));
  EXPECT_EQ(values[1].type, static_cast<std::uint32_t>(REG_SZ));
  // The terminating null is part of the stored data: 10 wide characters of 2 bytes each make 20
  // bytes.
  EXPECT_EQ(values[1].data.size(), sizeof(L"AllSigned"));
  EXPECT_FALSE(values[2].present);
  RegDeleteKeyA(HKEY_CURRENT_USER, key);
  // A missing key gives false, whereas a missing value in an existing key gives true with
  // |present| unset.
  EXPECT_FALSE(systemPlatform().readRegistryValues(RegistryHive::kCurrentUser, key,
                                                   {"EnableScripts"}, &values));
}

// The child sees exactly the environment it was given, and its exit code comes back.
TEST(Win32Platform, ProcessGetsItsEnvironmentAndGivesItsExitCode) {
  Platform& p = systemPlatform();
  std::string system;
  ASSERT_FALSE(p.systemFolder(&system));
  std::vector<std::string> environment;
  // Drops the KAVORI_ entries the test itself inherited, so the only KAVORI_EXIT the child can see
  // is the one added below.
  for (const std::string& entry : p.environment()) {
    if (entry.rfind("KAVORI_", 0) != 0)
      environment.push_back(entry);
  }
  ASSERT_FALSE(environment.empty());
  environment.push_back("KAVORI_EXIT=7");
  ProcessSpec spec;
  spec.program = system + "\\cmd.exe";
  // The child's cmd.exe expands the variable from its own environment, so exit code 7 comes back
  // only if the entry reached it.
  spec.command_line = "cmd.exe /c exit %KAVORI_EXIT%";
  spec.environment = environment;
  Handle process = 0;
  Status err = p.startProcess(spec, &process);
  ASSERT_FALSE(err) << err->message;
  std::uint32_t code = 0;
  ASSERT_FALSE(p.waitProcess(process, &code));
  p.closeHandle(process);
  EXPECT_EQ(code, 7u);

  // Only the program changes, and the error has to name it. Nothing is waited for or closed
  // afterwards, as no process was started.
  spec.program = system + "\\no-such-host.exe";
  err = p.startProcess(spec, &process);
  ASSERT_TRUE(err);
  EXPECT_NE(err->message.find("no-such-host.exe"), std::string::npos) << err->message;
}

// The hidden window answers the session's end: the query with yes, the end itself with a close
// event, after which its thread holds (the process ends when the main flow is done).
TEST(Win32Platform, SessionEndBecomesACloseEvent) {
  static ControlEvents& events = *new ControlEvents;  // the held window thread outlives the test
  systemPlatform().watchSessionEnd(&events);
  HWND window = FindWindowW(L"KavoriCheckSessionEnd", nullptr);
  if (window == nullptr) {
    // Wine without a display makes windows only with its null driver configured, and a Wine
    // prefix shared with other runs may have started its desktop without it.
    HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr)
      GTEST_SKIP() << "no window driver here; tests/e2e/launcher.sh covers the session's end";
    // The probe worked, so windows can be made here and the missing one is a real failure, which
    // the assertion below reports.
    DestroyWindow(probe);
  }
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  5000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  // A cancelled end posts nothing.
  Wakeup wakeup;
  CloseQueue queue(&wakeup);
  events.subscribe(&queue);
  // FALSE in this message means that the session goes on after all, for example because another
  // program refused the query.
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                  5000, &answer));
  EXPECT_FALSE(queue.tryTake());
  // The window's thread does not return from this message, so the call runs into its 500 ms limit
  // and its result is not checked. The event has to be in the queue by then.
  SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 500, &answer);
  std::optional<CloseEvent> event = queue.tryTake();
  // Before the assertions, because |queue| dies with this test while |events| lives on and would
  // keep a pointer to it.
  events.unsubscribe();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, ControlEvent::kLogoff);
}

// A failure whose last error is 0 never reads as a success; the shell's own result is shown.
TEST(Win32Platform, ErrorTextsWithoutALastError) {
  // Taken from the system rather than written out, since the text depends on the language of
  // Windows.
  const std::string success = systemMessage(ERROR_SUCCESS);
  ASSERT_FALSE(success.empty());
  struct Case {
    const char* name;
    Error error;
    std::string expected;
  } cases[] = {
      {"shell result 0, no last error", shellExecuteError("ShellExecute runas x", 0, 0),
       "ShellExecute runas x: the shell failed with result 0"},
      {"shell result 31, no last error", shellExecuteError("ShellExecute runas x", 0, 31),
       "ShellExecute runas x: the shell failed with result 31"},
      {"no error code", win32Error("GetSystemDirectory", 0),
       "GetSystemDirectory: Windows gave no error code"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message, c.expected) << c.name;
    // The error texts drop the system's final period, so the search leaves off the last character
    // too; with it, a success text without its period would go unnoticed.
    EXPECT_EQ(c.error.message.find(success.substr(0, success.size() - 1)), std::string::npos)
        << c.name;
  }
  // A last error wins over the shell's result and gives the system's text.
  std::string cancelled = systemMessage(ERROR_CANCELLED);
  cancelled.pop_back();  // the final period
  // Result 5 is a shell failure as well, yet it must not appear once a last error is given.
  EXPECT_EQ(shellExecuteError("ShellExecute runas x", ERROR_CANCELLED, 5).message,
            "ShellExecute runas x: " + cancelled);
}

TEST(Win32Platform, RunasOfAMissingFileNamesItsFailure) {
  Status err = systemPlatform().shellRunAs("C:\\no-such-folder\\kavori-check.exe");
  ASSERT_TRUE(err);
  // The reason after the prefix depends on the system, so only two things are fixed: it is not the
  // success text, and the message begins with the action and the path.
  EXPECT_EQ(err->message.find(systemMessage(ERROR_SUCCESS)), std::string::npos) << err->message;
  EXPECT_EQ(err->message.rfind("ShellExecute runas C:\\no-such-folder\\kavori-check.exe: ", 0), 0u)
      << err->message;
}

// The mark a copy leaves before asking for elevation reaches the processes it starts.
TEST(Win32Platform, ElevationMarkIsInherited) {
  Platform& p = systemPlatform();
  // Starts from a known state, whatever the process that runs the tests has passed on.
  SetEnvironmentVariableW(L"KAVORI_CHECK_ELEVATION_REQUESTED", nullptr);
  EXPECT_FALSE(p.elevationRequested());
  p.markElevationRequest();
  EXPECT_TRUE(p.elevationRequested());
  std::string system;
  ASSERT_FALSE(p.systemFolder(&system));
  ProcessSpec spec;
  spec.program = system + "\\cmd.exe";
  // Both branches give a code other than 0, so neither can be mistaken for a plain successful exit
  // of cmd.exe.
  spec.command_line =
      "cmd.exe /c if defined KAVORI_CHECK_ELEVATION_REQUESTED (exit 5) else (exit 6)";
  // Read after the mark is set: the child gets this explicit list, so a list taken earlier would
  // lack the entry.
  spec.environment = p.environment();
  Handle process = 0;
  ASSERT_FALSE(p.startProcess(spec, &process));
  std::uint32_t code = 0;
  ASSERT_FALSE(p.waitProcess(process, &code));
  p.closeHandle(process);
  EXPECT_EQ(code, 5u);
  // The variable belongs to the whole test process, so it is removed for the tests that follow.
  SetEnvironmentVariableW(L"KAVORI_CHECK_ELEVATION_REQUESTED", nullptr);
  EXPECT_EQ(p.systemMessage(740), systemMessage(740));
}

}  // namespace
}  // namespace kavori
