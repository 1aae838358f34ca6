// The machine description loader on any text.
//
// Relative file names in a description resolve against the folder the
// target runs in; the run script puts a table dump and a PCI dump there.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sim/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Machine machine;
  const std::string error = machine.LoadDescription(fuzz::Text(data, size), "fuzz.toml");
  if (!error.empty()) {
    // One line naming the source, as the loader promises.
    fuzz::Check(error.rfind("fuzz.toml:", 0) == 0, "an error that does not name the source");
  }
  return 0;
}
