// The keys of an adapter kind's `firmware` table that say what firmware
// holds in a firmware-shared resource register (sim/devices/blocks/
// swfw_sync.h): `swfw_hold`, the resources (their software bits), and
// `swfw_ms`, how long firmware keeps them once taken (for ever when left
// out; only with `swfw_hold`). A kind whose `firmware` table has them keeps
// a SwFwSyncDraft in its table's draft and puts these two fields in its
// table, so every kind reads them alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/description/description.h"
#include "sim/devices/blocks/swfw_sync.h"

namespace sim::description {

struct SwFwSyncDraft {
  std::optional<std::uint16_t> hold;
  std::optional<std::uint64_t> ms;
  toml::source_region ms_where;
};

bool ReadSwFwHold(Context& context, const toml::node& node, const std::string& key, SwFwSyncDraft& draft);
bool ReadSwFwMs(Context& context, const toml::node& node, const std::string& key, SwFwSyncDraft& draft);

// The two fields of a draft whose SwFwSyncDraft is its member `kDraft`.
template <class Draft, SwFwSyncDraft Draft::*kDraft>
inline constexpr Field<Draft> kSwFwHoldField = {"swfw_hold", [](Context& c, const toml::node& n, const std::string& k,
                                                                Draft& s) { return ReadSwFwHold(c, n, k, s.*kDraft); }};
template <class Draft, SwFwSyncDraft Draft::*kDraft>
inline constexpr Field<Draft> kSwFwMsField = {"swfw_ms", [](Context& c, const toml::node& n, const std::string& k,
                                                            Draft& s) { return ReadSwFwMs(c, n, k, s.*kDraft); }};

// What firmware holds, once the whole table (at `key`) is read; false with
// the error set.
bool SwFwSyncFirmwareOf(Context& context, const std::string& key, const SwFwSyncDraft& draft,
                        SwFwSyncFirmware& firmware);

}  // namespace sim::description
