// The MAC's own link: AUTOC's mode and abilities, negotiated against the
// partner record the PHYs use, over the port's media. A restart (AUTOC bit
// 12, a link or device reset) drops the link; the partner's abilities show
// in 0x42B0 some time later (or never) and the link comes up some time
// after that at the best speed both ends (and a fibre port's module) run. The link registers are
// worked out from the clock at each read, so the model schedules nothing.
#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

const std::array<Lan10gMediaName, 3> kLan10gMediaNames = {{
    {"backplane", Lan10gMedia::kBackplane},
    {"fiber", Lan10gMedia::kFiber},
    {"copper", Lan10gMedia::kCopper},
}};

namespace {

// Speeds as masks of Phy45Partner's bits.
constexpr std::uint8_t k100M = Phy45Partner::k100M;
constexpr std::uint8_t k1G = Phy45Partner::k1G;
constexpr std::uint8_t k10G = Phy45Partner::k10G;

// The boards whose wire is not fibre, by device ID ranges.
struct MediaRange {
  std::uint16_t first;
  std::uint16_t last;
  Lan10gMedia media;
};
constexpr MediaRange kMediaRanges[] = {
    {.first = 0x5100, .last = 0x5101, .media = Lan10gMedia::kBackplane},
    {.first = 0x5108, .last = 0x5109, .media = Lan10gMedia::kCopper},
    {.first = 0x5200, .last = 0x5206, .media = Lan10gMedia::kBackplane},
    {.first = 0x5211, .last = 0x5212, .media = Lan10gMedia::kCopper},
    {.first = 0x5400, .last = 0x57FF, .media = Lan10gMedia::kCopper},
};

// What the MAC runs in a mode: its speeds, and whether it negotiates.
std::uint8_t MacSpeeds(std::uint32_t autoc) {
  const std::uint32_t abilities = ((autoc & (kAutocAbleFourLanes | kAutocAbleSerial)) != 0 ? k10G : 0) |
                                  ((autoc & kAutocAble1G) != 0 ? k1G : 0);
  switch (autoc & kAutocMode) {
    case kMode1G:
    case kMode1GNegotiated: return k1G;
    case kModeParallel:
    case kModeSerial: return k10G;
    case kModeSlow: return k1G | k100M;
    case kModeNegotiated:
    case kModeNegotiatedAll: return static_cast<std::uint8_t>(abilities);
    default: return static_cast<std::uint8_t>(abilities | k100M);  // kModeNegotiatedSlow
  }
}

std::uint8_t PartnerSpeeds(const Phy45Partner& partner) {
  return static_cast<std::uint8_t>((partner.Offers(100) ? k100M : 0) | (partner.Offers(1000) ? k1G : 0) |
                                   (partner.Offers(10000) ? k10G : 0));
}

Lan10gLink Best(std::uint8_t speeds) {
  if ((speeds & k10G) != 0) return {.up = true, .speed = Lan10gSpeed::k10G};
  if ((speeds & k1G) != 0) return {.up = true, .speed = Lan10gSpeed::k1G};
  if ((speeds & k100M) != 0) return {.up = true, .speed = Lan10gSpeed::k100M};
  return {.up = false};
}

Lan10gLink FromPhy(const Phy45Link& link) {
  if (!link.up) return {.up = false};
  return Best(link.speed >= 10000 ? k10G : link.speed >= 1000 ? k1G : k100M);
}

}  // namespace

Lan10gMedia Lan10gMediaFor(std::uint16_t device_id) {
  for (const MediaRange& range : kMediaRanges) {
    if (device_id >= range.first && device_id <= range.last) return range.media;
  }
  return Lan10gMedia::kFiber;
}

