// The sweep against real folders under Windows or Wine: folder ages, a junction, a folder name in
// lower case, and folder mutexes held by a running launcher (here, by the test itself).
#include <windows.h>

#include <winioctl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cmd/kavori-setup/platform.h"
#include "cmd/kavori-setup/setup_sweep.h"
#include "gtest/gtest.h"

namespace kavori {
namespace {

const std::int64_t kDay = std::int64_t{24} * 60 * 60 * 10000000;

std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::string tempRoot(const std::string& name) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::wstring path(buffer, length);
  return std::string(path.begin(), path.end()) + name + std::to_string(GetCurrentProcessId());
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Sets the last-modified time of a folder (or of a junction itself) to |age| before now.
bool setAge(const std::string& path, std::int64_t age) {
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  std::int64_t when = systemPlatform().currentTime() - age;
  FILETIME time = {static_cast<DWORD>(when & 0xffffffff), static_cast<DWORD>(when >> 32)};
  BOOL ok = SetFileTime(h, nullptr, nullptr, &time);
  CloseHandle(h);
  return ok;
}

bool makeFolder(const std::string& path, std::int64_t age) {
  return CreateDirectoryA(path.c_str(), nullptr) &&
         systemPlatform().writeFile(path + "\\inside.txt", "x") == std::nullopt &&
         setAge(path, age);
}

// A junction (mount-point reparse point) at |link| that leads to |target|.
bool makeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryA(link.c_str(), nullptr))
    return false;
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return false;
  const std::wstring substitute = L"\\??\\" + wide(target), print = wide(target);
  const size_t sub_bytes = substitute.size() * 2, print_bytes = print.size() * 2;
  // REPARSE_DATA_BUFFER's mount-point form: tag, data length, reserved, then four offsets and
  // lengths and the two names, each ending in a NUL.
  std::vector<BYTE> buffer(8 + 8 + sub_bytes + 2 + print_bytes + 2, 0);
  auto put16 = [&](size_t at, size_t value) {
    buffer[at] = static_cast<BYTE>(value & 0xff);
    buffer[at + 1] = static_cast<BYTE>(value >> 8);
  };
  DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  memcpy(&buffer[0], &tag, 4);
  put16(4, buffer.size() - 8);
  put16(8, 0);
  put16(10, sub_bytes);
  put16(12, sub_bytes + 2);
  put16(14, print_bytes);
  memcpy(&buffer[16], substitute.data(), sub_bytes);
  memcpy(&buffer[16 + sub_bytes + 2], print.data(), print_bytes);
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer.data(),
                            static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  DWORD code = GetLastError();
  CloseHandle(h);
  SetLastError(code);
  return ok;
}

bool sweep(const std::string& folder) {
  Platform& p = systemPlatform();
  removeStaleSetupFolders(p, folder, p.currentTime(),
                          [&](const std::string& name) { return setupFolderInUse(p, name); });
  return true;
}

// The folder to sweep, holding a junction |name| that leads to "elsewhere" (with a file inside),
// both last modified 8 days ago. Wine cannot make junctions (FSCTL_SET_REPARSE_POINT answers
// ERROR_NOT_SUPPORTED), but it shows a Unix link to a folder as one: there the test stage makes
// that folder and names it in the environment variable |prepared_in|.
std::string folderWithJunction(const std::string& root_name, const std::string& name,
                               const char* prepared_in) {
  const std::string root = tempRoot(root_name);
  const std::string junction = root + "\\" + name, target = root + "\\elsewhere";
  systemPlatform().removeFolderTree(root);  // what a failed earlier run left
  if (!CreateDirectoryA(root.c_str(), nullptr) || !makeFolder(target, 8 * kDay)) {
    ADD_FAILURE() << "no folder " << root;
    return "";
  }
  bool made = makeJunction(junction, target);
  DWORD code = GetLastError();
  if (made && setAge(junction, 8 * kDay))
    return root;
  char prepared[MAX_PATH];
  DWORD length = GetEnvironmentVariableA(prepared_in, prepared, MAX_PATH);
  if (code == ERROR_NOT_SUPPORTED && length > 0 && length < MAX_PATH) {
    systemPlatform().removeFolderTree(root);
    return prepared;
  }
  ADD_FAILURE() << "no junction could be made: error " << code;
  return "";
}

