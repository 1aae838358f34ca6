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

// The names of a key's direct subkeys, as first written, in the order
// enumeration gives them.
std::vector<std::string> ChildNames(const sim::Registry& registry, const std::string& path) {
  const std::string prefix = path + "\\";
  std::vector<std::string> names;
  for (auto it = registry.keys.lower_bound(prefix); it != registry.keys.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
    const std::string& written = it->second.path;
    names.push_back(written.substr(written.rfind('\\') + 1));
  }
  return names;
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
  const std::vector<std::string> children = ChildNames(sim::Current().registry(), path);
  if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& child = children[index];
  if (*name_size <= child.size()) {
    *name_size = static_cast<DWORD>(child.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, child.c_str(), child.size() + 1);
  *name_size = static_cast<DWORD>(child.size());
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, char* class_name, DWORD* class_size, DWORD*, DWORD* sub_keys,
                      DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values, DWORD* max_value_name_length,
                      DWORD* max_value_length, DWORD* security_descriptor_size, void*) {
  const std::string path = RootName(key);
  if (path.empty()) return ERROR_INVALID_HANDLE;
  auto& registry = sim::Current().registry();
  const auto found = registry.keys.find(path);
  if (found == registry.keys.end()) return ERROR_FILE_NOT_FOUND;
  const auto put = [](DWORD* out, std::size_t value) {
    if (out != nullptr) *out = static_cast<DWORD>(value);
  };
  if (class_name != nullptr && class_size != nullptr && *class_size > 0) class_name[0] = '\0';
  put(class_size, 0);
  put(max_class_length, 0);
  put(security_descriptor_size, 0);
  const std::vector<std::string> children = ChildNames(registry, path);
  put(sub_keys, children.size());
  std::size_t longest = 0;
  for (const std::string& child : children) longest = std::max(longest, child.size());
  put(max_sub_key_length, longest);
  const auto& stored = found->second.values;
  put(values, stored.size());
  std::size_t longest_name = 0;
  std::size_t largest = 0;
  for (const auto& [lower, value] : stored) {
    longest_name = std::max(longest_name, lower.size());
    largest = std::max(largest, value.data.size());
  }
  put(max_value_name_length, longest_name);
  put(max_value_length, largest);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  delete key;
  --sim::Current().registry().open_keys;
  return ERROR_SUCCESS;
}

}  // namespace os
