// Writes the binary seeds of the SMBIOS targets: structure tables laid out
// with the machine's builder, and table dumps around them.
//
//   fuzz_make_seeds <fuzz/corpus>
//
// The seeds are kept in the repository; run this only to change them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/smbios.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kVerbose = 0x01;
constexpr std::uint8_t kTableGrows = 0x02;

Bytes Hex(const char* text) {
  Bytes bytes;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<unsigned>(digit);
    if (++digits == 2) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return bytes;
}

const Bytes kBiosData = Hex("01 02 00 F0 03 FF 80 98 CB 7F 00 00 00 00 03 0D 05 1B FF FF 20 00");

// The engine setup structure: version parts at offset 8, the signature at 56
// (both counted from the structure's start).
Bytes SetupData(const char* signature) {
  Bytes data(56, 0);
  const Bytes parts = Hex("10 00 01 00 1E 00 03 09");
  std::copy(parts.begin(), parts.end(), data.begin() + 4);
  data.insert(data.end(), signature, signature + 4);
  data.resize(data.size() + 4, 0);
  return data;
}

// An OEM status structure: version 1, the entries (name string, 24 bytes).
Bytes WdxData(int entries, std::uint8_t fill) {
  Bytes data = {1, static_cast<std::uint8_t>(entries)};
  for (int e = 0; e < entries; ++e) {
    data.push_back(static_cast<std::uint8_t>(e + 1));
    for (int i = 0; i < 24; ++i) data.push_back(static_cast<std::uint8_t>(fill + e * 24 + i));
  }
  return data;
}

Bytes Desktop() {
  return sim::SmbiosBuilder()
      .Add(0, 0x0000, kBiosData, {"Arvane", "ARV.0123.2026.1104", "11/04/2026"})
      .Add(131, 0x0030, SetupData("Kesa"))
      .Add(14, 0x0031, {0x01, 0xDD, 0xDD, 0x00}, {"$WDX"})
      .Add(0xDD, 0x00DD, WdxData(1, 0x40), {"WDX1"})
      .Build();
}

Bytes WithSettings(std::uint8_t settings, const Bytes& table) {
  Bytes seed = {settings};
  seed.insert(seed.end(), table.begin(), table.end());
  return seed;
}

std::uint8_t Checksum(const Bytes& bytes, std::size_t from, std::size_t count) {
  std::uint8_t sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return static_cast<std::uint8_t>(0x100 - sum);
}

void Put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

// A dump as the dumper writes it: the entry point, then the table at 0x20.
Bytes Sm2Dump(const Bytes& table, std::uint32_t address = 0x20) {
  Bytes dump(0x20, 0);
  std::copy_n("_SM_", 4, dump.begin());
  dump[5] = 0x1F;
  dump[6] = 2;
  dump[7] = 8;
  Put16(dump, 8, 0x100);
  std::copy_n("_DMI_", 5, dump.begin() + 0x10);
  Put16(dump, 0x16, static_cast<std::uint32_t>(table.size()));
  Put32(dump, 0x18, address);
  Put16(dump, 0x1C, 5);
  dump[0x1E] = 0x28;
  dump[0x15] = Checksum(dump, 0x10, 0x0F);
  dump[4] = Checksum(dump, 0, 0x1F);
  dump.insert(dump.end(), table.begin(), table.end());
  return dump;
}

Bytes Sm3Dump(const Bytes& table, std::uint32_t bound) {
  Bytes dump(0x20, 0);
  std::copy_n("_SM3_", 5, dump.begin());
  dump[6] = 0x18;
  dump[7] = 3;
  dump[8] = 2;
  dump[0xA] = 1;
  Put32(dump, 0x0C, bound);
  Put32(dump, 0x10, 0x20);
  dump[5] = Checksum(dump, 0, 0x18);
  dump.insert(dump.end(), table.begin(), table.end());
  return dump;
}

Bytes LegacyDump(const Bytes& table) {
  Bytes dump(0x20, 0);
  std::copy_n("_DMI_", 5, dump.begin());
  Put16(dump, 6, static_cast<std::uint32_t>(table.size()));
  Put32(dump, 8, 0x20);
  Put16(dump, 0xC, 5);
  dump[0xE] = 0x21;
  dump[5] = Checksum(dump, 0, 0x0F);
  dump.insert(dump.end(), table.begin(), table.end());
  return dump;
}

bool Write(const std::filesystem::path& file, const Bytes& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path corpus = argv[1];
  const Bytes desktop = Desktop();
  Bytes unterminated(desktop.begin(), desktop.begin() + 40);
  Bytes no_end(desktop.begin(), desktop.end() - 6);
  // A 64-bit entry point bounds the table only; what follows its end is not part of it.
  Bytes trailing = desktop;
  trailing.insert(trailing.end(), {0xDE, 0xAD, 0x00, 0x00});

  const Bytes three_entries = sim::SmbiosBuilder()
                                  .Add(14, 0x10, {0x01, 0xFF, 0x00, 0x00}, {"$WDX"})  // names no OEM type
                                  .Add(14, 0x11, {0x01, 0xC0, 0xC0, 0x00}, {"$wdx"})
                                  .Add(0xC0, 0xC0, WdxData(3, 0x10), {"WDX0", "WDX2", "wdx1"})
                                  .Build();
  const Bytes short_bios = sim::SmbiosBuilder()
                               .Add(0, 0, Bytes(kBiosData.begin(), kBiosData.begin() + 12), {"Arvane", "ARV.1"})
                               .Add(131, 1, SetupData("kesa"))
                               .Build();
  const Bytes end_only = sim::SmbiosBuilder().Build();

  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"smbios_walk/desktop", WithSettings(0, desktop)},
      {"smbios_walk/desktop_verbose", WithSettings(kVerbose, desktop)},
      {"smbios_walk/table_grows", WithSettings(kTableGrows | kVerbose, desktop)},
      {"smbios_walk/end_only", WithSettings(kVerbose, end_only)},
      {"smbios_walk/three_entries", WithSettings(kVerbose, three_entries)},
      {"smbios_walk/short_bios_lower_case_signature", WithSettings(0, short_bios)},
      {"smbios_walk/unterminated_strings", WithSettings(kVerbose, unterminated)},
      {"smbios_walk/no_end_of_table", WithSettings(kVerbose, no_end)},
      {"smbios_dump/sm_2_8.bin", Sm2Dump(desktop)},
      {"smbios_dump/sm3_3_2.bin", Sm3Dump(trailing, 0x1000)},
      {"smbios_dump/dmi_legacy.bin", LegacyDump(three_entries)},
      {"smbios_dump/sm_address_past_end.bin", Sm2Dump(end_only, 0x400)},
      {"smbios_dump/sm3_no_end_of_table.bin", Sm3Dump(no_end, 0x1000)},
  };
  for (const auto& seed : seeds) {
    if (!Write(corpus / seed.name, seed.bytes)) {
      std::fprintf(stderr, "%s: cannot be written\n", (corpus / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
