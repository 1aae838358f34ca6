// Fault keys several adapter kinds share, read alike by each that has them:
// `link_changes`, the port's link going down or coming back at set moments
// of virtual time; `counters`, statistics counters' values when the machine
// starts; `stuck_bits`, register bits that keep their value whatever
// software or the device does. A kind puts the fields below in its table
// and checks what only its model knows (which offsets are counters or
// registers) once the entry is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/description/description.h"
#include "sim/devices/blocks/link_changes.h"

namespace sim::description {

inline constexpr std::size_t kMostLinkChanges = 64;
inline constexpr std::size_t kMostCounterStarts = 256;
inline constexpr std::size_t kMostStuckRegisters = 256;

// `link_changes`: an array of {at_us, up}, in order of time.
bool ReadLinkChanges(Context& context, const toml::node& node, const std::string& key,
                     std::vector<LinkChange>& changes);

// `counters`: an array of {register, value}, each counter once.
struct CounterStart {
  std::uint32_t offset = 0;
  std::uint64_t value = 0;
  toml::source_region where;
};
bool ReadCounterStarts(Context& context, const toml::node& node, const std::string& key,
                       std::vector<CounterStart>& starts);
// Whether each start names a counter and fits in it: `bits(offset)` is the
// counter's width, 0 for an offset of no counter. `key` is the entry's.
bool CheckCounterStarts(Context& context, const std::string& key, std::span<const CounterStart> starts,
                        const std::function<unsigned(std::uint32_t)>& bits);

// `stuck_bits`: an array of {register, mask, value}, each register once;
// `value` (optional) holds no bit outside `mask`.
struct StuckBits {
  std::uint32_t offset = 0;
  std::uint32_t mask = 0;
  std::optional<std::uint32_t> value;  // none: what the bits hold when the machine starts
  toml::source_region where;
};
bool ReadStuckBits(Context& context, const toml::node& node, const std::string& key, std::vector<StuckBits>& stuck);
// Whether each names a dword register the model has (`holds(offset)`).
bool CheckStuckBits(Context& context, const std::string& key, std::span<const StuckBits> stuck,
                    const std::function<bool(std::uint32_t)>& holds);

template <class Draft, std::vector<LinkChange> Draft::*kChanges>
inline constexpr Field<Draft> kLinkChangesField = {
    "link_changes",
    [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return ReadLinkChanges(c, n, k, s.*kChanges); }};
template <class Draft, std::vector<CounterStart> Draft::*kStarts>
inline constexpr Field<Draft> kCountersField = {
    "counters",
    [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return ReadCounterStarts(c, n, k, s.*kStarts); }};
template <class Draft, std::vector<StuckBits> Draft::*kStuck>
inline constexpr Field<Draft> kStuckBitsField = {
    "stuck_bits",
    [](Context& c, const toml::node& n, const std::string& k, Draft& s) { return ReadStuckBits(c, n, k, s.*kStuck); }};

}  // namespace sim::description
