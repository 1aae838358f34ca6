// The [console] section: the console that tests capture, and off a terminal the real streams.
#include "sim/description/description.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "sim/core/limits.h"

namespace sim::description {
namespace {

constexpr std::int64_t kInt16Max = std::numeric_limits<std::int16_t>::max();

using ConsoleField = Field<Console>;
constexpr ConsoleField kConsoleFields[] = {
    {"is_console", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.is_character_device); }},
    {"rows", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       std::int16_t rows = 0;
       if (!c.Number(n, k, 1, kInt16Max, rows)) return false;
       s.window_top = 0;
       s.window_bottom = static_cast<std::int16_t>(rows - 1);
       // A console window never reaches past its buffer.
       s.buffer_height = std::max(s.buffer_height, rows);
       return true;
     }},
    {"columns", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Number(n, k, 1, kInt16Max, s.buffer_width); }},
    {"screen_info_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.screen_info_fails); }},
    {"write_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.write_fails); }},
    {"ctrl_handler_fails", [](Context& c, const toml::node& n, const std::string& k, Console& s) { return c.Bool(n, k, s.ctrl_handler_fails); }},
    {"keys", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       std::string keys;
       if (!c.String(n, k, keys, kMaxConsoleKeys)) return false;
       s.keys.clear();
       for (char key : keys) s.keys.push_back(static_cast<unsigned char>(key));
       return true;
     }},
    {"input", [](Context& c, const toml::node& n, const std::string& k, Console& s) {
       s.input_pos = 0;
       return c.String(n, k, s.input);
     }},
};

using ConsoleSection = PartSection<Console, [](auto& m) -> auto& { return m.console; }, ReadPart<Console, kConsoleFields>>;

}  // namespace

extern constinit const SectionKind kConsoleSection = SectionOf<ConsoleSection>(
    "console", false,
    "a console (`is_console` true), 80 columns, 25 visible rows in a 300-row buffer, no scripted keys or input, no faults");

}  // namespace sim::description