namespace {

// The velnik's analog settings that make its fibre port its own far end:
// on each page, `count` registers `step` apart from `first`, all at `value`.
struct AnalogRun {
  std::uint8_t page;
  std::uint8_t first;
  std::uint8_t step;
  std::uint8_t count;
  std::uint8_t value;
};
constexpr AnalogRun kPlugSettings[] = {
    {.page = 4, .first = 121, .step = 1, .count = 1, .value = 0},
    {.page = 4, .first = 130, .step = 1, .count = 1, .value = 252},
    {.page = 7, .first = 3, .step = 1, .count = 1, .value = 64},
    {.page = 7, .first = 7, .step = 20, .count = 2, .value = 0},  // 7, 27
    {.page = 7, .first = 39, .step = 1, .count = 1, .value = 0},
    {.page = 7, .first = 11, .step = 4, .count = 4, .value = 32},  // 11-23
    {.page = 7, .first = 31, .step = 4, .count = 2, .value = 32},  // 31, 35
    {.page = 7, .first = 43, .step = 4, .count = 5, .value = 32},  // 43-59
    {.page = 13, .first = 2, .step = 3, .count = 10, .value = 8},
    {.page = 13, .first = 32, .step = 1, .count = 1, .value = 16},
    {.page = 13, .first = 35, .step = 3, .count = 3, .value = 24},
};

constexpr std::uint8_t kMdioPcs = 3;
constexpr std::uint16_t kPcsLoopback = 0x4000;  // 3.0 bit 14

}  // namespace

WireLoopback Lan10g::LoopbackInForce() {
  const bool early = personality == Lan10gPersonality::kDorran || personality == Lan10gPersonality::kVelnik;
  const bool forced = early ? (registers.Value(kAutoneg) & kAutocForceLinkUp) != 0
                            : (registers.Value(kMacControl2) & kMacForceLinkUp) != 0;
  if ((registers.Value(kMacControl) & kMacLoopback) != 0 && forced) return WireLoopback::kMac;
  Phy45* fitted = state_->phy.get();
  const bool phy_answers = fitted != nullptr && !fitted->InReset();
  if (phy_answers && (fitted->Peek(kMdioPcs, 0) & kPcsLoopback) != 0) return WireLoopback::kMac;
  if (personality == Lan10gPersonality::kDorran && (Analog(0x24) & 0x01) != 0 && (Analog(7) & 0x10) != 0) {
    return WireLoopback::kTransceiver;
  }
  if (personality == Lan10gPersonality::kVelnik && (Analog(0x86, 4) & 0x02) != 0 && (Analog(0, 4) & 0x01) != 0) {
    return WireLoopback::kTransceiver;
  }
  if (phy_answers && fitted->InLoopback()) return WireLoopback::kPhy;
  return WireLoopback::kNone;
}

bool Lan10g::PluggedByItself() {
  if (state_->phy && !state_->phy->InReset() && state_->phy->InLineLoopback()) return true;
  if (personality != Lan10gPersonality::kVelnik) return false;
  for (const AnalogRun& run : kPlugSettings) {
    for (std::uint8_t i = 0; i < run.count; ++i) {
      if (Analog(static_cast<std::uint8_t>(run.first + i * run.step), run.page) != run.value) return false;
    }
  }
  return true;
}

void Lan10g::AddLink() {
  wire.loopback = [this] { return LoopbackInForce(); };
  wire.plugged = [this] { return PluggedByItself(); };
  registers.OnWrite(kAutoneg, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kAutocRestart) != 0) RestartLink();
  });
  for (const std::uint32_t offset :
       {kLinks, kLinks2, kPartnerAbility, kPcsStatus, kPcsPartnerAbility, kInterruptCause}) {
    registers.OnRead(offset, [this](RegisterFile&, std::uint32_t) { ShowLink(); });
  }
}

// The link drops and negotiates again with AUTOC and 0x42A8 as they are.
void Lan10g::RestartLink() {
  ++link_restarts;
  state_->link_autoc = static_cast<std::uint32_t>(registers.Value(kAutoneg));
  state_->link_autoc2 = static_cast<std::uint32_t>(registers.Value(kAutoneg2));
  state_->restarted_at = clock_.Now();
}

void Lan10g::LoadBootLink() {
  registers.Set(kAutoneg, boot_autoc);
  registers.Set(kAutoneg2, boot_autoc2);
  state_->link_autoc = boot_autoc;
  state_->link_autoc2 = boot_autoc2;
}

