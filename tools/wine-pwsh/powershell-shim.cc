// powershell.exe for the Windows stage's end-to-end run: placed at the script host's path in the
// prefix of tools/wine-pwsh, it starts the Windows PowerShell 7 under Wine with exactly the
// arguments the launcher gave it, in the same console, with the same environment and handles, and
// exits with its exit code. It is not a stand-in script host: the entry script really runs.
//
// Environment (set by the test; it reaches us through the launcher's environment):
//   KAVORI_SHIM_PWSH    the pwsh.exe to start
//   KAVORI_SHIM_RECORD  a file to which it appends "args <arguments>" before and "exit <code>"
//                       after: a run without its "exit" line did not end
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return (n > 0 && n < 32768) ? std::wstring(buffer, n) : std::wstring();
}

// The command line after the program's own name, as CommandLineToArgvW would split it off: a
// quoted name ends at its closing quote, a bare one at the first space or tab.
std::wstring Arguments(const std::wstring& line) {
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    i = (i == std::wstring::npos) ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return line.substr(i);
}

void Record(const std::wstring& path, const std::wstring& line) {
  if (path.empty()) return;
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (!file) return;
  int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), nullptr, 0, nullptr, nullptr);
  std::string text(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &text[0], size, nullptr, nullptr);
  text += "\r\n";
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
}

}  // namespace

int wmain() {
  std::wstring pwsh = Env(L"KAVORI_SHIM_PWSH");
  std::wstring record = Env(L"KAVORI_SHIM_RECORD");
  std::wstring arguments = Arguments(GetCommandLineW());
  Record(record, L"args " + arguments);
  if (pwsh.empty()) {
    Record(record, L"exit 9009 (KAVORI_SHIM_PWSH is not set)");
    return 9009;
  }
  std::wstring command = L"\"" + pwsh + L"\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(pwsh.c_str(), &command[0], nullptr, nullptr, /* inherit handles */ TRUE, 0,
                      /* our environment */ nullptr, /* our folder */ nullptr, &startup, &process)) {
    DWORD error = GetLastError();
    Record(record, L"exit 9009 (CreateProcessW failed: " + std::to_wstring(error) + L")");
    return 9009;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  Record(record, L"exit " + std::to_wstring(code));
  return (int)code;
}
