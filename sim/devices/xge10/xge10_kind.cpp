// The early 10-gigabit controller as a kind of [[adapter]] (`model =
// "xge10"`): its EEPROM, its optics, its bus, its flash, its link and the
// far end of its cable.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_wire.h"
#include "sim/devices/xge10/xge10.h"

namespace sim::description {
namespace {

using S = Xge10Setup;

constexpr std::int64_t kMostUs = 10000000;

// ---- eeprom ------------------------------------------------------------------

constexpr std::uint32_t kEepromSizes[] = {64};

bool ReadEeprom(Context& c, const toml::node& n, const std::string& k, S& s) {
  return ReadMicrowireEeprom(c, n, k, kEepromSizes, s.eeprom);
}

// ---- flash -------------------------------------------------------------------

constexpr Field<Xge10Flash> kFlashFields[] = {
    {"part", [](Context& c, const toml::node& n, const std::string& k,
                Xge10Flash& s) { return c.Number(n, k, 0, 0xFFFF, s.id); }},
    {"size",
     [](Context& c, const toml::node& n, const std::string& k, Xge10Flash& s) {
       if (!c.Number(n, k, 0x1000, 0x80000, s.size)) return false;
       if ((s.size & (s.size - 1)) != 0) return c.Fail(n.source(), k, "is a power of two");
       return true;
     }},
};

// A table: the part; false: no flash.
bool ReadFlash(Context& c, const toml::node& n, const std::string& k, S& s) {
  if (n.is_boolean()) {
    bool present = true;
    if (!c.Bool(n, k, present)) return false;
    if (!present) s.flash.reset();
    return true;
  }
  return ReadFieldTable(c, n, k, kFlashFields, s.flash.emplace());
}

// ---- link --------------------------------------------------------------------

constexpr Field<S> kLinkFields[] = {
    {"plugged", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.plugged); }},
    {"align_us", [](Context& c, const toml::node& n, const std::string& k,
                    S& s) { return c.Number(n, k, 0, kMostUs, s.align_us.emplace()); }},
    {"never_aligns",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       bool never = false;
       if (!c.Bool(n, k, never)) return false;
       if (never) s.align_us.reset();
       return true;
     }},
    {"reset_us", [](Context& c, const toml::node& n, const std::string& k,
                    S& s) { return c.Number(n, k, 0, kMostUs, s.reset_us.emplace()); }},
    {"reset_stuck",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       bool stuck = false;
       if (!c.Bool(n, k, stuck)) return false;
       if (stuck) s.reset_us.reset();
       return true;
     }},
    {"mdio_us", [](Context& c, const toml::node& n, const std::string& k,
                   S& s) { return c.Number(n, k, 0, kMostUs, s.mdio_us.emplace()); }},
    {"mdio_stuck",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       bool stuck = false;
       if (!c.Bool(n, k, stuck)) return false;
       if (stuck) s.mdio_us.reset();
       return true;
     }},
};

constexpr Field<S> kXge10Fields[] = {
    {"eeprom", ReadEeprom},
    {"optics_vendor",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       if (!c.String(n, k, s.optics_vendor, xge10::kOpticsVendorBytes)) return false;
       return true;
     }},
    {"pcix", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.pcix); }},
    {"io", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Bool(n, k, s.io); }},
    {"flash", ReadFlash},
    {"link", [](Context& c, const toml::node& n, const std::string& k,
                S& s) { return ReadFieldTable(c, n, k, kLinkFields, s); }},
    {"wire",
     [](Context& c, const toml::node& n, const std::string& k, S& s) { return ReadAdapterWire(c, n, k, s.wire); }},
};

bool CheckXge10(Context&, const toml::source_region&, const std::string&, const S&) { return true; }

std::unique_ptr<AdapterModel> MakeXge10(Clock& clock, std::uint16_t device_id, S& setup) {
  auto nic = std::make_unique<Xge10>(clock, device_id, setup);
  // The machine a description gives has been on for a while.
  nic->phy().PoweredLongAgo();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kXge10AdapterKind = AdapterKindOf<S, kXge10Fields, CheckXge10, MakeXge10>(
    Xge10::kModel, "sim/devices/xge10/README.md", kXge10BarLayout);

}  // namespace sim::description