TEST(Win32Sweep, RealFoldersJunctionAndMutexes) {
  const std::string root =
      folderWithJunction("KavoriSweep-", "KavoriSetup-1", "KAVORI_TEST_LINKED_FOLDER");
  ASSERT_FALSE(root.empty());
  const std::string old_free = root + "\\KavoriSetup-8", young = root + "\\KavoriSetup-6",
                    held = root + "\\KavoriSetup-9", junction = root + "\\KavoriSetup-1",
                    target = root + "\\elsewhere";
  ASSERT_TRUE(makeFolder(old_free, 8 * kDay));
  ASSERT_TRUE(makeFolder(young, 6 * kDay));
  ASSERT_TRUE(makeFolder(held, 8 * kDay));
  // A running launcher's mark on its folder.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\KavoriSetupFolder-KavoriSetup-9");
  ASSERT_NE(mutex, nullptr);

  // The platform sees the junction as no plain folder, and the ages as set.
  std::vector<FolderEntry> entries = systemPlatform().listFolder(root);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "KavoriSetup-1");
  EXPECT_FALSE(entries[0].real_dir) << "the junction";
  EXPECT_TRUE(entries[1].real_dir);
  const std::int64_t now = systemPlatform().currentTime();
  EXPECT_GT(now - entries[0].modified, 7 * kDay) << "the junction is old enough to be swept";
  std::int64_t age = now - entries[3].modified;  // KavoriSetup-8
  EXPECT_GT(age, 8 * kDay - kDay / 24);
  EXPECT_LT(age, 8 * kDay + kDay / 24);

  sweep(root);
  EXPECT_FALSE(exists(old_free)) << "8 days old, no mutex: deleted";
  EXPECT_TRUE(exists(young + "\\inside.txt")) << "6 days old: kept";
  EXPECT_TRUE(exists(held + "\\inside.txt")) << "its mutex exists: kept";
  EXPECT_TRUE(exists(junction)) << "a junction: kept";
  EXPECT_TRUE(exists(target + "\\inside.txt")) << "what the junction leads to: untouched";

  // Once the launcher holding it has ended, the same folder goes.
  CloseHandle(mutex);
  sweep(root);
  EXPECT_FALSE(exists(held));
  EXPECT_TRUE(exists(young));

  // A lower-case name is not an extraction folder's (a folder of its own: Windows names ignore
  // case, so it cannot sit beside KavoriSetup-1).
  const std::string other = tempRoot("KavoriSweepCase-");
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  ASSERT_TRUE(makeFolder(other + "\\kavorisetup-1", 8 * kDay));
  sweep(other);
  EXPECT_TRUE(exists(other + "\\kavorisetup-1\\inside.txt")) << "lower case: kept";

  RemoveDirectoryA(junction.c_str());
  systemPlatform().removeFolderTree(young);
  systemPlatform().removeFolderTree(other);
}

// Paths in the "\\?\" form, which Windows takes as written: the only way to make or look at a
// name that ends in a dot or a space.
std::wstring verbatim(const std::string& path) {
  return L"\\\\?\\" + wide(path);
}

bool verbatimExists(const std::string& path) {
  return GetFileAttributesW(verbatim(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeVerbatimFolder(const std::string& path, std::int64_t age) {
  if (!CreateDirectoryW(verbatim(path).c_str(), nullptr))
    return false;
  HANDLE file = CreateFileW(verbatim(path + "\\inside.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return setAge("\\\\?\\" + path, age);
}

// Windows drops a trailing dot from a path's elements and trailing spaces from its last one, so
// "KavoriSetup-5." used through a plain path names "KavoriSetup-5". Each look-alike below is old
// and held by no launcher; the sweep must leave its neighbour alone (young, a link, or held) and
// the look-alike too, whose name no launcher gives.
TEST(Win32Sweep, LookAlikeNames) {
  const std::string root =
      folderWithJunction("KavoriSweepLook-", "KavoriSetup-7", "KAVORI_TEST_LOOKALIKE_FOLDER");
  ASSERT_FALSE(root.empty());
  struct Case {
    const char* name;
    const char* neighbour;  // made here unless empty (the link is there already)
    std::int64_t neighbour_age;
    const char* lookalike;
    const char* kept;  // what must still be there afterwards
  } cases[] = {
      {"trailing dot", "KavoriSetup-5", 6 * kDay, "KavoriSetup-5.", "KavoriSetup-5\\inside.txt"},
      {"trailing space", "KavoriSetup-6", 6 * kDay, "KavoriSetup-6 ", "KavoriSetup-6\\inside.txt"},
      {"link beside a real old folder", "", 0, "KavoriSetup-7.", "elsewhere\\inside.txt"},
      {"live folder beside a stale look-alike", "KavoriSetup-8", 8 * kDay, "KavoriSetup-8.",
       "KavoriSetup-8\\inside.txt"},
  };
  for (const Case& c : cases) {
    if (*c.neighbour) {
      ASSERT_TRUE(makeFolder(root + "\\" + c.neighbour, c.neighbour_age)) << c.name;
    }
    ASSERT_TRUE(makeVerbatimFolder(root + "\\" + c.lookalike, 8 * kDay)) << c.name;
  }
  // The running launcher of the last case.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\KavoriSetupFolder-KavoriSetup-8");
  ASSERT_NE(mutex, nullptr);
  std::vector<std::string> listed;
  for (const FolderEntry& entry : systemPlatform().listFolder(root))
    listed.push_back(entry.name);
  for (const Case& c : cases)
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.lookalike), listed.end())
        << c.name << ": the listing shows the look-alike under its own name";

  sweep(root);
  for (const Case& c : cases) {
    EXPECT_TRUE(exists(root + "\\" + c.kept)) << c.name << ": " << c.kept << " was removed";
    EXPECT_TRUE(verbatimExists(root + "\\" + c.lookalike + "\\inside.txt"))
        << c.name << ": the look-alike was removed";
  }

  CloseHandle(mutex);
  for (const Case& c : cases) {
    systemPlatform().removeFolderTree(root + "\\" + c.lookalike);
    EXPECT_FALSE(verbatimExists(root + "\\" + c.lookalike))
        << c.name << ": the platform removes a look-alike by its own name";
    if (*c.neighbour)
      systemPlatform().removeFolderTree(root + "\\" + c.neighbour);
  }
}

TEST(Win32Sweep, MutexProbe) {
  Platform& p = systemPlatform();
  const std::string name =
      "Global\\KavoriSetupFolder-probe-" + std::to_string(GetCurrentProcessId());
  EXPECT_EQ(p.probeMutex(name), MutexProbe::kNotFound);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(p.probeMutex(name), MutexProbe::kExists);
  CloseHandle(mutex);
  EXPECT_EQ(p.probeMutex(name), MutexProbe::kNotFound);
  // Another kind of object under the name is no answer that the folder is free.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  EXPECT_EQ(p.probeMutex(name), MutexProbe::kFailed);
  CloseHandle(event);
}

}  // namespace
}  // namespace kavori
