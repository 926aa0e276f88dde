// A stand-in for Windows PowerShell's powershell.exe, for the launcher's end-to-end tests.
// Installed at C:\windows\system32\WindowsPowerShell\v1.0\powershell.exe in a test's own
// Wine prefix, it records what the launcher handed it and exits with a chosen code.
//
// Environment (set by the test; it reaches us through the launcher's environment):
//   KAVORI_STANDIN_RECORD    folder for the record; each run writes standin-<pid>.txt there
//   KAVORI_STANDIN_EXIT      exit code, default 0
//   KAVORI_STANDIN_SLEEP_MS  milliseconds to wait before exiting, default 0
//
// The record is UTF-8, one item a line, written under a temporary name and then renamed:
//   cmdline <the command line as GetCommandLineW gives it>
//   cwd <working folder>
//   env <entry>                     one line per entry of the environment block, in order
//   mutex <name> present|absent     the folder mutex of the -File argument's folder
//   file <path in the folder> <SHA-256, 64 lower-case hex digits>
#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr,
                      nullptr);
  return out;
}

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return (n > 0 && n < 32768) ? std::wstring(buffer, n) : std::wstring();
}

// The SHA-256 of a file's bytes through Windows' CNG, as lower-case hex; empty on failure.
std::string FileSha256(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32];
  bool ok = BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  unsigned char chunk[65536];
  DWORD got = 0;
  while (ok && ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, chunk, got, 0));
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  CloseHandle(file);
  if (!ok) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

// Appends "file <relative path> <sha256>" for every file under folder, depth first.
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::string* record) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    std::wstring path = folder + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(path, prefix + name + L"\\", record);
    } else {
      *record += "file " + Utf8(prefix + name) + " " + FileSha256(path) + "\n";
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// The folder of the argument after -File, or empty when there is none.
std::wstring ScriptFolder() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring script;
  for (int i = 1; argv && i + 1 < count; ++i)
    if (lstrcmpiW(argv[i], L"-File") == 0) script = argv[i + 1];
  LocalFree(argv);
  size_t slash = script.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : script.substr(0, slash);
}

void WriteRecord(const std::wstring& folder, const std::string& record) {
  std::wstring name = folder + L"\\standin-" + std::to_wstring(GetCurrentProcessId());
  HANDLE file = CreateFileW((name + L".tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, record.data(), (DWORD)record.size(), &written, nullptr);
  CloseHandle(file);
  MoveFileExW((name + L".tmp").c_str(), (name + L".txt").c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int wmain() {
  std::string record = "cmdline " + Utf8(GetCommandLineW()) + "\n";

  wchar_t cwd[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(MAX_PATH * 4, cwd);
  record += "cwd " + Utf8(std::wstring(cwd, n)) + "\n";

  wchar_t* block = GetEnvironmentStringsW();
  for (wchar_t* entry = block; entry && *entry; entry += lstrlenW(entry) + 1)
    record += "env " + Utf8(entry) + "\n";
  FreeEnvironmentStringsW(block);

  std::wstring folder = ScriptFolder();
  if (!folder.empty()) {
    std::wstring mutex_name =
        L"Global\\KavoriSetupFolder-" + folder.substr(folder.find_last_of(L'\\') + 1);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutex_name.c_str());
    record += "mutex " + Utf8(mutex_name) + (mutex ? " present\n" : " absent\n");
    if (mutex) CloseHandle(mutex);
    ListFiles(folder, L"", &record);
  }

  std::wstring record_folder = Env(L"KAVORI_STANDIN_RECORD");
  if (!record_folder.empty()) WriteRecord(record_folder, record);

  std::string line = "stand-in powershell: ran in " + Utf8(folder) + "\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), (DWORD)line.size(), &written, nullptr);

  int sleep_ms = _wtoi(Env(L"KAVORI_STANDIN_SLEEP_MS").c_str());
  if (sleep_ms > 0) Sleep(sleep_ms);
  return _wtoi(Env(L"KAVORI_STANDIN_EXIT").c_str());
}
