// Every test program runs in a home of its own, however it is started (by
// CTest, through the launcher, or by hand): HOME and the XDG folders point
// into a fresh temporary folder before anything else of the program runs, so
// no test can read or write a real user's settings, data, state or runtime
// files. The caches may be shared by a whole test run (GStreamer's plug-in
// registry is slow to rebuild): ORVANE_TEST_CACHE_HOME names that folder;
// without it a fixed folder under the temporary directory is used.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class TestHome {
 public:
  TestHome() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvane-test-home.XXXXXX";
    if (!mkdtemp(pattern.data())) {
      // Without a home of its own a test could touch the user's files: stop here.
      std::perror("orvane tests: no temporary home");
      std::_Exit(2);
    }
    root_ = pattern;
    set("HOME", root_ + "/home");
    set("XDG_CONFIG_HOME", root_ + "/config");
    set("XDG_DATA_HOME", root_ + "/data");
    set("XDG_STATE_HOME", root_ + "/state");
    set("XDG_RUNTIME_DIR", root_ + "/runtime");
    const char* cache = getenv("ORVANE_TEST_CACHE_HOME");
    set("XDG_CACHE_HOME",
        cache && *cache ? std::string(cache) : std::filesystem::temp_directory_path().string() + "/orvane-test-cache-" +
                                                   std::to_string(getuid()));
  }
  ~TestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

 private:
  static void set(const char* name, const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The runtime folder must be private, or Qt refuses it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ignored);
    setenv(name, folder.c_str(), 1);
  }

  std::string root_;
};

// Before every other static object of the program, and so before any
// application object or test exists.
__attribute__((init_priority(101))) TestHome testHome;

}  // namespace
