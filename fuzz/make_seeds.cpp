// Writes the binary seeds of the SMBIOS targets (structure tables laid out
// with the machine's builder, and table dumps around them) and of the
// firmware-table target (low memory laid out with the table images).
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

#include "sim/hardware/firmware_tables.h"
#include "sim/hardware/smbios.h"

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

// ---- firmware_tables: low memory from 0xE0000 after one settings byte ----

constexpr std::uint32_t kLow = 0xE0000;
constexpr std::uint8_t kDriverMode = 0x01;
constexpr std::uint8_t kSmallMappings = 0x02;

// Where the seeds put each table: all within their first 5 KB, so the RSDT
// and the SMBIOS structures live in the image too.
struct LowLayout {
  std::uint32_t rsdp = kLow, rsdt = kLow + 0x40, madt = kLow + 0x100, mcfg = kLow + 0x200, asf = kLow + 0x300,
                smbios_entry = kLow + 0x400, smbios_table = kLow + 0x500, pir = kLow + 0x800, ibft = kLow + 0x1000;
};

void Place(Bytes& image, std::uint32_t at, const Bytes& table) {
  const std::size_t offset = at - kLow;
  if (image.size() < offset + table.size()) image.resize(offset + table.size(), 0);
  std::copy(table.begin(), table.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Every table, valid: MCFG at 0xE0000000, ASF!, SMBIOS, a $PIR with two
// slots, an iBFT whose NIC 2 is 03:02.0.
Bytes LowMemory(const LowLayout& at = {}) {
  Bytes image;
  namespace table = sim::firmware_table;
  Place(image, at.rsdp, table::Rsdp(at.rsdt));
  Place(image, at.rsdt, table::Rsdt({at.madt, at.mcfg, at.asf}));
  Place(image, at.madt, table::Madt());
  Place(image, at.mcfg, table::Mcfg(0xE0000000));
  Place(image, at.asf, table::Asf());
  sim::Smbios smbios;
  smbios.table = Desktop();
  Place(image, at.smbios_entry, smbios.EntryPoint32(at.smbios_table));
  Place(image, at.smbios_table, smbios.table);
  Place(image, at.pir, table::IrqRouting(2));
  Place(image, at.ibft, table::Ibft("ARVANE", 0x0300, 0x0310));
  return image;
}

Bytes Patched(Bytes image, std::uint32_t at, std::uint32_t value, int width = 4) {
  if (width == 4) {
    Put32(image, at - kLow, value);
  } else {
    Put16(image, at - kLow, value);
  }
  return image;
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

  const LowLayout at;
  const Bytes low = LowMemory();
  LowLayout misaligned;
  misaligned.rsdp = kLow + 0x28;  // 8 bytes past a step
  Bytes bad_sums = low;
  for (const std::uint32_t table : {at.rsdp + 8, at.rsdt + 9, at.mcfg + 9}) bad_sums[table - kLow] ^= 0x5A;
  Bytes rsdt_signature = low;
  rsdt_signature[at.rsdt - kLow] = 'X';
  Bytes other_oem = low;
  std::copy_n("OTHERS", 6, other_oem.begin() + (at.ibft + 10 - kLow));
  // A $PIR of size 32 first; the valid one after it.
  Bytes pir_too_small = low;
  Bytes small_pir = sim::firmware_table::IrqRouting(2);
  Put16(small_pir, 6, 32);
  Place(pir_too_small, at.pir - 0x100, small_pir);
  // The whole window: a $PIR of 96 bytes 64 bytes before its end, an iBFT
  // in the last place one fits below 1 MiB.
  Bytes window = low;
  window.resize(0x20000, 0);
  Place(window, at.pir, Bytes(16, 0));
  Bytes past_end = sim::firmware_table::IrqRouting(4);
  past_end.resize(64);
  Place(window, 0xFFFC0, past_end);
  Place(window, at.ibft, Bytes(470, 0));
  Bytes last_ibft = sim::firmware_table::Ibft("ARVAN", 0x0310);
  last_ibft.resize(0x100000 - 0xFFE20, 0);
  Place(window, 0xFFE20, last_ibft);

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
      {"firmware_tables/usual", WithSettings(0, low)},
      {"firmware_tables/usual_driver_mode", WithSettings(kDriverMode, low)},
      {"firmware_tables/small_mappings", WithSettings(kSmallMappings, low)},
      {"firmware_tables/misaligned_rsdp", WithSettings(0, LowMemory(misaligned))},
      {"firmware_tables/wrong_checksums", WithSettings(0, bad_sums)},
      {"firmware_tables/rsdt_signature", WithSettings(0, rsdt_signature)},
      {"firmware_tables/rsdt_length_20", WithSettings(0, Patched(low, at.rsdt + 4, 20))},
      {"firmware_tables/rsdt_length_huge", WithSettings(kDriverMode, Patched(low, at.rsdt + 4, 0xFFFFFFFF))},
      {"firmware_tables/mcfg_short", WithSettings(0, Patched(low, at.mcfg + 4, 44))},
      {"firmware_tables/smbios_table_elsewhere",
       WithSettings(0, Patched(Patched(low, at.smbios_entry + 0x18, 0x7FFE0000), at.smbios_entry + 0x16, 0xFFFF, 2))},
      {"firmware_tables/pir_size_32_first", WithSettings(0, pir_too_small)},
      {"firmware_tables/pir_size_invalid", WithSettings(0, Patched(low, at.pir + 6, 40, 2))},
      {"firmware_tables/ibft_other_oem", WithSettings(0, other_oem)},
      {"firmware_tables/window_ends", WithSettings(kDriverMode, window)},
  };
  for (const auto& seed : seeds) {
    if (!Write(corpus / seed.name, seed.bytes)) {
      std::fprintf(stderr, "%s: cannot be written\n", (corpus / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
