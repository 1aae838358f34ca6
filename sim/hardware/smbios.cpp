// The machine's SMBIOS table: read from a dump file or laid out from structures.
#include "sim/hardware/smbios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "sim/core/input_file.h"
#include "sim/core/limits.h"

namespace sim {
namespace {

constexpr std::uint8_t kEndOfTable = 127;
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kMaxDataSize = 255 - kHeaderSize;

std::uint32_t Read16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8);
}
std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return Read16(bytes, at) | (Read16(bytes, at + 2) << 16);
}
std::uint64_t Read64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return Read32(bytes, at) | (std::uint64_t{Read32(bytes, at + 4)} << 32);
}

bool StartsWith(const std::vector<std::uint8_t>& bytes, const char* anchor) {
  const std::size_t length = std::strlen(anchor);
  return bytes.size() >= length && std::memcmp(bytes.data(), anchor, length) == 0;
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Entry points are checksummed: their bytes sum to zero.
std::uint8_t Sum(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
  std::uint8_t sum = 0;
  for (std::size_t i = at; i < at + length; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
  return sum;
}

std::string ChecksumProblem(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length,
                            const char* what) {
  const std::uint8_t sum = Sum(bytes, at, length);
  if (sum == 0) return {};
  return std::string("the ") + what + " checksum is wrong (its " + std::to_string(length) + " bytes sum to " +
         Hex(sum) + ", not 0)";
}

// The structures up to the end-of-table structure, or up to the first that
// is cut short.
struct TableWalk {
  std::size_t structures = 0;
  std::size_t largest = 0;         // bytes of the largest structure, strings included
  std::optional<std::size_t> end;  // where the end-of-table structure ends, if the walk reaches one
};

TableWalk Walk(const std::vector<std::uint8_t>& table) {
  TableWalk walk;
  std::size_t at = 0;
  while (at + kHeaderSize <= table.size()) {
    const std::uint8_t type = table[at];
    const std::size_t length = table[at + 1];
    if (length < kHeaderSize) break;
    std::size_t end = at + length;
    while (end + 1 < table.size() && (table[end] != 0 || table[end + 1] != 0)) ++end;
    if (end + 1 >= table.size()) break;
    ++walk.structures;
    walk.largest = std::max(walk.largest, end + 2 - at);
    at = end + 2;
    if (type == kEndOfTable) {
      walk.end = at;
      break;
    }
  }
  return walk;
}

// What an entry point says.
struct EntryPoint {
  std::size_t size = 0;  // bytes of the entry point itself
  std::uint8_t major = 0, minor = 0, revision = 0;
  std::uint64_t address = 0;
  std::uint64_t length = 0;
  bool length_exact = true;  // false: the length is only the most the table may take
};

std::string ReadEntryPoint(const std::vector<std::uint8_t>& bytes, EntryPoint& entry) {
  const auto too_short = [&bytes](const char* kind, std::size_t needed) {
    return std::string("the ") + kind + " entry point needs " + std::to_string(needed) + " bytes, the file holds " +
           std::to_string(bytes.size());
  };
  if (StartsWith(bytes, "_SM3_")) {
    entry.size = 0x18;
    if (bytes.size() < entry.size) return too_short("_SM3_", entry.size);
    // Later versions may lengthen the entry point; its checksum covers it all.
    if (bytes[6] < entry.size) return "the _SM3_ entry point gives its length as " + std::to_string(bytes[6]);
    entry.size = bytes[6];
    if (bytes.size() < entry.size) return too_short("_SM3_", entry.size);
    if (std::string problem = ChecksumProblem(bytes, 0, entry.size, "_SM3_ entry point"); !problem.empty()) {
      return problem;
    }
    entry.major = bytes[7];
    entry.minor = bytes[8];
    entry.revision = bytes[9];
    entry.length = Read32(bytes, 0x0C);
    entry.address = Read64(bytes, 0x10);
    entry.length_exact = false;
  } else if (StartsWith(bytes, "_SM_")) {
    entry.size = 0x1F;
    if (bytes.size() < entry.size) return too_short("_SM_", entry.size);
    if (std::memcmp(&bytes[0x10], "_DMI_", 5) != 0) return "the _SM_ entry point has no _DMI_ anchor at offset 0x10";
    // Version 2.1 entry points give their length as 0x1E for 0x1F bytes.
    if (bytes[5] != 0x1E && bytes[5] != 0x1F) return "the _SM_ entry point gives its length as " + Hex(bytes[5]);
    if (std::string problem = ChecksumProblem(bytes, 0, bytes[5], "_SM_ entry point"); !problem.empty()) {
      return problem;
    }
    if (std::string problem = ChecksumProblem(bytes, 0x10, 0x0F, "intermediate _DMI_"); !problem.empty()) {
      return problem;
    }
    entry.major = bytes[6];
    entry.minor = bytes[7];
    entry.revision = bytes[0x1E];
    entry.length = Read16(bytes, 0x16);
    entry.address = Read32(bytes, 0x18);
  } else if (StartsWith(bytes, "_DMI_")) {
    entry.size = 0x0F;
    if (bytes.size() < entry.size) return too_short("_DMI_", entry.size);
    if (std::string problem = ChecksumProblem(bytes, 0, entry.size, "_DMI_ entry point"); !problem.empty()) {
      return problem;
    }
    entry.major = bytes[0x0E] >> 4;
    entry.minor = bytes[0x0E] & 0x0F;
    entry.length = Read16(bytes, 0x06);
    entry.address = Read32(bytes, 0x08);
  } else {
    return "no SMBIOS entry point (_SM_, _SM3_ or _DMI_) at offset 0";
  }
  if (entry.address < entry.size || entry.address >= bytes.size()) {
    return "the table address " + Hex(entry.address) + " is not in the file (" + std::to_string(bytes.size()) +
           " bytes) after the entry point";
  }
  const std::uint64_t available = bytes.size() - entry.address;
  if (entry.length_exact && entry.length > available) {
    return "the entry point gives a table of " + std::to_string(entry.length) + " bytes at " + Hex(entry.address) +
           ", the file holds " + std::to_string(available) + " there";
  }
  entry.length = std::min(entry.length, available);
  if (entry.length == 0) return "the entry point gives an empty table";
  return {};
}

}  // namespace

std::string Smbios::LoadDumpBytes(const std::vector<std::uint8_t>& bytes) {
  EntryPoint entry;
  if (std::string problem = ReadEntryPoint(bytes, entry); !problem.empty()) return problem;
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(entry.address);
  std::vector<std::uint8_t> structures(begin, begin + static_cast<std::ptrdiff_t>(entry.length));
  // A 64-bit entry point gives only an upper bound; the system hands out the
  // table up to its end.
  const TableWalk walk = Walk(structures);
  if (!entry.length_exact && walk.end) structures.resize(*walk.end);
  if (walk.structures > kMaxSmbiosStructures) {
    return "the table holds more than " + std::to_string(kMaxSmbiosStructures) + " structures";
  }
  table = std::move(structures);
  major = entry.major;
  minor = entry.minor;
  dmi_revision = entry.revision;
  return {};
}

std::string Smbios::LoadDump(const std::filesystem::path& file) {
  std::string text;
  std::string problem = ReadInputFile(file, kMaxSmbiosDumpBytes, text);
  if (problem.empty()) problem = LoadDumpBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  return problem.empty() ? problem : file.string() + ": " + problem;
}

std::vector<std::uint8_t> Smbios::EntryPoint32(std::uint32_t table_address) const {
  std::vector<std::uint8_t> entry(0x1F, 0);
  const auto put = [&entry](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) entry[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  const std::size_t length = std::min<std::size_t>(table.size(), 0xFFFF);
  const TableWalk walk = Walk(std::vector<std::uint8_t>(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(length)));
  std::copy_n("_SM_", 4, entry.begin());
  entry[5] = 0x1F;
  entry[6] = major;
  entry[7] = minor;
  put(0x08, walk.largest, 2);
  std::copy_n("_DMI_", 5, entry.begin() + 0x10);
  put(0x16, length, 2);
  put(0x18, table_address, 4);
  put(0x1C, std::min<std::size_t>(walk.structures, 0xFFFF), 2);
  entry[0x1E] = static_cast<std::uint8_t>((std::min<std::uint8_t>(major, 15) << 4) | std::min<std::uint8_t>(minor, 15));
  entry[0x15] = static_cast<std::uint8_t>(0x100 - Sum(entry, 0x10, 0x0F));
  entry[0x04] = static_cast<std::uint8_t>(0x100 - Sum(entry, 0, 0x1F));
  return entry;
}

std::string SmbiosStructure::Problem() const {
  if (data.size() > kMaxDataSize) {
    return "a formatted area of " + std::to_string(data.size()) + " bytes is longer than " +
           std::to_string(kMaxDataSize);
  }
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // An empty string would end the string set early.
    if (strings[i].empty()) return "string " + std::to_string(i + 1) + " is empty";
    if (strings[i].find('\0') != std::string::npos) return "string " + std::to_string(i + 1) + " holds a NUL";
  }
  return {};
}

SmbiosBuilder& SmbiosBuilder::Add(SmbiosStructure structure) {
  structures_.push_back(std::move(structure));
  return *this;
}

SmbiosBuilder& SmbiosBuilder::Add(std::uint8_t type, std::uint16_t handle, std::vector<std::uint8_t> data,
                                  std::vector<std::string> strings) {
  return Add(SmbiosStructure{type, handle, std::move(data), std::move(strings)});
}

std::vector<std::uint8_t> SmbiosBuilder::Build() const {
  std::vector<std::uint8_t> table;
  bool ended = false;
  for (const SmbiosStructure& structure : structures_) {
    table.push_back(structure.type);
    table.push_back(static_cast<std::uint8_t>(kHeaderSize + structure.data.size()));
    table.push_back(static_cast<std::uint8_t>(structure.handle));
    table.push_back(static_cast<std::uint8_t>(structure.handle >> 8));
    table.insert(table.end(), structure.data.begin(), structure.data.end());
    for (const std::string& text : structure.strings) {
      table.insert(table.end(), text.begin(), text.end());
      table.push_back(0);
    }
    if (structure.strings.empty()) table.push_back(0);
    table.push_back(0);
    ended = ended || structure.type == kEndOfTable;
  }
  if (!ended) table.insert(table.end(), {kEndOfTable, kHeaderSize, 0xFF, 0xFE, 0, 0});
  return table;
}

}  // namespace sim
