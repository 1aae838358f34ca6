// The gigabit family's PHY kinds as rows: how each pages its registers,
// where its windows are, the status fields the link and the cable fill in,
// the registers with a value of their own before any write, and its
// switches.
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

#include "sim/devices/blocks/phy/phy.h"

namespace sim::lan1g_phy {
namespace {

// ---- page schemes ------------------------------------------------------------

constexpr PhyPageSelect kPage22 = {.reg = 22, .shift = 0};
constexpr PhyPageSelect kPage31 = {.reg = 31, .shift = 5};

// Every kind's wake-up area: the enable in port control page 769, the
// window in page 800, in the space the kind keeps it in.
constexpr std::uint16_t kPortControlPage = 769;
constexpr PhyBits kWakeupEnable = {.page = kPortControlPage, .reg = 17, .mask = 0x0004};
constexpr PhyWindow WakeupIn(std::uint8_t space) { return {.space = space, .page = 800, .address = 17, .data = 18}; }
// A silent PHY wakes to slow MDIO (port control register 16 bit 10).
constexpr PhyBits kSlowMdio = {.page = kPortControlPage, .reg = 16, .mask = 0x0400};
// The interconnect's lock loss: 770.19 bit 1.
constexpr PhyBits kLockLoss = {.page = 770, .reg = 19, .mask = 0x0002};

// The debug window (page 0) at these registers of a space.
constexpr PhyWindow DebugIn(std::uint8_t space, std::uint8_t address) {
  return {.space = space, .page = 0, .address = address, .data = static_cast<std::uint8_t>(address + 1)};
}
// Lindle's and ambry's extended registers: page-0 registers 16 (address)
// and 17 (data), at either address.
constexpr PhyWindow kExtended = {.space = kPhyEverySpace, .page = 0, .address = 16, .data = 17};
// The statistics page of the chipset family's later PHYs.
constexpr PhyRegisterAt kStatistics = {.page = 778, .reg = 16};

// ---- status fields -----------------------------------------------------------

// Speed codes of the two-bit speed fields.
std::uint16_t M88SpeedCode(std::uint16_t speed) { return speed == 1000 ? 2 : speed == 100 ? 1 : 0; }
std::uint16_t QuarnSpeedCode(std::uint16_t speed) { return speed == 1000 ? 3 : speed == 100 ? 2 : 1; }

std::uint16_t M88Status(const PhyLiveInput& in) {
  return static_cast<std::uint16_t>(M88SpeedCode(in.link.speed) << 14 | (in.link.full_duplex ? 0x2000 : 0) | 0x0800 | 0x0400 |
                                    ((in.partner.cable_index & 0x7) << 7) | (in.partner.mdix ? 0x0040 : 0) |
                                    (in.link.downshifted ? 0x0020 : 0) | (in.partner.polarity_reversed ? 0x0002 : 0));
}
std::uint16_t M88CableIndex(const PhyLiveInput& in) { return static_cast<std::uint16_t>((in.partner.cable_index & 0x7) << 7); }
std::uint16_t Page7Length(const PhyLiveInput& in) { return in.partner.cable_length; }
std::uint16_t Page7Unit(const PhyLiveInput& in) { return in.partner.cable_in_metres ? 0x0400 : 0; }
std::uint16_t OtherPortLink(const PhyLiveInput& in) { return in.phy.other_port_link ? 0x0004 : 0; }
std::uint16_t QuarnStatus(const PhyLiveInput& in) {
  return static_cast<std::uint16_t>(QuarnSpeedCode(in.link.speed) << 14 | (in.partner.mdix ? 0x0800 : 0) |
                                    (in.partner.polarity_reversed && in.link.speed != 1000 ? 0x0002 : 0));
}
std::uint16_t QuarnHealth(const PhyLiveInput& in) { return in.link.downshifted ? 0x8000 : 0; }
std::uint16_t QuarnPcs(const PhyLiveInput& in) { return in.partner.polarity_reversed && in.link.speed == 1000 ? 0x0078 : 0; }
std::uint16_t QuarnGain(const PhyLiveInput& in) { return static_cast<std::uint16_t>((in.partner.gains[in.channel & 3] & 0x7F) << 9); }
std::uint16_t Quarn1Gain(const PhyLiveInput& in) { return static_cast<std::uint16_t>(in.partner.gains[in.channel & 3] << 7); }
std::uint16_t QuarnFuse(const PhyLiveInput& in) { return in.phy.analog_fuse; }
std::uint16_t QuarnFuseStatus(const PhyLiveInput& in) { return in.phy.fuse_status; }
std::uint16_t ThessbyCable(const PhyLiveInput& in) { return static_cast<std::uint16_t>(in.partner.cable_distance & 0x7); }
std::uint16_t VexaPolarity(const PhyLiveInput& in) { return in.partner.polarity_reversed ? 0x0100 : 0; }
std::uint16_t VexaMdix(const PhyLiveInput& in) { return in.partner.mdix ? 0x0020 : 0; }
std::uint16_t HarboldStatus(const PhyLiveInput& in) {
  return static_cast<std::uint16_t>(M88SpeedCode(in.link.speed) << 8 | (in.partner.polarity_reversed ? 0x0400 : 0) |
                                    (in.partner.mdix ? 0x0800 : 0));
}
std::uint16_t HarboldCable(const PhyLiveInput& in) { return static_cast<std::uint16_t>(in.partner.cable_metres << 2); }

constexpr PhyLiveField kM88StatusField = {.page = 0, .reg = 17, .mask = 0xFFFF, .value = M88Status};

constexpr PhyLiveField kM88Live[] = {
    kM88StatusField,
    {.page = 5, .reg = 26, .mask = 0x0380, .value = M88CableIndex, .measured = true, .id = 0x01410C90},
    {.page = 7, .reg = kPhyAddressRelative, .mask = 0xFFFF, .value = Page7Length, .measured = true},
    {.page = 7, .reg = 21, .mask = 0x0400, .value = Page7Unit, .measured = true},
    {.page = 1, .reg = 1, .mask = 0x0004, .value = OtherPortLink, .without_link = true},  // the second media port's
};
constexpr PhyLiveField kWimbrelLive[] = {
    kM88StatusField,
    {.page = 7, .reg = kPhyAddressRelative, .mask = 0xFFFF, .value = Page7Length, .measured = true},
    {.page = 7, .reg = 21, .mask = 0x0400, .value = Page7Unit, .measured = true},
};
constexpr PhyLiveField kM88StatusOnly[] = {kM88StatusField};
constexpr PhyLiveField kThessbyLive[] = {
    kM88StatusField,
    {.page = 5, .reg = 26, .mask = 0x0007, .value = ThessbyCable, .measured = true},
};

// Quarn's whole offsets (page << 5 | register).
constexpr std::uint16_t PageOf(std::uint16_t offset) { return static_cast<std::uint16_t>(offset >> 5); }
constexpr std::uint8_t RegOf(std::uint16_t offset) { return static_cast<std::uint8_t>(offset & 0x1F); }
constexpr PhyLiveField kQuarnStatusField = {.page = 0, .reg = 17, .mask = 0xC802, .value = QuarnStatus};
constexpr PhyLiveField kQuarnHealthField = {.page = 0, .reg = 19, .mask = 0x8000, .value = QuarnHealth};
constexpr PhyLiveField kQuarnPcsField = {.page = PageOf(0x00B4), .reg = RegOf(0x00B4), .mask = 0x0078, .value = QuarnPcs};
constexpr PhyLiveField kQuarnLive[] = {
    kQuarnStatusField,
    kQuarnHealthField,
    kQuarnPcsField,
    {.page = PageOf(0x1172), .reg = 0x12, .mask = 0xFF80, .value = Quarn1Gain, .channel = 0, .measured = true},
    {.page = PageOf(0x1272), .reg = 0x12, .mask = 0xFF80, .value = Quarn1Gain, .channel = 1, .measured = true},
    {.page = PageOf(0x1472), .reg = 0x12, .mask = 0xFF80, .value = Quarn1Gain, .channel = 2, .measured = true},
    {.page = PageOf(0x1872), .reg = 0x12, .mask = 0xFF80, .value = Quarn1Gain, .channel = 3, .measured = true},
    {.page = PageOf(0x20D0), .reg = 0x10, .mask = 0xFFFF, .value = QuarnFuse, .without_link = true},  // read-only
    {.page = PageOf(0x20D1), .reg = 0x11, .mask = 0xFFFF, .value = QuarnFuseStatus, .without_link = true},
};
constexpr PhyLiveField kQuarn2Live[] = {
    kQuarnStatusField,
    kQuarnHealthField,
    kQuarnPcsField,
    {.page = PageOf(0x11B1), .reg = 0x11, .mask = 0xFE00, .value = QuarnGain, .channel = 0, .measured = true},
    {.page = PageOf(0x12B1), .reg = 0x11, .mask = 0xFE00, .value = QuarnGain, .channel = 1, .measured = true},
    {.page = PageOf(0x14B1), .reg = 0x11, .mask = 0xFE00, .value = QuarnGain, .channel = 2, .measured = true},
    {.page = PageOf(0x18B1), .reg = 0x11, .mask = 0xFE00, .value = QuarnGain, .channel = 3, .measured = true},
};
constexpr PhyLiveField kQuarn3Live[] = {kQuarnStatusField, kQuarnHealthField, kQuarnPcsField};
constexpr PhyLiveField kVexaLive[] = {
    {.page = 0, .reg = 16, .mask = 0x0100, .value = VexaPolarity},
    {.page = 0, .reg = 28, .mask = 0x0020, .value = VexaMdix},
};
constexpr PhyLiveField kHarboldLive[] = {
    {.page = 0, .reg = 26, .mask = 0x0F00, .value = HarboldStatus},
    {.page = 0, .reg = 31, .mask = 0x03FC, .value = HarboldCable, .measured = true},
};

// ---- registers with a value of their own ------------------------------------

constexpr std::uint16_t kQuarnDsp = 0x8C40;  // bit 15: the adaptation the long-cable step turns off
constexpr PhyRegisterDefault kQuarnDefaults[] = {
    {.page = PageOf(0x2F5B), .reg = RegOf(0x2F5B), .value = 0x9018},  // script register
    {.page = PageOf(0x1171), .reg = RegOf(0x1171), .value = kQuarnDsp},
    {.page = PageOf(0x1271), .reg = RegOf(0x1271), .value = kQuarnDsp},
    {.page = PageOf(0x1471), .reg = RegOf(0x1471), .value = kQuarnDsp},
    {.page = PageOf(0x1871), .reg = RegOf(0x1871), .value = kQuarnDsp},
    {.page = PageOf(0x1F35), .reg = RegOf(0x1F35), .value = 0x002A},  // FFE setting
};
// The cable length field all ones: not measured.
constexpr PhyRegisterDefault kHarboldDefaults[] = {{.page = 0, .reg = 31, .value = 255 << 2}};

// The m88 parts with EEE.
constexpr std::uint32_t kM88EeeParts[] = {0x01410DC0, 0x01410DF0, 0x01410EA0};

}  // namespace

// Every kind has the slow MDIO and lock-loss bits (they answer only where
// the kind's pages reach them).
constexpr PhyKind kM88 = {.name = "m88", .select = {kPage22}, .paged_from = 0, .debug = DebugIn(0, 29),
                          .live = kM88Live, .slow_mdio = kSlowMdio,
                          .lock_loss = kLockLoss, .eee_parts = kM88EeeParts};
constexpr PhyKind kQuarn = {.name = "quarn", .select = {kPage31}, .paged_from = 16,
                            .live = kQuarnLive, .defaults = kQuarnDefaults, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kQuarn2 = {.name = "quarn_2", .select = {kPage31}, .paged_from = 16,
                             .live = kQuarn2Live, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kQuarn3 = {.name = "quarn3", .select = {kPage31}, .paged_from = 16,
                             .live = kQuarn3Live, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kGrunde = {.name = "grunde", .two_spaces = true, .select = {PhyPageSelect{}, kPage31, kPage22}, .paged_from = 16,
                             .debug = DebugIn(2, 29), .wakeup = WakeupIn(1), .wakeup_enable = kWakeupEnable,
                             .live = kM88StatusOnly, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kGrunde2 = {.name = "grunde2", .select = {kPage22}, .also = kPage31, .paged_from = 16,
                              .debug = DebugIn(0, 29), .wakeup = WakeupIn(0), .wakeup_enable = kWakeupEnable,
                              .live = kM88StatusOnly, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kDresk = {.name = "dresk", .two_spaces = true, .select = {PhyPageSelect{}, kPage31, kPage31}, .paged_from = 16,
                            .debug = DebugIn(2, 16), .wakeup = WakeupIn(1), .wakeup_enable = kWakeupEnable,
                            .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kKestow = {.name = "kestow", .two_spaces = true, .select = {PhyPageSelect{}, kPage31, kPage31}, .paged_from = 16,
                             .debug = DebugIn(2, 29), .wakeup = WakeupIn(1), .wakeup_enable = kWakeupEnable,
                             .live = kM88StatusOnly, .clear_on_read = kStatistics, .slow_mdio = kSlowMdio,
                             .lock_loss = kLockLoss};
constexpr PhyKind kWimbrel = {.name = "wimbrel", .select = {kPage22}, .paged_from = 0, .debug = DebugIn(0, 29),
                              .live = kWimbrelLive, .slow_mdio = kSlowMdio,
                              .lock_loss = kLockLoss};
constexpr PhyKind kVexa = {.name = "vexa", .live = kVexaLive, .slow_mdio = kSlowMdio,
                           .lock_loss = kLockLoss};
constexpr PhyKind kHarbold = {.name = "harbold", .live = kHarboldLive,
                              .defaults = kHarboldDefaults, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kThessby = {.name = "thessby", .select = {kPage22}, .paged_from = 0, .high = {.reg = 29, .shift = 0},
                              .high_from = 30, .live = kThessbyLive,
                              .settling = PhyRegisterAt{.page = 193, .reg = 16}, .slow_mdio = kSlowMdio,
                              .lock_loss = kLockLoss};
constexpr PhyKind kTrevant = {.name = "trevant", .live = kHarboldLive,
                              .defaults = kHarboldDefaults, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kLindle = {.name = "lindle", .two_spaces = true, .select = {PhyPageSelect{}, kPage31, kPage31}, .paged_from = 16,
                             .wakeup = WakeupIn(1), .wakeup_enable = kWakeupEnable, .extended = kExtended,
                             .clear_on_read = kStatistics, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};
constexpr PhyKind kAmbry = {.name = "ambry", .two_spaces = true, .select = {PhyPageSelect{}, kPage31, kPage31}, .paged_from = 16,
                            .wakeup = WakeupIn(1), .wakeup_enable = kWakeupEnable, .extended = kExtended,
                            .clear_on_read = kStatistics, .slow_mdio = kSlowMdio, .lock_loss = kLockLoss};

const std::array<const PhyKind*, 15> kKinds = {&kM88,    &kQuarn, &kQuarn2,  &kQuarn3, &kGrunde,
                                               &kGrunde2, &kDresk, &kKestow, &kWimbrel, &kVexa,
                                               &kHarbold, &kThessby, &kTrevant, &kLindle, &kAmbry};

const PhyKind* Find(std::string_view name) {
  for (const PhyKind* kind : kKinds) {
    if (kind->name == name) return kind;
  }
  return nullptr;
}

}  // namespace sim::lan1g_phy
