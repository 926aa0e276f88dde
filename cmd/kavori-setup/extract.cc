/*
 * Decides which package names may become files under the extraction folder and writes them there.
 * extractAll walks the tree's "assets" and hands each entry to extractPackage, which filters it by
 * the manifest, checks its name, then creates its folder and writes it. The name rules work on "/"
 * paths; backslashes come in only when the target path is built. The folder's mutex and the script
 * host's launcher variable are handled here too.
 */
#include "cmd/kavori-setup/extract.h"

#include "internal/base/text.h"

namespace kavori {

const char kFolderPrefix[] = "KavoriSetup-";
const char kLauncherVariable[] = "KAVORI_CHECK_LAUNCHER";

namespace {

bool isDeviceName(const std::string& part) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  // Windows ignores what follows the first dot, so con.txt is tested as CON. Without a dot, find
  // gives npos and substr keeps the whole name.
  std::string stem = asciiUpper(part.substr(0, part.find('.')));
  for (const char* device : kDevices) {
    if (stem == device)
      return true;
  }
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

bool safePart(const std::string& part) {
  // An empty part comes from "a//b" or a closing "/". Windows drops a trailing dot, so "x." would
  // land on "x".
  if (part.empty() || part == "." || part == ".." || part.back() == '.')
    return false;
  for (char c : part) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '.' || c == '-';
    if (!allowed)
      return false;
  }
  // Windows opens a device for these names whatever folder they are in.
  return !isDeviceName(part);
}

std::string windowsPath(std::string name) {
  for (char& c : name) {
    if (c == '/')
      c = '\\';
  }
  return name;
}

}  // namespace

bool safeName(const std::string& name) {
  if (name.empty() || name.size() > 240)
    return false;
  if (name.find_first_of("\\:") != std::string::npos || name[0] == '/')
    return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    if (!safePart(
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
      return false;
    if (slash == std::string::npos)
      return true;
    start = slash + 1;
  }
}

const size_t kLongestExtractedName = 259 - 40;
const size_t kLongestExtractedFolder = 247 - 40;

// With the folder listed as well, a package file named "payload" clashes even when it is the only
// name.
PackageNames::PackageNames() : files{"payload/package.json"}, folders{"payload"} {}

Status packageNameRule(const std::string& name, PackageNames* seen) {
  const std::string lower = asciiLower(name);
  std::vector<std::string> above;  // the folders this name needs, in lower case
  // For "a/b/c.txt" this gathers "a" and "a/b", so the last entry is the deepest and longest
  // folder.
  for (size_t slash = lower.find('/'); slash != std::string::npos;
       slash = lower.find('/', slash + 1))
    above.push_back(lower.substr(0, slash));
  // The name itself may clash with a file or a folder; the folders above it clash only with files,
  // since many names can share one folder.
  bool clash = seen->files.count(lower) != 0 || seen->folders.count(lower) != 0;
  for (const std::string& folder : above)
    clash = clash || seen->files.count(folder) != 0;
  // Recorded even when the name is refused, so later names are compared with this one too.
  seen->files.insert(lower);
  seen->folders.insert(above.begin(), above.end());
  if (clash)
    return fail("duplicate package path");
  if (!safeName(name) || name.size() > kLongestExtractedName ||
      (!above.empty() && above.back().size() > kLongestExtractedFolder))
    return fail("invalid package path");
  return std::nullopt;
}

Status setupFolderMutexName(const std::string& folder_name, std::string* mutex_name) {
  // sizeof counts the closing NUL, hence the minus one: 12 characters are compared, case included.
  if (folder_name.compare(0, sizeof kFolderPrefix - 1, kFolderPrefix) != 0 ||
      folder_name.find_first_of("/\\") != std::string::npos)
    return fail(quoteLiteral(folder_name) + " is not an extraction folder's name");
  *mutex_name = "Global\\KavoriSetupFolder-" + folder_name;
  return std::nullopt;
}

void holdSetupFolder(Platform& platform, const std::string& folder) {
  std::string mutex_name;
  // The folder is ours and always well named; any error only costs the mark, never the run.
  if (setupFolderMutexName(folder.substr(folder.find_last_of("\\/") + 1), &mutex_name))
    return;
  platform.createMutex(mutex_name);
}

std::vector<std::string> checkEnvironment(const std::vector<std::string>& entries,
                                          const std::string& launcher) {
  std::vector<std::string> result;
  for (const std::string& entry : entries) {
    // A drive entry such as "=C:=C:\x" has an empty name before its first "=" and is kept.
    if (!equalsIgnoringAsciiCase(entry.substr(0, entry.find('=')), kLauncherVariable))
      result.push_back(entry);
  }
  if (!launcher.empty())
    result.push_back(std::string(kLauncherVariable) + "=" + launcher);
  return result;
}

Status extractPackage(const Extraction& x, const std::string& path, bool is_dir,
                      const Status& walk_error) {
  if (walk_error)
    return walk_error;
  if (is_dir)
    return std::nullopt;
  const std::string prefix = "assets/";
  std::string name =
      path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
  // The manifest's own path passes without being in its list.
  if (name != "payload/package.json" && x.files->count(name) == 0)
    return std::nullopt;
  // Checked before the file is read or its folder created, so a refused name puts nothing on disk.
  if (!safeName(name))
    return fail("invalid asset path");
  std::string bytes;
  if (Status err = x.tree->read(path, &bytes))
    return err;
  std::string target = x.folder + "\\" + windowsPath(name);
  if (Status err = x.platform->createFolders(target.substr(0, target.find_last_of('\\'))))
    return err;
  return x.platform->writeFile(target, bytes);
}

Status extractAll(Platform& platform, const PackageTree& tree, const packageManifest& manifest,
                  const std::string& folder) {
  Extraction x{&platform, &tree, &manifest.Files, folder};
  return tree.walk("assets", [&](const std::string& path, bool is_dir, const Status& err) {
    return extractPackage(x, path, is_dir, err);
  });
}

}  // namespace kavori
