// A DLL planted beside the launcher under the name of a system DLL (bcrypt.dll, crypt32.dll),
// as an attacker would put one in Downloads. Loading it appends its name to the file named in
// KAVORI_PLANTED_MARKER; every function it exports (those the launcher calls) fails, so the
// loader can bind the launcher's imports to it and the marker proves the load.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH)
    return TRUE;
  wchar_t marker[MAX_PATH], name[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"KAVORI_PLANTED_MARKER", marker, MAX_PATH);
  DWORD name_length = GetModuleFileNameW(self, name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH || name_length == 0 || name_length >= MAX_PATH)
    return TRUE;
  HANDLE file = CreateFileW(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return TRUE;
  char line[2 * MAX_PATH + 2];
  int size = WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(name_length), line,
                                 sizeof line - 2, nullptr, nullptr);
  line[size] = '\r';
  line[size + 1] = '\n';
  DWORD written = 0;
  WriteFile(file, line, static_cast<DWORD>(size + 2), &written, nullptr);
  CloseHandle(file);
  return TRUE;
}

// Every export: STATUS_NOT_SUPPORTED for bcrypt's functions, FALSE for crypt32's.
extern "C" LONG planted_export() {
  return static_cast<LONG>(0xC00000BB);
}
