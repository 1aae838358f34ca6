// The tool's SMBIOS walk over any structure table the firmware could hand out.
//
// Input: one byte of settings (bit 0: -VERBOSE; bit 1: the table grows
// between the size query and the read), then the structure table.
// The table is walked directly, structure by structure, and then searched
// through the firmware-table provider as the commands do; both must agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "console/output.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "platform/smbios.h"
#include "sim/machine.h"

namespace {

constexpr std::uint8_t kVerbose = 0x01;
constexpr std::uint8_t kTableGrows = 0x02;
constexpr int kBiosKeys[] = {kBiosVendor, kBiosVersion, kBiosReleaseDate};

struct Expected {
  bool bios_found[3] = {};
  std::string bios[3];
  bool setup_found = false;
  std::string setup;
};

bool Within(const std::uint8_t* p, const std::uint8_t* begin, const std::uint8_t* end) {
  return p >= begin && p < end;
}

// A fresh output of the size the queries are given, filled so that a missing
// terminator shows.
std::vector<char> Output() { return std::vector<char>(kSmbiosInfoSize, 'x'); }

std::string Terminated(const std::vector<char>& output) {
  const void* end = std::memchr(output.data(), 0, output.size());
  fuzz::Check(end != nullptr, "the output has no terminator");
  return std::string(output.data());
}

void CheckStrings(const std::uint8_t* structure, std::uint32_t total_size) {
  const std::uint8_t* const end = structure + total_size;
  for (int index = 0; index < 256; ++index) {
    const char* text = GetSmbiosString(structure, static_cast<std::uint8_t>(index), total_size);
    if (text == nullptr) {
      if (index > 0) break;
      continue;
    }
    fuzz::Check(index != 0, "string 0 exists");
    const auto* at = reinterpret_cast<const std::uint8_t*>(text);
    fuzz::Check(Within(at, structure + structure[1], end), "a string outside its structure");
    fuzz::Check(std::memchr(at, 0, static_cast<std::size_t>(end - at)) != nullptr, "a string without a terminator");
  }
}

// Walks the table by hand, as FindSmbiosInfo would, and checks what each
// structure yields.
Expected WalkDirectly(const std::vector<std::uint8_t>& table) {
  Expected expected;
  const std::uint8_t* const begin = table.data();
  const std::uint8_t* const end = begin + table.size();
  std::uint8_t type = 0;
  std::uint8_t length = 0;
  std::uint32_t total_size = 0;
  const std::uint8_t* structure = nullptr;
  if (NextSmbiosStructure(begin, &type, &length, &total_size, &structure, static_cast<std::uint32_t>(table.size())) !=
      0) {
    return expected;
  }
  for (;;) {
    fuzz::Check(structure != nullptr && Within(structure, begin, end), "a structure outside the table");
    fuzz::Check(total_size <= static_cast<std::uint32_t>(end - structure), "a structure runs past the table");
    fuzz::Check(length >= 4 && length <= total_size, "a formatted length outside its structure");
    fuzz::Check(type == structure[0] && length == structure[1], "type or length not the structure's");
    if (type == kSmbiosTypeEndOfTable) break;

    CheckStrings(structure, total_size);
    std::vector<char> output = Output();
    if (type == kSmbiosTypeBios) {
      for (int key : kBiosKeys) {
        const std::uint32_t got = GetBiosString(structure, total_size, length, key, output.data());
        if (got == 0) continue;
        const std::string text = Terminated(output);
        fuzz::Check(got == text.size() + 1, "GetBiosString's length is not the text's");
        if (!expected.bios_found[key]) {
          expected.bios_found[key] = true;
          expected.bios[key] = text;
        }
      }
    }
    if (type == kSmbiosTypeWardenSetup) {
      output = Output();
      const std::uint32_t got = GetWardenSetupVersion(structure, total_size, length, output.data());
      if (got != 0) {
        const std::string text = Terminated(output);
        fuzz::Check(got == text.size(), "GetWardenSetupVersion's length is not the text's");
        if (!expected.setup_found) {
          expected.setup_found = true;
          expected.setup = text;
        }
      }
    }
    std::vector<std::uint8_t> words(kFwStatusCopySize);
    const std::uint32_t copied = FindWdxStatusEntry(structure, total_size, words.data());
    fuzz::Check(copied == 0 || copied == kFwStatusCopySize, "FindWdxStatusEntry copied a part");

    if (NextSmbiosStructure(nullptr, &type, &length, &total_size, &structure, 0) != 0) break;
  }
  return expected;
}

void CheckResult(int result, const char* what) {
  if (result != 0 && result != 3 && result != 7) fuzz::Fail(std::string(what) + " gave " + std::to_string(result));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t settings = data[0];
  // Exactly the input's bytes, so a read past the table meets a redzone.
  const std::vector<std::uint8_t> table(data + 1, data + size);

  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.smbios().table = table;
  if ((settings & kTableGrows) != 0) machine.smbios().size_query_short_by = 8;
  ResetOutputState();
  std::memset(&gSettings, 0, sizeof(gSettings));
  gSettings.Verbose = (settings & kVerbose) != 0 ? 1 : 0;
  SetVerboseOutput(gSettings.Verbose);

  const Expected expected = WalkDirectly(table);
  // The provider serves the table whole when it does not grow; the searches
  // then find what the walk found, and nothing when it does grow.
  const bool served = (settings & kTableGrows) == 0 && !table.empty();

  for (int key : kBiosKeys) {
    std::vector<char> output = Output();
    const int result = FindSmbiosInfo(output.data(), kSmbiosTypeBios, key);
    CheckResult(result, "FindSmbiosInfo");
    const std::string text = Terminated(output);
    if (served && expected.bios_found[key]) {
      fuzz::Check(result == 0 && text == expected.bios[key], "FindSmbiosInfo missed the BIOS string the walk found");
    }
    if (result == 0 && !text.empty()) fuzz::Check(served, "FindSmbiosInfo found a string in no table");
  }
  {
    std::vector<char> output = Output();
    const int result = FindSmbiosInfo(output.data(), kSmbiosTypeWardenSetup, 0);
    CheckResult(result, "FindSmbiosInfo");
    const std::string text = Terminated(output);
    if (served && expected.setup_found) {
      fuzz::Check(result == 0 && text == expected.setup, "FindSmbiosInfo missed the setup version the walk found");
    }
  }
  {
    std::vector<std::uint8_t> words(kFwStatusCopySize, 0xAA);
    CheckResult(ReadFwStatusFromSmbios(words.data()), "ReadFwStatusFromSmbios");
  }
  fuzz::Check(machine.allocations.live.empty(), "a search kept its table copy");

  machine.RunExitHandlers();
  return 0;
}
