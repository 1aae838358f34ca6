#include "sim/description/adapter_faults.h"

#include <optional>
#include <set>

namespace sim::description {
namespace {

// An hour of virtual time is longer than any run that means to see a change.
constexpr std::int64_t kMostChangeUs = 3600000000;

struct ChangeDraft {
  std::optional<std::uint64_t> at_us;
  std::optional<bool> up;
};
constexpr Field<ChangeDraft> kChangeFields[] = {
    {"at_us", [](Context& c, const toml::node& n, const std::string& k,
                 ChangeDraft& s) { return c.Number(n, k, 0, kMostChangeUs, s.at_us.emplace()); }},
    {"up", [](Context& c, const toml::node& n, const std::string& k, ChangeDraft& s) { return c.Bool(n, k, s.up.emplace()); }},
};

struct RegisterDraft {
  std::optional<std::uint32_t> offset;
  std::optional<std::uint64_t> value;  // a counter's value or the stuck mask
  std::optional<std::uint32_t> stuck;  // the stuck bits' value
};

bool ReadOffset(Context& c, const toml::node& n, const std::string& k, RegisterDraft& s) {
  return c.Dword(n, k, s.offset.emplace());
}
constexpr Field<RegisterDraft> kCounterFields[] = {
    {"register", ReadOffset},
    {"value", [](Context& c, const toml::node& n, const std::string& k,
                 RegisterDraft& s) { return c.Number(n, k, 0, kInt64Max, s.value.emplace()); }},
};
constexpr Field<RegisterDraft> kStuckFields[] = {
    {"register", ReadOffset},
    {"mask", [](Context& c, const toml::node& n, const std::string& k,
                RegisterDraft& s) { return c.Number(n, k, 0, kDwordMax, s.value.emplace()); }},
    {"value", [](Context& c, const toml::node& n, const std::string& k,
                 RegisterDraft& s) { return c.Dword(n, k, s.stuck.emplace()); }},
};

// Each table of the array read with `fields`; `take` sees it with its path.
template <class Row, std::size_t N, class Take>
bool ReadRows(Context& c, const toml::node& n, const std::string& k, const Field<Row> (&fields)[N], std::size_t most,
              Take take) {
  const toml::array* list = c.Array(n, k);
  if (list == nullptr) return false;
  if (list->size() > most) return c.Fail(n.source(), k, "at most " + std::to_string(most) + " entries");
  for (std::size_t i = 0; i < list->size(); ++i) {
    Row row{};
    const std::string at = Index(k, i);
    if (!ReadFieldTable(c, (*list)[i], at, fields, row) || !take(row, (*list)[i].source(), at)) return false;
  }
  return true;
}

// Registers given by offset, each once, with the second field required.
template <std::size_t N>
bool ReadRegisterRows(Context& c, const toml::node& n, const std::string& k, const Field<RegisterDraft> (&fields)[N],
                      std::size_t most, std::vector<std::pair<RegisterDraft, toml::source_region>>& rows) {
  std::set<std::uint32_t> seen;
  rows.clear();
  const std::string second(fields[1].name);
  return ReadRows(c, n, k, fields, most,
                  [&](const RegisterDraft& row, const toml::source_region& where, const std::string& at) {
                    if (!row.offset || !row.value) {
                      return c.Fail(where, at, "needs a register and a " + second);
                    }
                    if (!seen.insert(*row.offset).second) return c.Fail(where, at, "names a register given already");
                    rows.emplace_back(row, where);
                    return true;
                  });
}

}  // namespace

bool ReadLinkChanges(Context& c, const toml::node& n, const std::string& k, std::vector<LinkChange>& changes) {
  changes.clear();
  return ReadRows(c, n, k, kChangeFields, kMostLinkChanges,
                  [&](const ChangeDraft& row, const toml::source_region& where, const std::string& at) {
                    if (!row.at_us || !row.up) return c.Fail(where, at, "needs at_us and up");
                    if (!changes.empty() && *row.at_us < changes.back().at_us) {
                      return c.Fail(where, Join(at, "at_us"), "comes before the change above it");
                    }
                    changes.push_back({.at_us = *row.at_us, .up = *row.up});
                    return true;
                  });
}

bool ReadCounterStarts(Context& c, const toml::node& n, const std::string& k, std::vector<CounterStart>& starts) {
  std::vector<std::pair<RegisterDraft, toml::source_region>> rows;
  if (!ReadRegisterRows(c, n, k, kCounterFields, kMostCounterStarts, rows)) return false;
  starts.clear();
  for (const auto& [row, where] : rows) starts.push_back({.offset = *row.offset, .value = *row.value, .where = where});
  return true;
}

bool CheckCounterStarts(Context& c, const std::string& k, std::span<const CounterStart> starts,
                        const std::function<unsigned(std::uint32_t)>& bits) {
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const CounterStart& start = starts[i];
    const std::string at = Index(Join(k, "counters"), i);
    const unsigned width = bits(start.offset);
    if (width == 0) return c.Fail(start.where, Join(at, "register"), "is no counter of this controller");
    if (width < 64 && (start.value >> width) != 0) {
      return c.Fail(start.where, Join(at, "value"), "does not fit the counter's " + std::to_string(width) + " bits");
    }
  }
  return true;
}

bool ReadStuckBits(Context& c, const toml::node& n, const std::string& k, std::vector<StuckBits>& stuck) {
  std::vector<std::pair<RegisterDraft, toml::source_region>> rows;
  if (!ReadRegisterRows(c, n, k, kStuckFields, kMostStuckRegisters, rows)) return false;
  stuck.clear();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [row, where] = rows[i];
    const auto mask = static_cast<std::uint32_t>(*row.value);
    if (row.stuck && (*row.stuck & ~mask) != 0) {
      return c.Fail(where, Join(Index(k, i), "value"), "sets bits outside the mask");
    }
    stuck.push_back({.offset = *row.offset, .mask = mask, .value = row.stuck, .where = where});
  }
  return true;
}

bool CheckStuckBits(Context& c, const std::string& k, std::span<const StuckBits> stuck,
                    const std::function<bool(std::uint32_t)>& holds) {
  for (std::size_t i = 0; i < stuck.size(); ++i) {
    if (stuck[i].offset % 4 != 0 || !holds(stuck[i].offset)) {
      return c.Fail(stuck[i].where, Join(Index(Join(k, "stuck_bits"), i), "register"),
                    "is no register of this controller");
    }
  }
  return true;
}

}  // namespace sim::description
