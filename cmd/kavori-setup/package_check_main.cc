// kavori-package-check: build-pilot's check of a staged setup package by the launcher's own
// verification (verifyPackageFS: the manifest's mode and backup window, every listed file's name
// and digest, Setup's files and, for a pilot, its bootstrap file and release policy), so that a
// package that every start of the launcher would refuse never leaves the build.
//
//   kavori-package-check FOLDER     (FOLDER holds the package tree assets/...)
//
// Prints the launcher's message and exits with 1 when it refuses the package, 2 when the folder
// cannot be read; otherwise exits with 0.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>

#include "cmd/kavori-setup/package_tree.h"
#include "cmd/kavori-setup/setup_package.h"

namespace fs = std::filesystem;

namespace {

// Every file under |folder|, by its path relative to it with "/" separators, as the executable
// would carry it.
bool readTree(const fs::path& folder, kavori::PackageTree* tree) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file())
      continue;
    std::ifstream file(it->path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (!file.good() && !file.eof())
      return false;
    tree->add(it->path().lexically_relative(folder).generic_string(), std::move(bytes));
  }
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  kavori::PackageTree tree;
  if (argc != 2 || !readTree(argv[1], &tree)) {
    std::cout << "kavori-package-check: cannot read the package folder\n";
    return 2;
  }
  kavori::packageManifest manifest;
  if (kavori::Status err = kavori::verifyPackageFS(tree, &manifest)) {
    std::cout << err->message << "\n";
    return 1;
  }
  return 0;
}
