// The SMBIOS structure table that the machine's firmware leaves, served
// through the 'RSMB' firmware-table provider; and the two ways to make one:
// from a table dump file or structure by structure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os/types.h"

namespace sim {

struct Smbios {
  std::uint8_t major = 3;
  std::uint8_t minor = 2;
  std::uint8_t dmi_revision = 0;
  // The structures, end-of-table included, as the provider returns them after
  // its 8-byte header. A blank machine's firmware describes nothing.
  std::vector<std::uint8_t> table = {127, 4, 0xFF, 0xFE, 0, 0};

  // Faults.
  bool kernel32_missing = false;          // the system library cannot be found
  bool function_missing = false;          // it has no GetSystemFirmwareTable
  os::DWORD read_error = 0;               // nonzero: every call returns 0 with this last error
  std::uint32_t size_query_short_by = 0;  // the size query answers this many bytes too few (the table grew)

  // Observations.
  int calls = 0;  // calls of GetSystemFirmwareTable

  // Reads a table dump: the entry point (_SM_, _SM3_ or _DMI_) at offset 0,
  // its checksums sound, and the table at the file offset the entry point
  // gives (0x20, the address field rewritten by the dumper). Sets the table
  // and version; "" on success, else the problem, naming the file. A failed
  // load changes nothing. Files and tables past the bounds of sim/core/limits.h
  // are refused.
  std::string LoadDump(const std::filesystem::path& file);
  // The same for bytes already read; the problem does not name a file.
  std::string LoadDumpBytes(const std::vector<std::uint8_t>& bytes);

  // The 31-byte 32-bit entry point ("_SM_") that firmware leaves in low
  // memory for this table when it lies at `table_address`: the version, the
  // largest structure, the table's length and the structure count, both
  // checksums sound. A table longer than the 16-bit length field is given as
  // its first 0xFFFF bytes.
  std::vector<std::uint8_t> EntryPoint32(std::uint32_t table_address) const;
};

struct SmbiosStructure {
  std::uint8_t type = 0;
  std::uint16_t handle = 0;
  std::vector<std::uint8_t> data;    // the formatted area after the 4-byte header
  std::vector<std::string> strings;  // string 1, 2, ...

  // "" when the structure can be laid out, else why not.
  std::string Problem() const;
};

// Lays out structures as a table. Build ends the table with an end-of-table
// structure (type 127) unless one was added.
class SmbiosBuilder {
 public:
  SmbiosBuilder& Add(SmbiosStructure structure);
  SmbiosBuilder& Add(std::uint8_t type, std::uint16_t handle, std::vector<std::uint8_t> data,
                     std::vector<std::string> strings = {});
  std::vector<std::uint8_t> Build() const;

 private:
  std::vector<SmbiosStructure> structures_;
};

}  // namespace sim
