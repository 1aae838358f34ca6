// The registry: keys by path, their values by name.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "os/types.h"

namespace sim {

struct RegistryValue {
  os::DWORD type = 0;
  std::vector<std::uint8_t> data;
  std::string name;  // as written: enumeration gives it so
};
struct RegistryKeyData {
  std::string path;  // as first written, e.g. "HKLM\SOFTWARE\..."
  std::map<std::string, RegistryValue> values;  // by lower-case name
  std::map<std::string, RegistryValue>::const_iterator Find(std::string_view name) const;
};
struct Registry {
  std::map<std::string, RegistryKeyData> keys;  // by lower-case full path
  int open_keys = 0;

  RegistryKeyData& Key(std::string_view path);
  void SetDword(std::string_view path, std::string_view name, std::uint32_t value);
  void SetString(std::string_view path, std::string_view name, std::string_view value);
  void SetBinary(std::string_view path, std::string_view name, os::DWORD type, std::vector<std::uint8_t> data);
  static std::string Normalise(std::string_view path);
};

}  // namespace sim
