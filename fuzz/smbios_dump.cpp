// The simulated machine's reader of SMBIOS table dumps, on any file content.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "sim/hardware/smbios.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  sim::Smbios smbios;
  const sim::Smbios blank;
  const std::string problem = smbios.LoadDumpBytes(bytes);
  if (!problem.empty()) {
    fuzz::Check(smbios.table == blank.table && smbios.major == blank.major && smbios.minor == blank.minor &&
                    smbios.dmi_revision == blank.dmi_revision,
                "a failed load changed the machine");
    return 0;
  }
  fuzz::Check(!smbios.table.empty(), "a load succeeded with an empty table");
  fuzz::Check(smbios.table.size() < bytes.size(), "the table is larger than the file");
  return 0;
}
