// The [kpa] section: the physical-access library and its driver.
#include "sim/description/description.h"

#include <string>

namespace sim::description {
namespace {

using KpaField = Field<KpaLibrary>;
constexpr KpaField kKpaFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.present); }},
    {"init_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.init_fails); }},
    {"pci_refuses", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.pci_refuses); }},
    {"map_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.map_fails); }},
    {"unmap_fails", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.unmap_fails); }},
    {"map_gives_no_address", [](Context& c, const toml::node& n, const std::string& k, KpaLibrary& s) { return c.Bool(n, k, s.map_gives_no_address); }},
};

}  // namespace

bool ReadKpaSection(Context& context, const toml::node& node, const std::string& key, Draft& draft) {
  return ReadFieldTable(context, node, key, kKpaFields, draft.kpa);
}

}  // namespace sim::description
