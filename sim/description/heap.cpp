// The [heap] section: the process heap's faults, so that a run can be made
// to fail at each of its allocations.
#include "sim/description/description.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/core/limits.h"

namespace sim::description {
namespace {

using HeapField = Field<Allocations>;
constexpr HeapField kHeapFields[] = {
    {"fails", [](Context& c, const toml::node& n, const std::string& k, Allocations& s) { return c.Bool(n, k, s.fail_all); }},
    {"fail_above", [](Context& c, const toml::node& n, const std::string& k, Allocations& s) {
       std::uint32_t bytes = 0;
       if (!c.Dword(n, k, bytes)) return false;
       s.fail_above = bytes;
       return true;
     }},
    {"fail_nth", [](Context& c, const toml::node& n, const std::string& k, Allocations& s) { return c.Number(n, k, 0, kMaxHeapFailNth, s.fail_nth); }},
};

using AllocationsSection = PartSection<Allocations, [](auto& m) -> auto& { return m.allocations; }, ReadPart<Allocations, kHeapFields>>;

}  // namespace

extern constinit const SectionKind kHeapSection = SectionOf<AllocationsSection>(
    "heap", false,
    "every allocation succeeds");

}  // namespace sim::description