void Lan10g::BootLink(const Lan10gLink& link) {
  const Lan10gSpeed speed = link.up ? link.speed : Lan10gSpeed::k10G;
  boot_autoc2 = 0;
  if (speed == Lan10gSpeed::k100M) {
    boot_autoc = kModeNegotiatedSlow | kAutocAbilities;
  } else if (media == Lan10gMedia::kFiber) {
    // An SFP+ port: serial 10 Gb/s, or 1 Gb/s negotiated. The first
    // generation has no serial mode: its optics take 10 Gb/s fixed.
    const std::uint32_t ten_gig = personality == Lan10gPersonality::kDorran ? kModeParallel : kModeSerial;
    boot_autoc = speed == Lan10gSpeed::k10G ? ten_gig : kMode1GNegotiated;
    boot_autoc2 = kAutoneg2Sfi;
  } else {
    boot_autoc = kModeNegotiatedAll | kAutocAbilities;
  }
  LoadBootLink();
  state_->restarted_at.reset();
  ShowLink();
}

void Lan10g::ScheduleLinkChanges(std::span<const LinkChange> changes) {
  state_->link_changes.Set(changes, [this](bool up) {
    partner.link = up;
    // A PHY negotiating for the MAC sees the cable go too.
    if (state_->phy && state_->phy->partner()) state_->phy->SetPartner(partner);
  });
}

Lan10gLink Lan10g::MacLink() {
  ShowLink();
  const auto links = static_cast<std::uint32_t>(registers.Value(kLinks));
  if ((links & kLinksUp) == 0) return {.up = false};
  return {.up = true, .speed = static_cast<Lan10gSpeed>((links & kLinksSpeed) >> 28)};
}

void Lan10g::ShowLink() {
  const std::uint64_t now = clock_.Now();
  const std::optional<std::uint64_t>& restarted = state_->restarted_at;
  const bool fiber = media == Lan10gMedia::kFiber;
  const bool lit = !fiber || (registers.Value(kPins) & kPinLaserOff) == 0;
  const bool wired = partner.link && lit;
  const std::uint8_t offered = PartnerSpeeds(partner);

  Lan10gLink link{.up = false};
  if (wire.LoopedBack()) {
    // The port is its own partner, at what its MAC runs.
    link = Best(MacSpeeds(static_cast<std::uint32_t>(registers.Value(kAutoneg))));
    if (!link.up) link = Best(k10G);
  } else if (media == Lan10gMedia::kCopper && state_->phy) {
    link = FromPhy(state_->phy->Link());
  } else if (wired && (!restarted || now >= *restarted + link_timings.link_us * kMicrosecond)) {
    std::uint8_t speeds = MacSpeeds(state_->link_autoc) & offered;
    if (fiber && state_->sfp) {
      // The module runs at its own speed, which rate select may pick.
      const std::uint8_t module = state_->sfp->Speeds();
      speeds &= static_cast<std::uint8_t>(((module & SfpModule::kRuns1G) != 0 ? k1G : 0) |
                                          ((module & SfpModule::kRuns10G) != 0 ? k10G : 0));
    }
    link = Best(speeds);
  }
  const bool seen = wired && partner.autoneg && link_timings.partner_seen_us &&
                    (!restarted || now >= *restarted + *link_timings.partner_seen_us * kMicrosecond);

  if (link.up != state_->link_shown) {
    state_->link_shown = link.up;
    registers.SetBits(kInterruptCause, kCauseLinkChange);
  }
  std::uint32_t links = 0;
  if (link.up) {
    links = kLinksUp | static_cast<std::uint32_t>(link.speed) << 28;
    if (partner.autoneg) links |= kLinksNegotiated;
  }
  registers.Set(kLinks, links);
  registers.Set(kLinks2, link.up && partner.autoneg ? kPartnerNegotiates : 0);
  const bool at_1g = link.up && link.speed == Lan10gSpeed::k1G;
  registers.Set(kPcsStatus, at_1g && partner.autoneg ? kPcsNegotiated : 0);
  std::uint32_t ability = (partner.symmetric_pause ? 0x400u : 0) | (partner.asymmetric_pause ? 0x800u : 0);
  if (seen) {
    ability |= ((offered & k1G) != 0 ? 0x10000u : 0) | ((offered & k10G) != 0 ? 0x60000u : 0) |
               ((offered & k100M) != 0 ? 0x80000u : 0);
  }
  registers.Set(kPartnerAbility, ability);
  registers.Set(kPcsPartnerAbility, (partner.symmetric_pause ? 0x80u : 0) | (partner.asymmetric_pause ? 0x100u : 0));
}

}  // namespace sim
