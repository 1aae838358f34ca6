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

using KpaLibrarySection = PartSection<KpaLibrary, [](auto& m) -> auto& { return m.kpa(); }, ReadPart<KpaLibrary, kKpaFields>>;

}  // namespace

extern constinit const SectionKind kKpaSection = SectionOf<KpaLibrarySection>(
    "kpa", false,
    "the library present, no faults");

}  // namespace sim::description
