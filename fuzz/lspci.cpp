// The simulated machine's reader of PCI configuration dumps, on any text.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "sim/hardware/pci.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sim::Pci pci;
  pci.LoadLspci(fuzz::Text(data, size));
  return 0;
}
