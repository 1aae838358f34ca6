// The 100-megabit family's PHY kinds as rows: the status fields the link
// fills in; everything else is the block's standard registers and store.
#include "sim/devices/fe100/fe100_phy_kinds.h"

#include "sim/devices/blocks/phy/phy.h"

namespace sim::fe100_phy {
namespace {

// Two bits: duplex low, speed high, as both kinds order them.
std::uint16_t SpeedDuplexCode(const PhyLink& link) {
  return static_cast<std::uint16_t>((link.speed == 100 ? 2 : 0) | (link.full_duplex ? 1 : 0));
}
std::uint16_t StandardStatus(const PhyLiveInput& in) { return SpeedDuplexCode(in.link); }
std::uint16_t AlternateStatus(const PhyLiveInput& in) {
  return static_cast<std::uint16_t>((in.link.up ? 0x0400 : 0) | SpeedDuplexCode(in.link) << 13);
}

constexpr PhyLiveField kStandardLive[] = {{.page = 0, .reg = 16, .mask = 0x0003, .value = StandardStatus}};
constexpr PhyLiveField kAlternateLive[] = {{.page = 0, .reg = 17, .mask = 0x6400, .value = AlternateStatus}};

}  // namespace

const PhyKind kStandard = {.name = "standard", .live = kStandardLive, .fast_only = true};
const PhyKind kAlternate = {.name = "alternate", .live = kAlternateLive, .fast_only = true};

const std::array<const PhyKind*, 2> kKinds = {&kStandard, &kAlternate};

const PhyKind* Find(std::string_view name) {
  for (const PhyKind* kind : kKinds) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace sim::fe100_phy
