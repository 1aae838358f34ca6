// The registry: keys by full path, values by name, both without regard to case.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "os/registry.h"
#include "sim/machine.h"

namespace os {
struct RegistryKey {
  std::string path;  // normalised
};
}  // namespace os

namespace sim {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string Registry::Normalise(std::string_view path) {
  std::string out = Lower(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  constexpr std::string_view kLong = "hkey_local_machine";
  if (out.starts_with(kLong)) out = "hklm" + out.substr(kLong.size());
  return out;
}

std::map<std::string, RegistryValue>::const_iterator RegistryKeyData::Find(std::string_view name) const {
  return values.find(Lower(name));
}

RegistryKeyData& Registry::Key(std::string_view path) {
  const std::string key = Normalise(path);
  auto& data = keys[key];
  if (data.path.empty()) data.path = std::string(path);
  // Parents exist whenever a child does.
  for (auto cut = key.rfind('\\'); cut != std::string::npos && cut > 0; cut = key.rfind('\\', cut - 1)) {
    auto& parent = keys[key.substr(0, cut)];
    if (parent.path.empty()) parent.path = std::string(path.substr(0, cut));
  }
  return data;
}

void Registry::SetDword(std::string_view path, std::string_view name, std::uint32_t value) {
  std::vector<std::uint8_t> data(4);
  std::memcpy(data.data(), &value, 4);
  SetBinary(path, name, os::REG_DWORD, std::move(data));
}

void Registry::SetString(std::string_view path, std::string_view name, std::string_view value) {
  std::vector<std::uint8_t> data(value.begin(), value.end());
  data.push_back(0);
  SetBinary(path, name, os::REG_SZ, std::move(data));
}

void Registry::SetBinary(std::string_view path, std::string_view name, os::DWORD type, std::vector<std::uint8_t> data) {
  Key(path).values[Lower(name)] = RegistryValue{type, std::move(data)};
}

}  // namespace sim

namespace os {
namespace {

std::string RootName(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE) return "hklm";
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  const bool predefined = value >= 0x80000000u && value <= 0x8000000Fu;  // roots we do not serve
  return key != nullptr && !predefined ? key->path : std::string();
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::string base = RootName(key);
  if (base.empty()) return ERROR_INVALID_HANDLE;
  auto& registry = sim::Current().registry();
  std::string path = base;
  if (sub_key != nullptr && *sub_key != '\0') path += "\\" + std::string(sub_key);
  path = sim::Registry::Normalise(path);
  if (registry.keys.find(path) == registry.keys.end()) return ERROR_FILE_NOT_FOUND;
  *result = new RegistryKey{path};
  ++registry.open_keys;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data, DWORD* data_size) {
  const std::string path = RootName(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  auto& registry = sim::Current().registry();
  const auto found = registry.keys.find(path);
  if (found == registry.keys.end()) return ERROR_FILE_NOT_FOUND;
  const auto value = found->second.Find(value_name != nullptr ? value_name : "");
  if (value == found->second.values.end()) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->second.type;
  const auto size = static_cast<DWORD>(value->second.data.size());
  if (data == nullptr) {
    if (data_size != nullptr) *data_size = size;
    return ERROR_SUCCESS;
  }
  if (data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (*data_size < size) {
    *data_size = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value->second.data.data(), size);
  *data_size = size;
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char*, DWORD*, void*) {
  const std::string path = RootName(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  auto& registry = sim::Current().registry();
  const std::string prefix = path + "\\";
  DWORD seen = 0;
  for (const auto& [full, data] : registry.keys) {
    if (!full.starts_with(prefix) || full.find('\\', prefix.size()) != std::string::npos) continue;
    if (seen++ != index) continue;
    const std::string child = data.path.substr(data.path.rfind('\\') + 1);
    if (*name_size <= child.size()) {
      *name_size = static_cast<DWORD>(child.size() + 1);
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, child.c_str(), child.size() + 1);
    *name_size = static_cast<DWORD>(child.size());
    return ERROR_SUCCESS;
  }
  return ERROR_NO_MORE_ITEMS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  delete key;
  --sim::Current().registry().open_keys;
  return ERROR_SUCCESS;
}

}  // namespace os
