// The NVAR value display over any value a variable could hold, for every
// row's handler in every display mode.
//
// Input: a settings byte (bits 0-2 the mode, 5 to 7 being no mode; bit 3
// verbose output; bit 4 the profile's reads of other variables fail), the
// row (modulo the rows), the expected value's length, the two bytes those
// reads return, then the value, the expected value at its end. Every value
// is in a buffer of its exact size, so a read past it is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/output.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "os/files.h"
#include "report/nvar_display.h"
#include "report/nvar_table.h"
#include "sim/machine.h"

namespace {

constexpr std::size_t kHeader = 5;
std::uint8_t gQueried[2];
bool gQueryFails = false;

int Query(const char*, std::uint8_t* output, std::uint32_t count) {
  if (gQueryFails) return 252;
  std::memset(output, 0, count);
  std::memcpy(output, gQueried, std::min<std::uint32_t>(count, sizeof(gQueried)));
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  ResetOutputState();
  SetVerboseOutput((data[0] & 0x08) != 0 ? 1 : 0);
  gQueryFails = (data[0] & 0x10) != 0;
  gQueried[0] = data[3];
  gQueried[1] = data[4];
  SetNvarQuery(Query);

  const int mode = data[0] & 0x07;
  const NvarEntry& row = NvarTable[data[1] % (kNvarRowCount - 1)];
  const std::size_t rest = size - kHeader;
  const std::size_t expected_length = std::min<std::size_t>(data[2], rest);
  const std::uint8_t* value_bytes = data + kHeader;
  const std::size_t value_length = rest - expected_length;

  // new[] of the exact size, even for an empty value: ASan sees any read past it.
  std::vector<std::uint8_t> value(value_bytes, value_bytes + value_length);
  value.shrink_to_fit();
  const std::uint8_t* value_data = value.empty() ? reinterpret_cast<const std::uint8_t*>("") : value.data();
  std::vector<std::uint8_t> expected(value_bytes + value_length, value_bytes + rest);
  if (mode == kNvarCompareText) expected.push_back(0);  // a text ends
  expected.shrink_to_fit();
  NvarResult result{};

  os::File* file = nullptr;
  if (mode == kNvarWriteFile) {
    file = os::fopen("nvar.out", "w");
    SetNvarOutputFile(file);
  }
  void* target = mode == kNvarStore ? static_cast<void*>(&result) : expected.empty() ? nullptr : expected.data();
  const int shown = row.handler(&row, value_data, static_cast<std::uint32_t>(value_length), mode, target,
                                static_cast<std::uint32_t>(expected_length));
  if (file != nullptr) {
    SetNvarOutputFile(nullptr);
    os::fclose(file);
  }

  fuzz::Check(shown >= kNvarNothingDone && shown <= kNvarStored, "a display result outside 0 to 5");
  if (mode > kNvarStore) fuzz::Check(shown <= kNvarBadArguments, "a mode outside 0 to 4 did something");
  if (mode == kNvarStore) {
    fuzz::Check(shown != kNvarPrinted && shown != kNvarMatched, "a store that printed or compared");
    fuzz::Check(result.kind == 0 || result.kind == kNvarKindText || result.kind == kNvarKindNumber, "result kind");
    if (shown == kNvarStored && row.handler == ShowNvarDefault) {
      fuzz::Check(result.length == std::min<std::size_t>(value_length, 255) ||
                      ((row.flags & kNvarString) != 0 && result.length == 0),
                  "the stored length is not the value's");
    }
  }
  SetNvarQuery(nullptr);
  return 0;
}
