#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace fuzz

// Under qemu the leak checker cannot stop the world, and a large quarantine
// makes memory grow over a long run. The run script passes the same options;
// these make a target started by hand behave alike.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0:quarantine_size_mb=16:malloc_context_size=20:handle_abort=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
