// The 100-megabit controller as a kind of [[adapter]] (`model = "fe100"`):
// its PHY, its EEPROM, its flash, the far end of its cable and its faults.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/adapter_nvm.h"
#include "sim/description/adapter_wire.h"
#include "sim/devices/fe100/fe100.h"
#include "sim/devices/fe100/fe100_phy_kinds.h"

namespace sim::description {
namespace {

struct Fe100Settings {
  Fe100Setup setup;
  std::optional<std::uint8_t> phy_address;  // none: 0 on the fiber board, else 1
};
using S = Fe100Settings;

// ---- phy ---------------------------------------------------------------------

constexpr Field<S> kPhyFields[] = {
    {"kind",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       std::string name;
       if (!Choice(c, n, k, {"standard", "alternate"}, name)) return false;
       s.setup.phy_kind = fe100_phy::Find(name);
       return true;
     }},
    {"id", [](Context& c, const toml::node& n, const std::string& k, S& s) { return c.Dword(n, k, s.setup.phy_id); }},
    {"addr", [](Context& c, const toml::node& n, const std::string& k,
                S& s) { return c.Number(n, k, 0, MdioBus::kAddresses - 1, s.phy_address.emplace()); }},
};

// ---- eeprom ------------------------------------------------------------------

constexpr std::uint32_t kEepromSizes[] = {64, 256};

bool ReadEeprom(Context& c, const toml::node& n, const std::string& k, S& s) {
  return ReadMicrowireEeprom(c, n, k, kEepromSizes, s.setup.eeprom);
}

// ---- flash -------------------------------------------------------------------

constexpr Field<Fe100Flash> kFlashFields[] = {
    {"part", [](Context& c, const toml::node& n, const std::string& k,
                Fe100Flash& s) { return c.Number(n, k, 0, 0xFFFF, s.id); }},
    {"size",
     [](Context& c, const toml::node& n, const std::string& k, Fe100Flash& s) {
       if (!c.Number(n, k, 0x1000, 0x100000, s.size)) return false;
       if ((s.size & (s.size - 1)) != 0) return c.Fail(n.source(), k, "is a power of two");
       return true;
     }},
    {"expansion_rom", [](Context& c, const toml::node& n, const std::string& k,
                         Fe100Flash& s) { return c.Bool(n, k, s.expansion_rom); }},
};

bool ReadFlash(Context& c, const toml::node& n, const std::string& k, S& s) {
  return ReadFieldTable(c, n, k, kFlashFields, s.setup.flash.emplace());
}

// ---- link --------------------------------------------------------------------

struct LinkDraft {
  std::string media = "copper";
  CopperPartner partner{.speed = 100};
  bool plugged = true;
};

constexpr Field<LinkDraft> kLinkFields[] = {
    {"media",
     [](Context& c, const toml::node& n, const std::string& k, LinkDraft& s) {
       return Choice(c, n, k, {"copper", "fiber"}, s.media);
     }},
    {"ability",
     [](Context& c, const toml::node& n, const std::string& k, LinkDraft& s) {
       if (!c.Number(n, k, 0, 0xFF, s.partner.ability)) return false;
       if ((s.partner.ability & ~0x0F) != 0) {
         return c.Fail(n.source(), k,
                       "is a mask of 0x01 (10 half), 0x02 (10 full), 0x04 (100 half) and 0x08 (100 full)");
       }
       return true;
     }},
    {"speed",
     [](Context& c, const toml::node& n, const std::string& k, LinkDraft& s) {
       if (!c.Number(n, k, 0, 1000, s.partner.speed)) return false;
       if (s.partner.speed != 10 && s.partner.speed != 100) return c.Fail(n.source(), k, "expected 10 or 100");
       return true;
     }},
    {"duplex",
     [](Context& c, const toml::node& n, const std::string& k, LinkDraft& s) {
       std::string duplex;
       if (!Choice(c, n, k, {"full", "half"}, duplex)) return false;
       s.partner.full_duplex = duplex == "full";
       return true;
     }},
    {"plugged",
     [](Context& c, const toml::node& n, const std::string& k, LinkDraft& s) { return c.Bool(n, k, s.plugged); }},
};

// The far end of the cable: a copper partner (negotiating with `ability`,
// 0 forced at `speed`/`duplex`), or the fiber board's, which offers 100 full
// duplex only.
bool ReadLink(Context& c, const toml::node& n, const std::string& k, S& s) {
  LinkDraft draft;
  if (!ReadFieldTable(c, n, k, kLinkFields, draft)) return false;
  s.setup.fiber = draft.media == "fiber";
  if (s.setup.fiber) draft.partner = CopperPartner{.ability = kAbility100Full, .speed = 100};
  draft.partner.link = draft.plugged;
  s.setup.partner = draft.partner;
  return true;
}

// ---- faults ------------------------------------------------------------------

constexpr std::int64_t kMostUs = 10000000;

constexpr Field<S> kFaultFields[] = {
    {"count_without_valid", [](Context& c, const toml::node& n, const std::string& k,
                               S& s) { return c.Bool(n, k, s.setup.faults.count_without_valid); }},
    {"count_beyond_rfd", [](Context& c, const toml::node& n, const std::string& k,
                            S& s) { return c.Bool(n, k, s.setup.faults.count_beyond_rfd); }},
    {"lost_dump", [](Context& c, const toml::node& n, const std::string& k,
                     S& s) { return c.Bool(n, k, s.setup.faults.lost_dump); }},
    {"command_us", [](Context& c, const toml::node& n, const std::string& k,
                      S& s) { return c.Number(n, k, 0, kMostUs, s.setup.command_us.emplace()); }},
    {"command_stuck",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       bool stuck = false;
       if (!c.Bool(n, k, stuck)) return false;
       if (stuck) s.setup.command_us.reset();
       return true;
     }},
    {"mdi_us", [](Context& c, const toml::node& n, const std::string& k,
                  S& s) { return c.Number(n, k, 0, kMostUs, s.setup.mdi_us.emplace()); }},
    {"mdi_stuck",
     [](Context& c, const toml::node& n, const std::string& k, S& s) {
       bool stuck = false;
       if (!c.Bool(n, k, stuck)) return false;
       if (stuck) s.setup.mdi_us.reset();
       return true;
     }},
};

