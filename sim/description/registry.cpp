// The [registry] section: keys by their full path, and their values.
#include "sim/description/description.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/registry.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

// Why a key path cannot be used, or empty when it can.
std::string_view KeyPathProblem(std::string_view path) {
  const std::size_t slash = path.find('\\');
  std::string root(path.substr(0, slash));
  std::transform(root.begin(), root.end(), root.begin(), [](unsigned char c) { return std::tolower(c); });
  if (slash == std::string_view::npos || (root != "hklm" && root != "hkey_local_machine")) {
    return "expected a key path beginning HKLM\\ or HKEY_LOCAL_MACHINE\\";
  }
  std::string_view rest = path.substr(slash + 1);
  while (true) {
    const std::size_t next = rest.find('\\');
    if (rest.substr(0, next).empty()) return "the key path has an empty part";
    if (next == std::string_view::npos) return {};
    rest.remove_prefix(next + 1);
  }
}

struct RegistryTarget {
  Registry& registry;
  std::string_view path;
  std::string_view name;
};

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

bool ReadDwordValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget& target) {
  std::uint32_t value = 0;
  if (!context.Dword(node, key, value)) return false;
  target.registry.SetDword(target.path, target.name, value);
  return true;
}

bool ReadStringValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget& target) {
  std::string value;
  if (!context.String(node, key, value)) return false;
  target.registry.SetString(target.path, target.name, value);
  return true;
}

// The explicitly typed forms of a registry value, e.g. { qword = 5 }.
using TypedField = Field<RegistryTarget>;
constexpr TypedField kTypedValues[] = {
    {"dword", ReadDwordValue},
    {"qword", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       std::uint64_t value = 0;
       if (!c.Number(n, k, 0, kInt64Max, value)) return false;
       std::vector<std::uint8_t> data(8);
       for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(value >> (8 * i));
       t.registry.SetBinary(t.path, t.name, os::REG_QWORD, std::move(data));
       return true;
     }},
    {"sz", ReadStringValue},
    {"expand_sz", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       std::string value;
       if (!c.String(n, k, value)) return false;
       std::vector<std::uint8_t> data = Bytes(value);
       data.push_back(0);
       t.registry.SetBinary(t.path, t.name, os::REG_EXPAND_SZ, std::move(data));
       return true;
     }},
    {"multi_sz", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       const toml::array* texts = c.Array(n, k);
       if (texts == nullptr) return false;
       std::vector<std::uint8_t> data;
       for (std::size_t i = 0; i < texts->size(); ++i) {
         const std::string key = Index(k, i);
         std::string text;
         if (!c.String((*texts)[i], key, text)) return false;
         // An empty text would end the list early.
         if (text.empty() || text.find('\0') != std::string::npos) {
           return c.Fail((*texts)[i].source(), key, "a multi_sz text must be neither empty nor hold a NUL");
         }
         data.insert(data.end(), text.begin(), text.end());
         data.push_back(0);
       }
       data.push_back(0);
       t.registry.SetBinary(t.path, t.name, os::REG_MULTI_SZ, std::move(data));
       return true;
     }},
    {"binary", [](Context& c, const toml::node& n, const std::string& k, RegistryTarget& t) {
       const toml::array* bytes = c.Array(n, k);
       if (bytes == nullptr) return false;
       std::vector<std::uint8_t> data(bytes->size());
       for (std::size_t i = 0; i < bytes->size(); ++i) {
         if (!c.Number((*bytes)[i], Index(k, i), 0, 0xFF, data[i])) return false;
       }
       t.registry.SetBinary(t.path, t.name, os::REG_BINARY, std::move(data));
       return true;
     }},
};

constexpr std::string_view kValueForms =
    "expected an integer, a string or one of { dword | qword | sz | expand_sz | multi_sz | binary = ... }";

bool ReadRegistryValue(Context& context, const toml::node& node, const std::string& key, RegistryTarget target) {
  if (node.is_integer()) return ReadDwordValue(context, node, key, target);
  if (node.is_string()) return ReadStringValue(context, node, key, target);
  const toml::table* typed = node.as_table();
  if (typed == nullptr || typed->size() != 1) return context.Fail(node.source(), key, kValueForms);
  return ReadFields(context, *typed, key, kTypedValues, target);
}

bool ReadRegistry(Context& context, const toml::node& node, const std::string& path, Registry& registry) {
  const toml::table* keys = context.Table(node, path);
  if (keys == nullptr) return false;
  for (const auto& [key_path, key_node] : *keys) {
    const std::string key_name = Join(path, key_path.str());
    const std::string_view problem = KeyPathProblem(key_path.str());
    if (!problem.empty()) return context.Fail(Where(key_path, key_node), key_name, problem);
    const toml::table* values = context.Table(key_node, key_name);
    if (values == nullptr) return false;
    if (!context.Spend(1 + values->size(), kMaxRegistryEntries, Where(key_path, key_node),
                       key_name, "registry keys and values")) {
      return false;
    }
    registry.Key(key_path.str());
    for (const auto& [value_name, value_node] : *values) {
      const RegistryTarget target{registry, key_path.str(), value_name.str()};
      if (!ReadRegistryValue(context, value_node, Join(key_name, value_name.str()), target)) return false;
    }
  }
  return true;
}

using RegistrySection = PartSection<Registry, [](auto& m) -> auto& { return m.registry(); }, ReadRegistry>;

}  // namespace

extern constinit const SectionKind kRegistrySection = SectionOf<RegistrySection>("registry", false, "no keys at all");

}  // namespace sim::description
