// The registry: keys by full path, values by name, both without regard to case;
// the keys the machine derives from its PCI functions under the described ones.
#include "sim/windows/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/registry.h"
#include "sim/core/poison.h"
#include "sim/machine.h"
#include "sim/windows/pci_windows.h"

namespace os {
struct RegistryKey {
  std::string path;  // normalised
};
}  // namespace os

namespace sim {
namespace {

// Closed keys kept for the next opens (a program opens and closes a dozen
// keys per adapter it looks at), each with its path's buffer; poisoned while
// kept, so a use of a closed key is still caught where the sanitizer runs.
constexpr std::size_t kMostSpareKeys = 64;

std::vector<os::RegistryKey*>& SpareKeys() {
  thread_local struct Spare {
    std::vector<os::RegistryKey*> keys;
    ~Spare() {
      for (os::RegistryKey* key : keys) {
        Unpoison(key, sizeof(*key));
        delete key;
      }
    }
  } spare;
  return spare.keys;
}

os::RegistryKey* NewKey(const std::string& path) {
  std::vector<os::RegistryKey*>& spare = SpareKeys();
  if (spare.empty()) return new os::RegistryKey{path};
  os::RegistryKey* key = spare.back();
  spare.pop_back();
  Unpoison(key, sizeof(*key));
  key->path.assign(path);
  return key;
}

void DeleteKey(os::RegistryKey* key) {
  std::vector<os::RegistryKey*>& spare = SpareKeys();
  if (spare.size() >= kMostSpareKeys) {
    delete key;
    return;
  }
  key->path.clear();  // a closed key names no path, whatever reads it
  spare.push_back(key);
  Poison(key, sizeof(*key));
}

void LowerInPlace(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string Lower(std::string_view text) {
  std::string out(text);
  LowerInPlace(out);
  return out;
}

void NormaliseInPlace(std::string& path) {
  LowerInPlace(path);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  while (!path.empty() && path.back() == '\\') path.pop_back();
  constexpr std::string_view kLong = "hkey_local_machine";
  if (path.starts_with(kLong)) path.replace(0, kLong.size(), "hklm");
}

// A device look-up makes a few hundred registry calls: the paths they open
// and the names they ask for are built in a buffer per thread each, whose
// room stays, rather than in new strings each time.
std::string& PathScratch() {
  thread_local std::string scratch;
  return scratch;
}

std::string& NameScratch() {
  thread_local std::string scratch;
  return scratch;
}

}  // namespace

std::string Registry::Normalise(std::string_view path) {
  std::string out(path);
  NormaliseInPlace(out);
  return out;
}

std::map<std::string, RegistryValue>::const_iterator RegistryKeyData::Find(std::string_view name) const {
  std::string& lowered = NameScratch();
  lowered.assign(name);
  LowerInPlace(lowered);
  return values.find(lowered);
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
  Key(path).values[Lower(name)] = RegistryValue{type, std::move(data), std::string(name)};
}

}  // namespace sim

namespace os {
namespace {

// The normalised path of a root or an opened key; null for a root we do not serve.
const std::string* RootName(HKEY key) {
  static const std::string kLocalMachine = "hklm";
  if (key == HKEY_LOCAL_MACHINE) return &kLocalMachine;
  const auto value = reinterpret_cast<std::uintptr_t>(key);
  const bool predefined = value >= 0x80000000u && value <= 0x8000000Fu;  // roots we do not serve
  if (key == nullptr || predefined || key->path.empty()) return nullptr;
  return &key->path;
}

// The key at a normalised path as a program sees it: the values the machine
// derives from its PCI functions, under the description's own (a value both
// name is the description's). Null when neither has the key; the key is
// read in place, valid until the next registry call, and held in `view`
// only where the two are merged.
struct KeyView {
  std::map<std::string, sim::RegistryKeyData> scratch;
  sim::RegistryKeyData merged;
};
const sim::RegistryKeyData* View(const std::string& path, KeyView& view) {
  auto& machine = sim::Current();
  const sim::RegistryKeyData* derived = sim::DerivedRegistryKey(machine, path, view.scratch);
  const auto& keys = machine.registry().keys;
  const auto described = keys.find(path);
  if (described == keys.end()) return derived;
  if (derived == nullptr) return &described->second;
  view.merged = *derived;
  for (const auto& [name, value] : described->second.values) view.merged.values[name] = value;
  return &view.merged;
}

// The names of a key's direct subkeys, as first written (the description's
// spelling before the machine's), in the order enumeration gives them.
std::vector<std::string> ChildNames(const std::string& path) {
  auto& machine = sim::Current();
  const std::string prefix = path + "\\";
  std::map<std::string, std::string> names;  // by lower-case name
  const auto collect = [&](const std::map<std::string, sim::RegistryKeyData>& keys) {
    for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.starts_with(prefix); ++it) {
      if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
      const std::string& written = it->second.path;
      names.emplace(it->first.substr(prefix.size()), written.substr(written.rfind('\\') + 1));
    }
  };
  collect(machine.registry().keys);
  collect(sim::DerivedRegistryKeys(machine, path));
  std::vector<std::string> ordered;
  for (auto& [lower, written] : names) ordered.push_back(std::move(written));
  return ordered;
}

// A value's type and data as the query calls give them: the size alone
// without a buffer, ERROR_MORE_DATA and the size needed when it does not fit.
LONG AnswerValue(const sim::RegistryValue& value, DWORD* type, BYTE* data, DWORD* data_size) {
  if (type != nullptr) *type = value.type;
  const auto size = static_cast<DWORD>(value.data.size());
  if (data == nullptr) {
    if (data_size != nullptr) *data_size = size;
    return ERROR_SUCCESS;
  }
  if (data_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (*data_size < size) {
    *data_size = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.data.data(), size);
  *data_size = size;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const std::string* base = RootName(key);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  std::string& path = sim::PathScratch();
  path.assign(*base);
  if (sub_key != nullptr && *sub_key != '\0') {
    path += '\\';
    path += sub_key;
  }
  sim::NormaliseInPlace(path);
  KeyView view;
  if (View(path, view) == nullptr) return ERROR_FILE_NOT_FOUND;
  *result = sim::NewKey(path);
  ++sim::Current().registry().open_keys;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data, DWORD* data_size) {
  const std::string* root = RootName(key);
  if (root == nullptr) return ERROR_INVALID_HANDLE;
  const std::string& path = *root;
  KeyView view;
  const sim::RegistryKeyData* found = View(path, view);
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  const auto value = found->Find(value_name != nullptr ? value_name : "");
  if (value == found->values.end()) return ERROR_FILE_NOT_FOUND;
  return AnswerValue(value->second, type, data, data_size);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char*, DWORD*, void*) {
  const std::string* root = RootName(key);
  if (root == nullptr) return ERROR_INVALID_HANDLE;
  const std::string& path = *root;
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  const std::vector<std::string> children = ChildNames(path);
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

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, DWORD* type, BYTE* data,
                   DWORD* data_size) {
  const std::string* root = RootName(key);
  if (root == nullptr) return ERROR_INVALID_HANDLE;
  const std::string& path = *root;
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  KeyView view;
  const sim::RegistryKeyData* found = View(path, view);
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  if (index >= found->values.size()) return ERROR_NO_MORE_ITEMS;
  const auto& [lower, value] = *std::next(found->values.begin(), index);
  const std::string& written = value.name.empty() ? lower : value.name;
  // A name that does not fit is not stored, and neither is the data.
  if (*name_size <= written.size()) return ERROR_MORE_DATA;
  std::memcpy(name, written.c_str(), written.size() + 1);
  *name_size = static_cast<DWORD>(written.size());
  return AnswerValue(value, type, data, data_size);
}

LONG RegQueryInfoKeyA(HKEY key, char* class_name, DWORD* class_size, DWORD*, DWORD* sub_keys,
                      DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values, DWORD* max_value_name_length,
                      DWORD* max_value_length, DWORD* security_descriptor_size, void*) {
  const std::string* root = RootName(key);
  if (root == nullptr) return ERROR_INVALID_HANDLE;
  const std::string& path = *root;
  KeyView view;
  const sim::RegistryKeyData* found = View(path, view);
  if (found == nullptr) return ERROR_FILE_NOT_FOUND;
  const auto put = [](DWORD* out, std::size_t value) {
    if (out != nullptr) *out = static_cast<DWORD>(value);
  };
  // The key's own figures before the children are looked up: that look-up
  // may replace the derived keys the view reads.
  put(values, found->values.size());
  std::size_t longest_name = 0;
  std::size_t largest = 0;
  for (const auto& [lower, value] : found->values) {
    longest_name = std::max(longest_name, lower.size());
    largest = std::max(largest, value.data.size());
  }
  if (class_name != nullptr && class_size != nullptr && *class_size > 0) class_name[0] = '\0';
  put(class_size, 0);
  put(max_class_length, 0);
  put(security_descriptor_size, 0);
  const std::vector<std::string> children = ChildNames(path);
  put(sub_keys, children.size());
  std::size_t longest = 0;
  for (const std::string& child : children) longest = std::max(longest, child.size());
  put(max_sub_key_length, longest);
  put(max_value_name_length, longest_name);
  put(max_value_length, largest);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  sim::DeleteKey(key);
  --sim::Current().registry().open_keys;
  return ERROR_SUCCESS;
}

}  // namespace os
