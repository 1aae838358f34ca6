// SMBIOS access: the BIOS version, the engine setup version and the copy of
// the firmware status words that the platform firmware leaves in the table.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint32_t kSmbiosInfoSize = 8192;    // the output of the string queries
constexpr std::uint32_t kFwStatusCopySize = 24;    // FWSTS1 to FWSTS6

constexpr std::uint8_t kSmbiosTypeBios = 0;
constexpr std::uint8_t kSmbiosTypeGroup = 14;
constexpr std::uint8_t kSmbiosTypeEndOfTable = 127;
constexpr std::uint8_t kSmbiosTypeWardenSetup = 131;

// Keys of GetBiosString.
constexpr int kBiosVendor = 0;
constexpr int kBiosVersion = 1;
constexpr int kBiosReleaseDate = 2;

// A fresh copy of the structure table (the provider's header dropped) and
// its size; empty, with the size 0, on failure. Sizes are 32-bit: a table
// may pass 64 KiB.
std::vector<std::uint8_t> LoadSmbiosTable(std::uint32_t* size);

// The structure at `table` (a new walk over `table_size` bytes), or with a
// null `table` the one after the last returned. 0 with its type, formatted
// length, total size (string set and both terminating zeros included) and
// address; -1 when an address is missing, no walk is under way, or the
// structure does not lie whole within the table.
[[nodiscard]] int NextSmbiosStructure(const std::uint8_t* table, std::uint8_t* type, std::uint8_t* length,
                                      std::uint32_t* total_size, const std::uint8_t** structure,
                                      std::uint32_t table_size);

// The index-th string (1-based) of a structure, or null for 0 or an index
// past its strings.
const char* GetSmbiosString(const std::uint8_t* structure, std::uint8_t index, std::uint32_t total_size);

// A type-0 string into an output of kSmbiosInfoSize bytes: its length with
// the terminator, or 0.
std::uint32_t GetBiosString(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t length, int key,
                            char* output);

// "%d.%d.%d.%04d" of a type-131 structure into an output of kSmbiosInfoSize
// bytes: the text's length, or 0 when it is not the engine setup structure.
std::uint32_t GetWardenSetupVersion(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t length,
                                    char* output);

// The first value that a structure of `type` (0 or 131) yields, into an
// output of kSmbiosInfoSize bytes: 0 (the output empty when none was found
// without -VERBOSE), 3 or 7.
[[nodiscard]] int FindSmbiosInfo(char* output, std::uint8_t type, int key);

// Copies the 24 bytes of the "WDX1" entry of an OEM status structure:
// kFwStatusCopySize when copied, else 0.
std::uint32_t FindWdxStatusEntry(const std::uint8_t* structure, std::uint32_t total_size, std::uint8_t* output);

// The firmware status copy, from the OEM type that the "$WDX" group names
// (type 0xFF when there is no such group), into an output of
// kFwStatusCopySize bytes: 0
// (the output zero when no copy was found without -VERBOSE), 3 or 7.
[[nodiscard]] int ReadFwStatusFromSmbios(std::uint8_t* output);
