// The [os] section: what the operating system says about itself.
#include "sim/description/description.h"

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "sim/core/limits.h"

namespace sim::description {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// `environment = { NAME = "value", ... }`: the process's variables. Names
// are compared without regard to case, as the system compares them.
bool ReadEnvironment(Context& c, const toml::node& node, const std::string& key, OsIdentity& s) {
  const toml::table* table = c.Table(node, key);
  if (table == nullptr) return false;
  std::set<std::string> named;
  std::map<std::string, std::string> earlier;  // by upper-case name: the variables an earlier description set
  for (const auto& entry : s.environment) earlier.emplace(Upper(entry.first), entry.first);
  for (const auto& [name, value] : *table) {
    const std::string path = Join(key, name.str());
    const toml::source_region& where = Where(name, value);
    if (!c.Spend(1, kMaxEnvironmentVariables, where, path, "environment variables")) return false;
    const std::string_view text = name.str();
    if (text.empty() || text.size() > kMaxEnvironmentText || text.find('=') != std::string_view::npos ||
        text.find('\0') != std::string_view::npos) {
      return c.Fail(where, path, "a variable's name is 1 to 32767 characters without '=' or NUL");
    }
    const std::string upper = Upper(text);
    if (!named.insert(upper).second) return c.Fail(where, path, "the variable is named twice (case does not count)");
    std::string content;
    if (!c.String(value, path, content, kMaxEnvironmentText)) return false;
    if (content.find('\0') != std::string::npos) return c.Fail(value.source(), path, "a value holds no NUL character");
    // It replaces a variable of the same name that an earlier description set.
    if (const auto found = earlier.find(upper); found != earlier.end()) s.environment.erase(found->second);
    s.environment.emplace(std::string(text), std::move(content));
  }
  return true;
}

using OsField = Field<OsIdentity>;
constexpr OsField kOsFields[] = {
    {"major", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.major); }},
    {"minor", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.minor); }},
    {"build", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.build); }},
    {"platform_id", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.platform_id); }},
    {"service_pack", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.String(n, k, s.service_pack); }},
    {"version_query_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.version_query_fails); }},
    {"architecture", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Number(n, k, 0, 0xFFFF, s.architecture); }},
    {"administrator", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.administrator); }},
    {"wow64_functions", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.wow64_functions); }},
    {"is_wow64_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.is_wow64_fails); }},
    {"redirection_disable_fails", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Bool(n, k, s.redirection_disable_fails); }},
    {"processor_signature", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Dword(n, k, s.processor_signature); }},
    {"environment", ReadEnvironment},
    {"affinity_mask", [](Context& c, const toml::node& n, const std::string& k, OsIdentity& s) { return c.Number(n, k, 1, kDwordMax, s.affinity_mask); }},
};

using OsIdentitySection = PartSection<OsIdentity, [](auto& m) -> auto& { return m.os_identity(); }, ReadPart<OsIdentity, kOsFields>>;

}  // namespace

extern constinit const SectionKind kOsSection = SectionOf<OsIdentitySection>(
    "os", false,
    "Windows 10.0 build 19045, platform 2, no service pack, x86 (architecture 0), an administrator, the WOW64 calls offered, no environment variables, one processor, no faults");

}  // namespace sim::description
