// The [os] section: what the operating system says about itself.
#include "sim/description.h"

#include <string>

namespace sim::description {
namespace {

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
};

}  // namespace

bool ReadOsSection(Context& context, const toml::node& node, const std::string& key, Draft& draft) {
  return ReadFieldTable(context, node, key, kOsFields, draft.os);
}

}  // namespace sim::description
