// Checks every test makes of itself, also when many tests share one process
// (CTest runs one process per suite):
// - each test process works in a temporary folder of its own, and every test
//   must leave it empty: a machine removes what it made, and nothing else;
// - a test that crashes is named, so the crash is never put on its suite.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The running test's name, kept where a signal handler can print it.
char gRunning[512] = "";

void SayWhichTestCrashed() {
  if (gRunning[0] == '\0') return;
  static const char kPrefix[] = "\n*** crashed in test ";
  [[maybe_unused]] ssize_t ignored = ::write(2, kPrefix, sizeof kPrefix - 1);
  ignored = ::write(2, gRunning, std::strlen(gRunning));
  ignored = ::write(2, "\n", 1);
  gRunning[0] = '\0';
}

void OnAbort(int signal) {
  SayWhichTestCrashed();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

std::terminate_handler gPreviousTerminate = nullptr;

class PerTestChecks : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(const ::testing::UnitTest&) override {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent != nullptr && *parent != '\0' ? parent : "/tmp") + "/quilmet-tests-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot make the tests' temporary folder %s\n", pattern.c_str());
      std::exit(1);
    }
    folder_ = pattern;
    ::setenv("TMPDIR", folder_.c_str(), 1);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' own reports keep their handlers. With GCC each
    // sanitizer runtime is a library of its own, with its own callback.
    __sanitizer_set_death_callback(SayWhichTestCrashed);
    for (const char* runtime : {"libubsan.so.1", "libubsan.so"}) {
      void* library = ::dlopen(runtime, RTLD_LAZY | RTLD_NOLOAD);
      if (library == nullptr) continue;
      if (auto* set = reinterpret_cast<void (*)(void (*)())>(::dlsym(library, "__sanitizer_set_death_callback"))) {
        set(SayWhichTestCrashed);
      }
      ::dlclose(library);
      break;
    }
#else
    ::signal(SIGSEGV, OnAbort);
#endif
    ::signal(SIGABRT, OnAbort);
    gPreviousTerminate = std::set_terminate([] {
      SayWhichTestCrashed();
      if (gPreviousTerminate != nullptr) gPreviousTerminate();
      std::abort();
    });
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    const std::string name = std::string(test.test_suite_name()) + "." + test.name();
    std::snprintf(gRunning, sizeof gRunning, "%s", name.c_str());
  }

  // Runs before the result is printed, so a failure here is the test's own.
  void OnTestEnd(const ::testing::TestInfo&) override {
    gRunning[0] = '\0';
    std::error_code error;
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      left += " " + entry.path().filename().string();
      std::filesystem::remove_all(entry.path(), error);  // the next test starts clean
    }
    EXPECT_EQ(left, "") << "left in the temporary folder";
  }

  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

 private:
  std::filesystem::path folder_;
};

[[maybe_unused]] const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestChecks);
  return true;
}();

}  // namespace
