// The sensor-hub library the machine stands in for: its answers by command,
// its features, and what the program asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct TactorEntryModel {
  std::uint32_t status = 0;
  std::string text;
};
struct TactorCommandModel {
  int parse_status = 0;  // nonzero: the library refuses the command line
  std::vector<TactorEntryModel> entries;
  std::optional<std::int32_t> reported_count;  // a count other than the entries' (zero or less)
};
struct TactorLibrary {
  bool present = true;
  std::string help = "Tactor sensor hub options:\n  -TACTOR  Display Tactor information";
  std::map<std::string, TactorCommandModel> commands;  // by command text, e.g. "-EXP"
  std::map<std::string, std::string> features;         // by feature name
  // Observations.
  int parses = 0, executions = 0, releases = 0;
  int live_results = 0;  // result arrays handed out and not yet released
  std::vector<std::string> parsed_commands;
};

}  // namespace sim
