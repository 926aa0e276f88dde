// The launcher's Windows calls. Strings cross this boundary as UTF-8; every Win32 failure becomes
// an Error through win32Error, carrying what was asked (and of which path) and the system's text.
// The last error is read into a variable on the line after the failing call, before any text is
// built: building it calls Windows too, and the order of a call's arguments is not fixed.
// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "cmd/kavori-setup/control_events.h"
#include "cmd/kavori-setup/platform.h"
#include "cmd/kavori-setup/platform_win32.h"

namespace kavori {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty())
    return L"";
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty())
    return "";
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size,
                      nullptr, nullptr);
  return text;
}

std::wstring formatMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD size = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = size ? std::wstring(buffer, size) : L"";
  if (buffer)
    LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  return text;
}

}  // namespace

std::string systemMessage(std::uint32_t code) {
  std::wstring text = formatMessage(code);
  return text.empty() ? "Windows error " + std::to_string(code) : narrow(text);
}

// The system's sentence loses its final period, because the launcher's own sentences put the
// text inside theirs. A failure that left no error code must not read as a success.
Error win32Error(const std::string& what, std::uint32_t code) {
  if (code == ERROR_SUCCESS)
    return Error{what + ": Windows gave no error code"};
  std::string text = systemMessage(code);
  if (!text.empty() && text.back() == '.')
    text.pop_back();
  return Error{what + ": " + text};
}

Error shellExecuteError(const std::string& what, std::uint32_t last_error, std::intptr_t result) {
  if (last_error != ERROR_SUCCESS)
    return win32Error(what, last_error);
  return Error{what + ": the shell failed with result " + std::to_string(result)};
}

