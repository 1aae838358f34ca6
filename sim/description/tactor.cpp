// The [tactor] section: the sensor-hub library stand-in.
#include "sim/description/description.h"

#include <limits>
#include <string>
#include <utility>

#include "os/tactor.h"

namespace sim::description {
namespace {

// The library's text buffers hold this much, terminator included.
constexpr std::size_t kTactorTextMax = os::kTactorTextSize - 1;

using TactorEntryField = Field<TactorEntryModel>;
constexpr TactorEntryField kTactorEntryFields[] = {
    {"status", [](Context& c, const toml::node& n, const std::string& k, TactorEntryModel& s) { return c.Dword(n, k, s.status); }},
    {"text", [](Context& c, const toml::node& n, const std::string& k, TactorEntryModel& s) { return c.String(n, k, s.text, kTactorTextMax); }},
};

using TactorCommandField = Field<TactorCommandModel>;
constexpr TactorCommandField kTactorCommandFields[] = {
    {"parse_status", [](Context& c, const toml::node& n, const std::string& k, TactorCommandModel& s) {
       return c.Number(n, k, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), s.parse_status);
     }},
    {"entries", [](Context& c, const toml::node& n, const std::string& k, TactorCommandModel& s) {
       const toml::array* entries = c.Array(n, k);
       if (entries == nullptr) return false;
       s.entries.clear();
       for (std::size_t i = 0; i < entries->size(); ++i) {
         if (!ReadFieldTable(c, (*entries)[i], Index(k, i), kTactorEntryFields, s.entries.emplace_back())) return false;
       }
       return true;
     }},
};

using TactorField = Field<TactorLibrary>;
constexpr TactorField kTactorFields[] = {
    {"present", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) { return c.Bool(n, k, s.present); }},
    {"help", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) { return c.String(n, k, s.help, kTactorTextMax); }},
    {"commands", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) {
       const toml::table* commands = c.Table(n, k);
       if (commands == nullptr) return false;
       for (const auto& [text, command] : *commands) {
         TactorCommandModel model;
         if (!ReadFieldTable(c, command, Join(k, text.str()), kTactorCommandFields, model)) return false;
         s.commands[std::string(text.str())] = std::move(model);
       }
       return true;
     }},
    {"features", [](Context& c, const toml::node& n, const std::string& k, TactorLibrary& s) {
       const toml::table* features = c.Table(n, k);
       if (features == nullptr) return false;
       for (const auto& [name, text] : *features) {
         if (!c.String(text, Join(k, name.str()), s.features[std::string(name.str())], kTactorTextMax)) return false;
       }
       return true;
     }},
};

using TactorLibrarySection = PartSection<TactorLibrary, [](auto& m) -> auto& { return m.tactor(); }, ReadPart<TactorLibrary, kTactorFields>>;

}  // namespace

extern constinit const SectionKind kTactorSection = SectionOf<TactorLibrarySection>(
    "tactor", false,
    "the library present, with its short help text and no commands or features (every command is refused)");

}  // namespace sim::description
