// Times the launcher's own verify-twice-and-extract path inside one Windows process, so
// that process start-up (Wine's included) is not counted: verifyCheckPackageFS twice on the
// embedded package, then a new folder and the walk through extractPackage with the Windows
// platform layer, as a run of the package does. The folder is removed after each round
// (timed apart). Prints the median of each phase over the rounds, in microseconds.
//
// Usage: extract-bench.exe PARENT-FOLDER ROUNDS
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/kavori-setup/check_package.h"
#include "cmd/kavori-setup/embedded_package.h"
#include "cmd/kavori-setup/extract.h"
#include "cmd/kavori-setup/platform.h"

namespace {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return 1e6 * double(t.QuadPart) / double(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: extract-bench PARENT-FOLDER ROUNDS\n");
    return 2;
  }
  std::string parent = argv[1];
  int rounds = std::max(1, std::atoi(argv[2]));
  kavori::Platform& platform = kavori::systemPlatform();
  kavori::PackageTree tree = kavori::embeddedPackage();

  size_t bytes = 0;
  std::vector<double> verify, extract, remove;
  for (int round = 0; round < rounds; ++round) {
    double t0 = Now();
    kavori::checkManifest manifest;
    for (int copy = 0; copy < 2; ++copy) {
      if (kavori::Status err = kavori::verifyCheckPackageFS(tree, &manifest)) {
        std::fprintf(stderr, "verification failed: %s\n", err->message.c_str());
        return 1;
      }
    }
    double t1 = Now();
    std::string folder = parent + "\\KavoriSetup-" + std::to_string(platform.random32());
    kavori::Status err;
    if (platform.createFolder(folder, &err) != kavori::FolderCreation::kCreated) {
      std::fprintf(stderr, "folder %s not created\n", folder.c_str());
      return 1;
    }
    kavori::Extraction x{&platform, &tree, &manifest.Files, folder};
    err = tree.walk("assets", [&](const std::string& path, bool is_dir, const kavori::Status& e) {
      return kavori::extractPackage(x, path, is_dir, e);
    });
    double t2 = Now();
    if (err) {
      std::fprintf(stderr, "extraction failed: %s\n", err->message.c_str());
      return 1;
    }
    if (kavori::Status gone = platform.removeFolderTree(folder)) {
      std::fprintf(stderr, "removal failed: %s\n", gone->message.c_str());
      return 1;
    }
    double t3 = Now();
    verify.push_back(t1 - t0);
    extract.push_back(t2 - t1);
    remove.push_back(t3 - t2);
    if (round == 0)
      for (const auto& file : manifest.Files) {
        std::string data;
        if (!tree.read("assets/" + file.first, &data)) bytes += data.size();
      }
  }
  std::printf("package_bytes %zu\n", bytes);
  std::printf("verify_twice_us %.0f\n", Median(verify));
  std::printf("extract_us %.0f\n", Median(extract));
  std::printf("remove_us %.0f\n", Median(remove));
  return 0;
}