namespace {

ControlEvents* g_control_events = nullptr;

// Left in the environment of the copy that asks the shell for an elevated one; the copy the shell
// starts inherits it.
const wchar_t kElevationRequested[] = L"KAVORI_CHECK_ELEVATION_REQUESTED";

BOOL WINAPI onConsoleControl(DWORD type) {
  ControlEvent event;
  switch (type) {
    case CTRL_C_EVENT:
      event = ControlEvent::kCtrlC;
      break;
    case CTRL_BREAK_EVENT:
      event = ControlEvent::kCtrlBreak;
      break;
    case CTRL_CLOSE_EVENT:
      event = ControlEvent::kClose;
      break;
    case CTRL_LOGOFF_EVENT:
      event = ControlEvent::kLogoff;
      break;
    case CTRL_SHUTDOWN_EVENT:
      event = ControlEvent::kShutdown;
      break;
    default:
      return FALSE;
  }
  switch (g_control_events->onEvent(event)) {
    case ControlAction::kHandled:
      return TRUE;
    case ControlAction::kDefault:
      return FALSE;
    case ControlAction::kHoldAfterPost:
      // Returning would let Windows end the launcher before the folder is deleted. The process
      // ends when the main flow finishes, or when Windows' time limit for handlers runs out.
      Sleep(INFINITE);
      return TRUE;
  }
  return FALSE;
}

// Log-off and shutdown: a process that has loaded user32 gets no CTRL_LOGOFF_EVENT or
// CTRL_SHUTDOWN_EVENT, only its top-level windows get WM_QUERYENDSESSION and WM_ENDSESSION.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_QUERYENDSESSION:
      // Nothing to save: the session may end; the folder goes at WM_ENDSESSION.
      return TRUE;
    case WM_ENDSESSION: {
      std::optional<ControlEvent> event =
          sessionEndEvent(/*ending=*/wparam != FALSE, (lparam & ENDSESSION_LOGOFF) != 0);
      if (event && g_control_events->onEvent(*event) == ControlAction::kHoldAfterPost) {
        // Windows may end the process once this returns: hold until the main flow has
        // deleted the folder and ends the process, or Windows' time limit runs out.
        Sleep(INFINITE);
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The hidden window's thread: creates the window, signals |ready|, then pumps its messages.
DWORD WINAPI sessionWindowThread(void* ready) {
  const wchar_t kClass[] = L"KavoriCheckSessionEnd";
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = onSessionMessage;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClass;
  RegisterClassW(&window_class);
  // Top level and never shown: a message-only window would not get the session's messages.
  HWND window =
      CreateWindowExW(0, kClass, L"Kavori server check", WS_OVERLAPPED, 0, 0, 0, 0,
                      /*parent=*/nullptr, /*menu=*/nullptr, window_class.hInstance, nullptr);
  SetEvent(static_cast<HANDLE>(ready));
  if (window == nullptr)
    return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

std::int64_t fileTime(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

HANDLE toHandle(Handle h) {
  return reinterpret_cast<HANDLE>(h);
}
Handle fromHandle(HANDLE h) {
  return reinterpret_cast<Handle>(h);
}

Status openConsoleStream(const wchar_t* name, Handle* handle) {
  // Inheritable, so the script host can take them as its standard streams.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, /*bInheritHandle=*/TRUE};
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return win32Error("open " + narrow(name), code);
  }
  *handle = fromHandle(h);
  return std::nullopt;
}

RegistryValue queryValue(HKEY key, const std::string& name) {
  RegistryValue value;
  std::wstring wide_name = widen(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return value;
  std::string data(size, '\0');
  if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]),
                       &size) != ERROR_SUCCESS)
    return value;
  data.resize(size);
  value.present = true;
  value.type = type;
  value.data = std::move(data);
  return value;
}

// The path in its "\\?\" form, which Windows takes exactly as written. A plain path loses the
// trailing dots of every element and the trailing spaces of the last, so a folder listed as
// "KavoriSetup-5." would be removed as "KavoriSetup-5", another folder.
std::wstring verbatimPath(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  if (path.compare(0, 4, L"\\\\?\\") == 0)
    return path;
  if (path.compare(0, 2, L"\\\\") == 0)
    return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

Status removeTree(const std::wstring& path);

// Removes what is inside |path| (a verbatim path); keeps going after a failure and gives the
// first one.
Status removeContents(const std::wstring& path) {
  Status first;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return win32Error("list " + narrow(path), code);
  }
  do {
    std::wstring name = found.cFileName;
    if (name == L"." || name == L"..")
      continue;
    std::wstring child = path + L"\\" + name;
    Status err;
    // A link to a folder is removed as a link; what it points to is left alone. The listing's
    // word is taken as well as the handle's: Wine shows a link as such only in listings.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      err = removeTree(child);
    } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!RemoveDirectoryW(child.c_str())) {
        DWORD code = GetLastError();
        err = win32Error("remove " + narrow(child), code);
      }
    } else {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(child.c_str(), found.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if (!DeleteFileW(child.c_str())) {
        DWORD code = GetLastError();
        err = win32Error("remove " + narrow(child), code);
      }
    }
    if (err && !first)
      first = err;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return first;
}

// Removes the folder at |path| (a verbatim path) with everything in it. The folder is opened
// without following a reparse point and judged on that handle: a link or junction is removed as a
// link and never descended into, whatever a listing said of it before. The handle shares no delete
// access, so while the contents go the folder cannot be renamed and a link put in its place.
Status removeTree(const std::wstring& path) {
  HANDLE folder = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return win32Error("open " + narrow(path), code);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) {
    DWORD code = GetLastError();
    CloseHandle(folder);
    return win32Error("open " + narrow(path), code);
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(folder);
    return win32Error("remove " + narrow(path), ERROR_DIRECTORY);
  }
  Status first;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    first = removeContents(path);
  CloseHandle(folder);
  // On a link this removes the link, not what it leads to.
  if (!RemoveDirectoryW(path.c_str())) {
    DWORD code = GetLastError();
    if (!first)
      first = win32Error("remove " + narrow(path), code);
  }
  return first;
}

// The environment as CreateProcessW takes it: NUL-terminated entries and one more NUL.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
  std::wstring block;
  for (const std::string& entry : entries) {
    block += widen(entry);
    block += L'\0';
  }
  if (block.empty())
    block += L'\0';
  block += L'\0';
  return block;
}

