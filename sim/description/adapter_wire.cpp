#include "sim/description/adapter_wire.h"

#include <cstdint>
#include <optional>

namespace sim::description {
namespace {

struct WireDraft {
  std::string peer;
  std::optional<bool> crc_errors;
  std::optional<std::uint16_t> vlan;
  toml::source_region changes_where;
};

constexpr Field<WireDraft> kWireFields[] = {
    {"peer", [](Context& c, const toml::node& n, const std::string& k, WireDraft& s) { return Choice(c, n, k, {"none", "echo", "plug"}, s.peer); }},
    {"crc_errors", [](Context& c, const toml::node& n, const std::string& k, WireDraft& s) {
       s.changes_where = n.source();
       return c.Bool(n, k, s.crc_errors.emplace());
     }},
    {"vlan", [](Context& c, const toml::node& n, const std::string& k, WireDraft& s) {
       s.changes_where = n.source();
       return c.Number(n, k, 0, 0xFFFF, s.vlan.emplace());
     }},
};

}  // namespace

bool ReadAdapterWire(Context& c, const toml::node& n, const std::string& k, WirePeer& peer) {
  WireDraft wire;
  if (n.is_string()) {
    if (!Choice(c, n, k, {"none", "echo", "plug"}, wire.peer)) return false;
  } else {
    if (!ReadFieldTable(c, n, k, kWireFields, wire)) return false;
    if (wire.peer.empty()) return c.Fail(n.source(), k, "needs a peer");
    if ((wire.crc_errors || wire.vlan) && wire.peer != "echo") {
      return c.Fail(wire.changes_where, k, "only an echo peer changes the frames it sends back");
    }
  }
  peer = {.end = wire.peer == "echo" ? WireEnd::kEcho : wire.peer == "plug" ? WireEnd::kPlug : WireEnd::kNone,
          .crc_errors = wire.crc_errors.value_or(false),
          .vlan = wire.vlan};
  return true;
}

}  // namespace sim::description
