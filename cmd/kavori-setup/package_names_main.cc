// kavori-package-names: build-pilot's check of a setup package's file names, by the launcher's
// own rules and messages, so that a package the launcher would refuse never leaves the build.
// Reads the names (relative paths with "/" separators), each ended by a NUL byte, on standard
// input; takes them in the order the manifest's "files" has them after parsing (byte order, as
// the launcher visits them); prints "{message}: {name}" for the first name refused and exits
// with 1, or exits with 0.
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "cmd/kavori-setup/extract.h"

int main() {
  const std::string input{std::istreambuf_iterator<char>(std::cin),
                          std::istreambuf_iterator<char>()};
  std::set<std::string> names;
  for (size_t start = 0, end; start < input.size(); start = end + 1) {
    end = input.find('\0', start);
    if (end == std::string::npos)
      end = input.size();
    names.insert(input.substr(start, end - start));
  }
  kavori::PackageNames seen;
  for (const std::string& name : names) {
    if (kavori::Status err = kavori::packageNameRule(name, &seen)) {
      std::cout << err->message << ": " << name << "\n";
      return 1;
    }
  }
  return 0;
}
