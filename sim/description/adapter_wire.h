// The `wire` key of an adapter kind whose port has a cable, read alike by
// every kind that has one: the far end's name ("none", "echo", "plug"), or
// a table { peer, crc_errors, vlan } with what an echo changes on its way
// back.
#pragma once

#include <string>

#include "sim/description/description.h"
#include "sim/devices/blocks/wire/wire.h"

namespace sim::description {

bool ReadAdapterWire(Context& context, const toml::node& node, const std::string& key, WirePeer& peer);

}  // namespace sim::description
