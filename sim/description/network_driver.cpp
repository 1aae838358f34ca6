// The [[network_driver]] section: the operating system's network drivers,
// one per PCI function they run, with their names and faults.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/description/description.h"
#include "sim/devices/network_driver/network_driver.h"
#include "sim/core/limits.h"

namespace sim::description {
namespace {

constexpr std::size_t kMaxNameText = 1024;

// An entry's keys after its function's: the driver starts with the defaults
// of its place among the machine's drivers.
using D = NetworkDriver;
using DriverField = Field<D>;

bool Text(Context& c, const toml::node& n, const std::string& k, std::string& out) {
  return c.String(n, k, out, kMaxNameText);
}

bool Oids(Context& c, const toml::node& n, const std::string& k, std::set<std::uint32_t>& out) {
  const toml::array* list = c.Array(n, k);
  if (list == nullptr) return false;
  if (list->size() > kMaxNetworkDriverOids) {
    return c.Fail(n.source(), k, "more than " + std::to_string(kMaxNetworkDriverOids) + " OIDs");
  }
  out.clear();
  for (std::size_t i = 0; i < list->size(); ++i) {
    std::uint32_t oid = 0;
    if (!c.Dword((*list)[i], Index(k, i), oid)) return false;
    out.insert(oid);
  }
  return true;
}

// The function's own keys, read before the others.
bool Placed(Context&, const toml::node&, const std::string&, D&) { return true; }

constexpr DriverField kDriverFields[] = {
    {"bus", Placed},
    {"device", Placed},
    {"function", Placed},
    {"net_cfg_instance_id", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Text(c, n, k, s.net_cfg_instance_id); }},
    {"description", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Text(c, n, k, s.description); }},
    {"connection_name", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Text(c, n, k, s.connection_name); }},
    {"class_index", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Number(n, k, 0, 9999, s.class_index); }},
    {"control_device", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Text(c, n, k, s.control_device); }},
    {"running", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.running); }},
    {"link_up", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.link_up); }},
    {"wmi", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.wmi); }},
    {"listed", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.listed); }},
    {"open_fails", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.open_fails); }},
    {"opens_by_id", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.opens_by_id); }},
    {"query_serves_private", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.query_serves_private); }},
    {"query_refused", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Oids(c, n, k, s.query_refused); }},
    {"control_device_missing", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.control_device_missing); }},
    {"control_refused", [](Context& c, const toml::node& n, const std::string& k, D& s) { return Oids(c, n, k, s.control_refused); }},
    {"class_key_missing", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.class_key_missing); }},
    {"symbolic_link_missing", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.symbolic_link_missing); }},
    {"connection_missing", [](Context& c, const toml::node& n, const std::string& k, D& s) { return c.Bool(n, k, s.connection_missing); }},
};

// The PCI function an entry names: bus, device and function, all required.
bool ReadFunction(Context& context, const toml::table& table, const std::string& key, std::uint32_t& function) {
  std::uint32_t bus = 0, device = 0, number = 0;
  const toml::node* nodes[] = {table.get("bus"), table.get("device"), table.get("function")};
  if (nodes[0] == nullptr || nodes[1] == nullptr || nodes[2] == nullptr) {
    return context.Fail(table.source(), key, "needs bus, device and function");
  }
  if (!context.Number(*nodes[0], Join(key, "bus"), 0, 255, bus) ||
      !context.Number(*nodes[1], Join(key, "device"), 0, 31, device) ||
      !context.Number(*nodes[2], Join(key, "function"), 0, 7, number)) {
    return false;
  }
  function = Pci::Key(bus, device, number);
  return true;
}

bool ReadNetworkDrivers(Context& context, const toml::node& node, const std::string& key, NetworkDrivers& drivers) {
  const toml::array* list = context.Array(node, key);
  if (list == nullptr) return false;
  std::set<std::uint32_t> described;  // this description's functions
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string entry_key = Index(key, i);
    const toml::table* table = context.Table((*list)[i], entry_key);
    std::uint32_t function = 0;
    if (table == nullptr || !ReadFunction(context, *table, entry_key, function)) return false;
    if (!described.insert(function).second) {
      return context.Fail(table->source(), entry_key, "its function has a network driver already in this description");
    }
    // A function the machine has a driver for already is described anew, in its place.
    NetworkDriver* driver = drivers.Find(function);
    if (driver != nullptr) {
      const auto place = static_cast<std::size_t>(driver - drivers.drivers.data());
      *driver = NetworkDrivers::Defaults(function, place);
    } else if (drivers.drivers.size() >= kMaxNetworkDrivers) {
      return context.Fail(table->source(), entry_key,
                          "more than " + std::to_string(kMaxNetworkDrivers) + " network drivers");
    } else {
      driver = &drivers.Add(function);
    }
    if (!ReadFields(context, *table, entry_key, kDriverFields, *driver)) return false;
  }
  return true;
}

using NetworkDriverSection =
    PartSection<NetworkDrivers, [](auto& m) -> auto& { return m.network_drivers(); }, ReadNetworkDrivers>;

}  // namespace

extern constinit const SectionKind kNetworkDriverSection =
    SectionOf<NetworkDriverSection>("network_driver", true, "no network drivers (no LAN-class devices but those of `[[services]]`; \"root\\wmi\" holds no classes)");

}  // namespace sim::description
