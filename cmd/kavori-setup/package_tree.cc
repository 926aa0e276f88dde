/*
 * Keeps the files in one map sorted by full path; folders are not stored but worked out from the
 * paths. walk reports the root and then lets walkFolder recurse, which asks children for the
 * direct entries of each folder.
 */
#include "cmd/kavori-setup/package_tree.h"

#include <set>
#include <utility>

namespace kavori {

void PackageTree::add(const std::string& path, std::string bytes) {
  // Adding a path a second time replaces its bytes.
  files_[path] = std::move(bytes);
}

Status PackageTree::read(const std::string& path, std::string* bytes) const {
  auto it = files_.find(path);
  if (it == files_.end())
    return fail("open " + path + ": file does not exist");
  *bytes = it->second;
  return std::nullopt;
}

namespace {

// The entries directly inside |folder|: name -> is a folder. Sorted by name, as a walk sees them.
std::map<std::string, bool> children(const std::map<std::string, std::string>& files,
                                     const std::string& folder) {
  std::map<std::string, bool> found;
  const std::string prefix = folder + "/";
  // Paths with the same prefix stand together in the sorted map, so the scan starts at the first
  // and ends at the first path without it.
  for (auto it = files.lower_bound(prefix); it != files.end(); ++it) {
    const std::string& path = it->first;
    if (path.compare(0, prefix.size(), prefix) != 0)
      break;
    std::string rest = path.substr(prefix.size());
    // Under "assets", "assets/a/z.txt" leaves "a/z.txt" and marks "a" as a folder, while
    // "assets/b.ps1" leaves "b.ps1", a file.
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
      found.emplace(rest, false);
    else
      found[rest.substr(0, slash)] = true;
  }
  return found;
}

Status walkFolder(const std::map<std::string, std::string>& files, const std::string& folder,
                  const PackageTree::Visitor& visit) {
  for (const auto& [name, is_dir] : children(files, folder)) {
    const std::string path = folder + "/" + name;
    // A folder is reported before its contents, so an error returned for it keeps them from being
    // visited.
    if (Status err = visit(path, is_dir, std::nullopt))
      return err;
    if (is_dir) {
      if (Status err = walkFolder(files, path, visit))
        return err;
    }
  }
  return std::nullopt;
}

}  // namespace

Status PackageTree::walk(const std::string& root, const Visitor& visit) const {
  if (children(files_, root).empty() && files_.count(root) == 0)
    return visit(root, true, fail("open " + root + ": file does not exist"));
  if (Status err = visit(root, true, std::nullopt))
    return err;
  return walkFolder(files_, root, visit);
}

}  // namespace kavori