bool ReadFaults(Context& c, const toml::node& n, const std::string& k, S& s) {
  return ReadFieldTable(c, n, k, kFaultFields, s);
}

constexpr Field<S> kFe100Fields[] = {
    {"phy", [](Context& c, const toml::node& n, const std::string& k,
               S& s) { return ReadFieldTable(c, n, k, kPhyFields, s); }},
    {"eeprom", ReadEeprom},
    {"flash", ReadFlash},
    {"link", ReadLink},
    {"faults", ReadFaults},
    {"wire", [](Context& c, const toml::node& n, const std::string& k,
                S& s) { return ReadAdapterWire(c, n, k, s.setup.wire); }},
};

bool CheckFe100(Context&, const toml::source_region&, const std::string&, const S&) { return true; }

std::unique_ptr<AdapterModel> MakeFe100(Clock& clock, std::uint16_t device_id, S& settings) {
  Fe100Setup setup = settings.setup;
  setup.phy_address = settings.phy_address.value_or(setup.fiber ? 0 : 1);
  auto nic = std::make_unique<Fe100>(clock, device_id, setup);
  // The machine a description gives has been on for a while: its link is up.
  nic->phy().PoweredLongAgo();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kFe100AdapterKind = AdapterKindOf<S, kFe100Fields, CheckFe100, MakeFe100>(
    Fe100::kModel, "sim/devices/fe100/README.md", kFe100BarLayout);

}  // namespace sim::description
