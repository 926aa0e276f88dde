// The package tree: the read-only files the executable carries, by "assets/..." path.
#ifndef KAVORI_SETUP_PACKAGE_TREE_H_
#define KAVORI_SETUP_PACKAGE_TREE_H_

#include <functional>
#include <map>
#include <string>

#include "internal/base/error.h"

namespace kavori {

class PackageTree {
 public:
  // Adds a file; "/" separates the path's parts.
  void add(const std::string& path, std::string bytes);

  // Reads a file's bytes; fails when the path names no file.
  Status read(const std::string& path, std::string* bytes) const;

  // Visits the tree below |root| the way a folder walk does: the root first, then each
  // folder's entries in name order, descending into folders. Stops at the first error the
  // visitor returns and gives it back.
  using Visitor = std::function<Status(const std::string& path, bool is_dir, const Status& err)>;
  Status walk(const std::string& root, const Visitor& visit) const;

  bool empty() const { return files_.empty(); }

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace kavori

#endif  // KAVORI_SETUP_PACKAGE_TREE_H_