class Win32Platform : public Platform {
 public:
  size_t argumentCount() override {
    int count = 0;
    LPWSTR* items = CommandLineToArgvW(GetCommandLineW(), &count);
    // A command line that cannot be read cannot be shown to be empty.
    if (items == nullptr)
      return 1;
    LocalFree(items);
    return count > 1 ? static_cast<size_t>(count - 1) : 0;
  }

  Status executablePath(std::string* path) override {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
      std::wstring buffer(size, L'\0');
      DWORD length = GetModuleFileNameW(nullptr, &buffer[0], size);
      DWORD code = GetLastError();
      if (length == 0)
        return win32Error("GetModuleFileName", code);
      if (length < size) {
        buffer.resize(length);
        *path = narrow(buffer);
        return std::nullopt;
      }
    }
    return win32Error("GetModuleFileName", ERROR_INSUFFICIENT_BUFFER);
  }

  void markElevationRequest() override { SetEnvironmentVariableW(kElevationRequested, L"1"); }

  bool elevationRequested() override {
    return GetEnvironmentVariableW(kElevationRequested, nullptr, 0) != 0;
  }

  std::string systemMessage(std::uint32_t code) override { return kavori::systemMessage(code); }

  bool tokenElevated() override {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
      return false;
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    BOOL ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
  }

  Status shellRunAs(const std::string& path) override {
    std::wstring wide = widen(path);
    HINSTANCE result = ShellExecuteW(/*owner=*/nullptr, L"runas", wide.c_str(),
                                     /*parameters=*/nullptr, /*directory=*/nullptr, SW_SHOWNORMAL);
    DWORD code = GetLastError();
    if (reinterpret_cast<INT_PTR>(result) > 32)
      return std::nullopt;
    return shellExecuteError("ShellExecute runas " + path, code, reinterpret_cast<INT_PTR>(result));
  }

  void installControlHandler(ControlEvents* events) override {
    g_control_events = events;
    SetConsoleCtrlHandler(onConsoleControl, /*add=*/TRUE);
  }

  void watchSessionEnd(ControlEvents* events) override {
    g_control_events = events;
    HANDLE ready = CreateEventW(nullptr, /*manual reset=*/TRUE, /*signalled=*/FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, sessionWindowThread, ready, 0, nullptr);
    // Without the window a log-off ends the launcher as before; the run goes on.
    if (thread != nullptr) {
      WaitForSingleObject(ready, INFINITE);
      CloseHandle(thread);
    }
    if (ready != nullptr)
      CloseHandle(ready);
  }

  void allocConsole() override { AllocConsole(); }

  Status openConsoleInput(Handle* handle) override { return openConsoleStream(L"CONIN$", handle); }
  Status openConsoleOutput(Handle* handle) override {
    return openConsoleStream(L"CONOUT$", handle);
  }
  void closeHandle(Handle handle) override { CloseHandle(toHandle(handle)); }

  void writeConsole(Handle output, const std::string& text) override {
    std::wstring wide = widen(text);
    DWORD written = 0;
    if (WriteConsoleW(toHandle(output), wide.data(), static_cast<DWORD>(wide.size()), &written,
                      nullptr))
      return;
    // Not a console (redirected): the bytes as they are.
    WriteFile(toHandle(output), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  void showConsoleWindow() override {
    if (HWND window = GetConsoleWindow())
      ShowWindow(window, SW_SHOW);
  }

  void flushConsoleInput(Handle input) override { FlushConsoleInputBuffer(toHandle(input)); }

  size_t readConsole(Handle input, char* buffer, size_t size) override {
    DWORD read = 0;
    if (!ReadFile(toHandle(input), buffer, static_cast<DWORD>(size), &read, nullptr))
      return 0;
    return read;
  }

  void messageBox(const std::string& text, const std::string& caption) override {
    MessageBoxW(/*owner=*/nullptr, widen(text).c_str(), widen(caption).c_str(),
                MB_OK | MB_ICONERROR);
  }

  bool readRegistryValues(RegistryHive hive, const std::string& key,
                          const std::vector<std::string>& names,
                          std::vector<RegistryValue>* values) override {
    HKEY root = hive == RegistryHive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, widen(key).c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
      return false;
    values->clear();
    for (const std::string& name : names)
      values->push_back(queryValue(opened, name));
    RegCloseKey(opened);
    return true;
  }

  Status programFilesFolder(std::string* path) override {
    wchar_t* folder = nullptr;
    HRESULT hr =
        SHGetKnownFolderPath(FOLDERID_ProgramFiles, /*flags=*/0, /*token=*/nullptr, &folder);
    if (FAILED(hr)) {
      CoTaskMemFree(folder);
      return win32Error("SHGetKnownFolderPath ProgramFiles", static_cast<DWORD>(hr));
    }
    *path = narrow(folder);
    CoTaskMemFree(folder);
    return std::nullopt;
  }

  Status systemFolder(std::string* path) override {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT length = GetSystemDirectoryW(&buffer[0], static_cast<UINT>(buffer.size()));
    DWORD code = GetLastError();
    if (length > buffer.size()) {
      buffer.assign(length, L'\0');
      length = GetSystemDirectoryW(&buffer[0], static_cast<UINT>(buffer.size()));
      code = GetLastError();
    }
    if (length == 0 || length >= buffer.size())
      return win32Error("GetSystemDirectory", length == 0 ? code : ERROR_INSUFFICIENT_BUFFER);
    buffer.resize(length);
    *path = narrow(buffer);
    return std::nullopt;
  }

  std::uint32_t random32() override {
    std::uint32_t value = 0;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      // Two launchers must still differ; collisions are retried anyway.
      value = GetTickCount() ^ (GetCurrentProcessId() << 16);
    return value;
  }

  FolderCreation createFolder(const std::string& path, Status* err) override {
    // No security descriptor: the folder inherits Program Files' permissions.
    if (CreateDirectoryW(widen(path).c_str(), nullptr))
      return FolderCreation::kCreated;
    DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS)
      return FolderCreation::kExists;
    *err = win32Error("create folder " + path, code);
    return FolderCreation::kFailed;
  }

  Status createFolders(const std::string& path) override {
    std::wstring wide = widen(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::nullopt;
    size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos && slash > 0) {
      if (Status err = createFolders(path.substr(0, slash)))
        return err;
    }
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
      DWORD code = GetLastError();
      if (code != ERROR_ALREADY_EXISTS)
        return win32Error("create folder " + path, code);
    }
    return std::nullopt;
  }

  Status writeFile(const std::string& path, const std::string& bytes) override {
    HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      return win32Error("write " + path, code);
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      DWORD piece = left > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left), written = 0;
      BOOL ok = WriteFile(file, data, piece, &written, nullptr);
      DWORD code = ok ? ERROR_WRITE_FAULT : GetLastError();  // nothing written is a failure too
      if (!ok || written == 0) {
        CloseHandle(file);
        return win32Error("write " + path, code);
      }
      data += written;
      left -= written;
    }
    if (!CloseHandle(file)) {
      DWORD code = GetLastError();
      return win32Error("write " + path, code);
    }
    return std::nullopt;
  }

  Status removeFolderTree(const std::string& path) override {
    return removeTree(verbatimPath(widen(path)));
  }

  void createMutex(const std::string& name) override {
    // Not owned, default security; the handle stays open until the process ends.
    CreateMutexW(nullptr, /*initial owner=*/FALSE, widen(name).c_str());
  }

  std::vector<std::string> environment() override {
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr)
      return entries;
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1)
      entries.push_back(narrow(entry));
    FreeEnvironmentStringsW(block);
    return entries;
  }

  Status startProcess(const ProcessSpec& spec, Handle* process) override {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = toHandle(spec.std_input);
    startup.hStdOutput = toHandle(spec.std_output);
    startup.hStdError = toHandle(spec.std_output);
    std::wstring program = widen(spec.program);
    std::wstring command_line = widen(spec.command_line);
    std::wstring environment = environmentBlock(spec.environment);
    PROCESS_INFORMATION info = {};
    // Shares the launcher's console: no console of its own and no window flags.
    if (!CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr,
                        /*inherit handles=*/TRUE, CREATE_UNICODE_ENVIRONMENT, &environment[0],
                        /*directory=*/nullptr, &startup, &info)) {
      DWORD code = GetLastError();
      return win32Error("start " + spec.program, code);
    }
    CloseHandle(info.hThread);
    *process = fromHandle(info.hProcess);
    return std::nullopt;
  }

  Status waitProcess(Handle process, std::uint32_t* exit_code) override {
    DWORD waited = WaitForSingleObject(toHandle(process), INFINITE);
    DWORD error = GetLastError();
    if (waited != WAIT_OBJECT_0)
      return win32Error("wait for the script host", error);
    DWORD code = 0;
    if (!GetExitCodeProcess(toHandle(process), &code)) {
      error = GetLastError();
      return win32Error("exit code of the script host", error);
    }
    *exit_code = code;
    return std::nullopt;
  }

  std::vector<std::string> argumentWords() override {
    std::vector<std::string> words;
    int count = 0;
    LPWSTR* items = CommandLineToArgvW(GetCommandLineW(), &count);
    // A command line that cannot be read is refused like an unknown argument.
    if (items == nullptr)
      return {"?"};
    for (int i = 1; i < count; ++i)
      words.push_back(narrow(items[i]));
    LocalFree(items);
    return words;
  }

  Status shellRunAsWith(const std::string& path, const std::string& parameters) override {
    std::wstring wide = widen(path), wide_parameters = widen(parameters);
    HINSTANCE result = ShellExecuteW(
        /*owner=*/nullptr, L"runas", wide.c_str(),
        parameters.empty() ? nullptr : wide_parameters.c_str(), /*directory=*/nullptr,
        SW_SHOWNORMAL);
    DWORD code = GetLastError();
    if (reinterpret_cast<INT_PTR>(result) > 32)
      return std::nullopt;
    return shellExecuteError("ShellExecute runas " + path, code, reinterpret_cast<INT_PTR>(result));
  }

  Status startHiddenProcess(const ProcessSpec& spec, Handle* process) override {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, /*bInheritHandle=*/TRUE};
    HANDLE null_device =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      return win32Error("open NUL", code);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null_device;
    std::wstring program = widen(spec.program);
    std::wstring command_line = widen(spec.command_line);
    std::wstring environment = environmentBlock(spec.environment);
    PROCESS_INFORMATION info = {};
    BOOL started = CreateProcessW(program.c_str(), &command_line[0], nullptr, nullptr,
                                  /*inherit handles=*/TRUE, CREATE_UNICODE_ENVIRONMENT,
                                  &environment[0], /*directory=*/nullptr, &startup, &info);
    DWORD code = GetLastError();
    CloseHandle(null_device);
    if (!started)
      return win32Error("start " + spec.program, code);
    CloseHandle(info.hThread);
    *process = fromHandle(info.hProcess);
    return std::nullopt;
  }

  std::vector<FolderEntry> listFolder(const std::string& path) override {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((widen(path) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
      return entries;
    do {
      std::wstring name = found.cFileName;
      if (name == L"." || name == L"..")
        continue;
      FolderEntry entry;
      entry.name = narrow(name);
      entry.real_dir =
          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
      entry.modified = fileTime(found.ftLastWriteTime);
      entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // FindNextFile gives no order; the sweep visits entries by name.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
  }

  std::int64_t currentTime() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return fileTime(now);
  }

  MutexProbe probeMutex(const std::string& name) override {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, /*inherit=*/FALSE, widen(name).c_str());
    DWORD code = GetLastError();
    if (mutex != nullptr) {
      CloseHandle(mutex);
      return MutexProbe::kExists;
    }
    return code == ERROR_FILE_NOT_FOUND ? MutexProbe::kNotFound : MutexProbe::kFailed;
  }
};

}  // namespace

Platform& systemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace kavori
