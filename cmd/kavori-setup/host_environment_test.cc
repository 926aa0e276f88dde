/*
 * Runs scriptHostEnvironment over a table of environments and compares the whole returned list, so
 * the order, the dropped entries and the PSModulePath entry added at the end are checked together.
 */
#include "cmd/kavori-setup/host_environment.h"

#include "gtest/gtest.h"

namespace kavori {
namespace {

TEST(scriptHostEnvironment, Entries) {
  // The second folder is built from the extraction folder's parent: "D:\Programs\KavoriSetup-7"
  // gives "D:\Programs". A drive other than C shows that Program Files is taken from the argument.
  const std::string modules =
      "PSModulePath=C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\Modules;D:\\Programs\\"
      "WindowsPowerShell\\Modules";
  struct Case {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
  } cases[] = {
      {"others kept in order", {"B=2", "A=1", "=C:=C:\\x"}, {"B=2", "A=1", "=C:=C:\\x", modules}},
      {"the profiler dropped",
       {"COR_ENABLE_PROFILING=1", "A=1", "COR_PROFILER={guid}", "COR_PROFILER_PATH=C:\\u\\p.dll"},
       {"A=1", modules}},
      {"runtime settings dropped, any case",
       {"COMPlus_EnableDiagnostics=1", "complus_x=1", "Cor_Profiler_Path_64=x"},
       {modules}},
      {"the person's module path replaced",
       {"PSModulePath=C:\\Users\\it\\Documents\\WindowsPowerShell\\Modules", "psmodulepath=x"},
       {modules}},
      {"an entry without =", {"COR_PROFILER", "A"}, {"A", modules}},
      {"look-alike names kept",
       {"CORE=1", "XCOR_A=1", "COMPLUS=1", "PSModulePath2=x", "A=COR_X"},
       {"CORE=1", "XCOR_A=1", "COMPLUS=1", "PSModulePath2=x", "A=COR_X", modules}},
      {"empty environment", {}, {modules}},
  };
  for (const Case& c : cases) {
    // A mismatch does not end the loop, so one run reports each failing case by its name.
    EXPECT_EQ(scriptHostEnvironment(c.in, "C:\\Windows\\system32", "D:\\Programs\\KavoriSetup-7"),
              c.out)
        << c.name;
  }
}

}  // namespace
}  // namespace kavori
