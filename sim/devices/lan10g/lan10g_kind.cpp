// The 10-gigabit controller as a kind of [[adapter]] (`model = "lan10g"`):
// its generation, its link, whether its LAN functions are swapped and what
// its firmware holds.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/description/adapter.h"
#include "sim/description/swfw_firmware.h"
#include "sim/devices/lan10g/lan10g.h"

namespace sim::description {
namespace {

struct Lan10gSettings {
  std::optional<Lan10gPersonality> personality;  // none: the device ID's
  Lan10gLink link;
  bool lan_swap = false;
  SwFwSyncFirmware firmware;
};

using L = Lan10gSettings;

// A slot of a megabyte each, BAR 0 at its start (orvik's 256 KB fits).
constexpr BarLayout kLan10gBarLayout = {
    .slot_bytes = 0x100000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x80000}, BarSlotPlace{}, BarSlotPlace{}, BarSlotPlace{},
               BarSlotPlace{}, BarSlotPlace{}},
};

struct LinkChoice {
  std::string_view name;
  Lan10gLink link;
};
constexpr LinkChoice kLinks[] = {
    {"10g", {.up = true, .speed = Lan10gSpeed::k10G}},
    {"1g", {.up = true, .speed = Lan10gSpeed::k1G}},
    {"100m", {.up = true, .speed = Lan10gSpeed::k100M}},
    {"down", {.up = false}},
};

struct FirmwareDraft {
  SwFwSyncDraft swfw;
};

constexpr Field<FirmwareDraft> kFirmwareFields[] = {
    kSwFwHoldField<FirmwareDraft, &FirmwareDraft::swfw>,
    kSwFwMsField<FirmwareDraft, &FirmwareDraft::swfw>,
};

constexpr Field<L> kLan10gFields[] = {
    {"personality",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::vector<std::string_view> names;
       for (const Lan10gPersonalityName& row : kLan10gPersonalityNames) names.push_back(row.name);
       std::string which;
       if (!Choice(c, n, k, names, which)) return false;
       for (const Lan10gPersonalityName& row : kLan10gPersonalityNames) {
         if (row.name == which) s.personality = row.personality;
       }
       return true;
     }},
    {"link",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       std::vector<std::string_view> names;
       for (const LinkChoice& row : kLinks) names.push_back(row.name);
       std::string which;
       if (!Choice(c, n, k, names, which)) return false;
       for (const LinkChoice& row : kLinks) {
         if (row.name == which) s.link = row.link;
       }
       return true;
     }},
    {"lan_swap", [](Context& c, const toml::node& n, const std::string& k, L& s) { return c.Bool(n, k, s.lan_swap); }},
    {"firmware",
     [](Context& c, const toml::node& n, const std::string& k, L& s) {
       FirmwareDraft firmware;
       return ReadFieldTable(c, n, k, kFirmwareFields, firmware) && SwFwSyncFirmwareOf(c, k, firmware.swfw, s.firmware);
     }},
};

bool CheckLan10g(Context&, const toml::source_region&, const std::string&, const L&) { return true; }

std::unique_ptr<AdapterModel> MakeLan10g(Clock& clock, std::uint16_t device_id, L& settings) {
  auto nic = std::make_unique<Lan10g>(clock, settings.personality.value_or(Lan10gPersonalityFor(device_id)));
  nic->link = settings.link;
  nic->lan_swap = settings.lan_swap;
  nic->firmware = settings.firmware;
  nic->Apply();
  return nic;
}

}  // namespace

extern constinit const AdapterKind kLan10gAdapterKind = AdapterKindOf<L, kLan10gFields, CheckLan10g, MakeLan10g>(
    Lan10g::kModel, "sim/devices/lan10g/README.md", kLan10gBarLayout);

}  // namespace sim::description
