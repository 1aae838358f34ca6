#include "sim/devices/blocks/phy/phy.h"

#include <algorithm>
#include <iterator>

namespace sim {

namespace {

// Control register 0.
constexpr std::uint16_t kReset = 0x8000;
constexpr std::uint16_t kSpeed100 = 0x2000;
constexpr std::uint16_t kAutonegEnable = 0x1000;
constexpr std::uint16_t kPowerDown = 0x0800;
constexpr std::uint16_t kRestartAutoneg = 0x0200;
constexpr std::uint16_t kFullDuplex = 0x0100;
constexpr std::uint16_t kSpeed1000 = 0x0040;
constexpr std::uint16_t kControlDefault = kAutonegEnable | kFullDuplex | kSpeed1000;
constexpr std::uint16_t kFastControlDefault = kAutonegEnable | kFullDuplex | kSpeed100;
// Changing any of these starts the link again.
constexpr std::uint16_t kLoopback = 0x4000;
constexpr std::uint16_t kLinkSetting = kLoopback | kSpeed100 | kAutonegEnable | kFullDuplex | kSpeed1000;
// What the status fields show while the PHY loops with no cable: nothing
// measured, no errors.
const CopperPartner kNoCable{};

// Status register 1: what the PHY can do (100 and 10 both duplexes,
// extended status, preamble suppression, autonegotiation, extended
// registers), then the two live bits.
constexpr std::uint16_t kStatusAbilities = 0x7949;
constexpr std::uint16_t kFastStatusAbilities = 0x7849;  // without extended status
constexpr std::uint16_t kStatusLink = 0x0004;
constexpr std::uint16_t kStatusAutonegComplete = 0x0020;
constexpr std::uint16_t kExtendedStatus = 0x3000;  // register 15: 1000BASE-T both duplexes

// Registers 4/5 (10/100 abilities and pause) and 9/10 (1000BASE-T).
constexpr std::uint16_t kSelector = 0x0001;
constexpr std::uint16_t kAcknowledge = 0x4000;
constexpr std::uint16_t kPause = 0x0400;
constexpr std::uint16_t kAsymPause = 0x0800;
constexpr std::uint16_t kAdvertisementDefault = 0x01E1;
constexpr std::uint16_t kGigControlDefault = 0x0300;
constexpr std::uint16_t kLocalReceiverOk = 0x2000;
constexpr std::uint16_t kRemoteReceiverOk = 0x1000;
constexpr std::uint16_t kPartner1000Full = 0x0800;
constexpr std::uint16_t kPartner1000Half = 0x0400;
constexpr std::uint16_t kExpansionPartnerAutoneg = 0x0001;
constexpr std::uint16_t kParallelDetectionFault = 0x0010;
constexpr std::uint16_t kIdleErrorMax = 0x00FF;  // register 10 bits 0-7

// Clause-45 window: register 13 holds the function and the device.
constexpr std::uint8_t kMmdControl = 13;
constexpr std::uint8_t kMmdData = 14;
constexpr std::uint16_t kMmdFunctionShift = 14;
// EEE: device 7 register 60 advertises it, device 3 register 1 shows the
// low-power idle.
constexpr std::uint8_t kMmdAutoneg = 7;
constexpr std::uint16_t kMmdEeeAdvertisement = 60;
constexpr std::uint16_t kEeeAt100 = 0x0002;
constexpr std::uint16_t kEeeAt1000 = 0x0004;
constexpr std::uint8_t kMmdPcs = 3;
constexpr std::uint16_t kMmdPcsStatus = 1;
constexpr std::uint16_t kLowPowerIdle = 0x0C00;
enum MmdFunction : std::uint16_t { kMmdAddress = 0, kMmdDataPlain = 1, kMmdDataIncrement = 2, kMmdDataIncrementOnWrite = 3 };

// One row per ability, the speeds the link resolves to in order of
// preference: where it sits in registers 4/9 and in the partner's word.
struct AbilityRow {
  std::uint8_t ability;
  std::uint8_t reg;         // 4 or 9
  std::uint16_t bit;        // in that register
  std::uint16_t partner;    // in register 5 (or 10)
  std::uint16_t speed;
  bool full_duplex;
};
constexpr AbilityRow kAbilities[] = {
    {.ability = kAbility1000Full, .reg = 9, .bit = 0x0200, .partner = kPartner1000Full, .speed = 1000, .full_duplex = true},
    {.ability = kAbility1000Half, .reg = 9, .bit = 0x0100, .partner = kPartner1000Half, .speed = 1000, .full_duplex = false},
    {.ability = kAbility100Full, .reg = 4, .bit = 0x0100, .partner = 0x0100, .speed = 100, .full_duplex = true},
    {.ability = kAbility100Half, .reg = 4, .bit = 0x0080, .partner = 0x0080, .speed = 100, .full_duplex = false},
    {.ability = kAbility10Full, .reg = 4, .bit = 0x0040, .partner = 0x0040, .speed = 10, .full_duplex = true},
    {.ability = kAbility10Half, .reg = 4, .bit = 0x0020, .partner = 0x0020, .speed = 10, .full_duplex = false},
};

constexpr std::uint16_t kDebugAddressMask = 0x3F;

// What a negotiating partner advertises: its abilities up to its speed and
// duplex (a partner set to 100 full offers nothing at 1000).
std::uint8_t Offered(const CopperPartner& partner) {
  std::uint8_t offered = 0;
  for (const AbilityRow& row : kAbilities) {
    const bool within = row.speed < partner.speed || (row.speed == partner.speed && (partner.full_duplex || !row.full_duplex));
    if (within) offered |= row.ability;
  }
  return static_cast<std::uint8_t>(partner.ability & offered);
}

std::uint32_t StoreKey(std::uint8_t space, std::uint16_t page, std::uint8_t reg) {
  return static_cast<std::uint32_t>(space) << 24 | static_cast<std::uint32_t>(page) << 8 | reg;
}

// Whether the window is in the slot's space and on its page.
bool In(const PhyWindow& window, std::uint8_t space, std::uint16_t page) {
  return window.space != kPhyNoSpace && (window.space == kPhyEverySpace || window.space == space) && window.page == page;
}

}  // namespace

struct Phy::Slot {
  enum Type : std::uint8_t {
    kPageSelect, kHighPageSelect, kStandard, kDebugAddress, kDebugData, kWakeupAddress, kWakeupData, kEmiAddress, kEmiData, kStore
  };
  Type type = kStore;
  std::uint8_t space = 0;
  std::uint16_t page = 0;
  std::uint8_t reg = 0;
};

Phy::Phy(const Clock& clock, const PhyKind& kind, std::uint32_t id, std::optional<CopperPartner> partner)
    : clock_(clock), kind_(kind), id_(id), partner_(partner) {
  RestoreDefaults();
  Restart();  // negotiation starts at power-on
  counters_ = {};
}

std::uint8_t Phy::SpaceOf(std::uint8_t address) const {
  if (!kind_.two_spaces) return 0;
  return address == 1 ? 1 : 2;
}

Phy::Slot Phy::Locate(std::uint8_t address, std::uint8_t reg) const {
  Slot slot{.type = Slot::kStore, .space = SpaceOf(address), .page = 0, .reg = reg};
  const PhyPageSelect& select = kind_.select[slot.space];
  if ((select.reg != 0 && reg == select.reg) || (kind_.also.reg != 0 && reg == kind_.also.reg)) {
    slot.type = Slot::kPageSelect;
    slot.page = page_[slot.space];
    return slot;
  }
  if (kind_.high.reg != 0 && reg == kind_.high.reg) {
    slot.type = Slot::kHighPageSelect;
    slot.page = high_page_;
    return slot;
  }
  if (kind_.high.reg != 0 && reg >= kind_.high_from) {
    slot.page = high_page_;
  } else if (reg >= kind_.paged_from) {
    slot.page = page_[slot.space];
  }
  if (In(kind_.debug, slot.space, slot.page)) {
    if (reg == kind_.debug.address) slot.type = Slot::kDebugAddress;
    if (reg == kind_.debug.data) slot.type = Slot::kDebugData;
    if (slot.type != Slot::kStore) return slot;
  }
  if (In(kind_.wakeup, slot.space, slot.page)) {
    if (reg == kind_.wakeup.address) slot.type = Slot::kWakeupAddress;
    if (reg == kind_.wakeup.data) slot.type = Slot::kWakeupData;
    if (slot.type != Slot::kStore) return slot;
  }
  if (In(kind_.extended, slot.space, slot.page)) {
    if (reg == kind_.extended.address) slot.type = Slot::kEmiAddress;
    if (reg == kind_.extended.data) slot.type = Slot::kEmiData;
    if (slot.type != Slot::kStore) return slot;
  }
  if (slot.page == 0 && reg < 16) slot.type = Slot::kStandard;
  return slot;
}

std::uint16_t Phy::Read(std::uint8_t address, std::uint8_t reg) {
  reg &= 0x1F;
  ++counters_.reads;
  std::uint16_t value = 0xFFFF;  // held in reset: nothing drives the data line
  const Slot slot = Locate(address, reg);
  if (!reset_line_ && !silent) value = ReadSlot(slot, address);
  log_.push_back({.write = false, .address = address, .reg = reg, .page = slot.page, .value = value});
  return value;
}

void Phy::Write(std::uint8_t address, std::uint8_t reg, std::uint16_t value) {
  reg &= 0x1F;
  ++counters_.writes;
  const bool was_up = Link().up;
  const Slot slot = Locate(address, reg);
  log_.push_back({.write = true, .address = address, .reg = reg, .page = slot.page, .value = value});
  if (reset_line_) return;
  WriteSlot(slot, value);
  const PhyBits& slow = kind_.slow_mdio;
  if (silent && slow_mode_wakes && slow.mask != 0 && slot.page == slow.page && slot.reg == slow.reg &&
      (value & slow.mask) != 0) {
    silent = false;
  }
  if (was_up && !Link().up) link_latched_low_ = true;
}

std::optional<std::uint16_t> Phy::Frame45(std::uint8_t, std::uint8_t device, Mdio45Op op, std::uint16_t data) {
  if (!kind_.clause45) return std::nullopt;
  switch (op) {
    case Mdio45Op::kAddress:
      if (!reset_line_) mmd_.SetAddress(device, data);
      return data;
    case Mdio45Op::kWrite:
      ++counters_.writes;
      if (!reset_line_) mmd_.Write(device, mmd_.address(device), data);
      return data;
    case Mdio45Op::kRead:
    case Mdio45Op::kReadIncrement: {
      ++counters_.reads;
      if (reset_line_ || silent) return 0xFFFF;  // nothing drives the data line
      const std::uint16_t value = Mmd(device, mmd_.address(device));
      if (op == Mdio45Op::kReadIncrement) mmd_.Step(device);
      return value;
    }
  }
  return std::nullopt;
}

std::uint16_t Phy::ReadSlot(const Slot& slot, std::uint8_t address) {
  switch (slot.type) {
    case Slot::kPageSelect: return static_cast<std::uint16_t>(page_raw_[slot.space] ^ (page_reads_back_wrong ? 1 : 0));
    case Slot::kHighPageSelect: return static_cast<std::uint16_t>(high_page_raw_ ^ (page_reads_back_wrong ? 1 : 0));
    case Slot::kStandard: return ReadStandard(slot.reg);
    case Slot::kDebugAddress: return debug_address_;
    case Slot::kDebugData: return debug_[debug_address_ & kDebugAddressMask];
    case Slot::kWakeupAddress: return wakeup_address_;
    case Slot::kWakeupData: {
      if (!WakeupEnabled()) {
        ++counters_.wakeup_refused;
        return 0;
      }
      const auto found = wakeup_.find(wakeup_address_);
      return found == wakeup_.end() ? 0 : found->second;
    }
    case Slot::kEmiAddress: return emi_address_;
    case Slot::kEmiData: return Emi(emi_address_);
    case Slot::kStore: break;
  }
  std::uint16_t value = Stored(slot.space, slot.page, slot.reg);
  const PhyBits& lock_loss = kind_.lock_loss;
  if (lock_loss_resets > 0 && slot.page == lock_loss.page && slot.reg == lock_loss.reg) value |= lock_loss.mask;
  const PhyLink link = Link();
  // While it loops the PHY measures no cable.
  const CopperPartner& partner = partner_ && !InLoopback() ? *partner_ : kNoCable;
  for (const PhyLiveField& row : kind_.live) {
    if (row.page != slot.page || (row.id != 0 && row.id != id_)) continue;
    if (row.measured && !link.up) continue;
    const std::uint8_t reg = row.reg == kPhyAddressRelative ? static_cast<std::uint8_t>(16 + address) : row.reg;
    if (reg != slot.reg) continue;
    const std::uint16_t live =
        link.up || row.without_link ? row.value(PhyLiveInput{.link = link, .partner = partner, .phy = *this, .channel = row.channel}) : 0;
    value = static_cast<std::uint16_t>((value & ~row.mask) | (live & row.mask));
  }
  const std::optional<PhyRegisterAt>& settling = kind_.settling;
  if (settling && slot.page == settling->page && slot.reg == settling->reg && mac_interface_unsettled_reads != 0) {
    // Still settling: no two reads in a row agree, nor the last with the value.
    value ^= static_cast<std::uint16_t>(mac_interface_unsettled_reads);
    --mac_interface_unsettled_reads;
  }
  const std::optional<PhyRegisterAt>& counters = kind_.clear_on_read;
  if (counters && slot.page == counters->page && slot.reg >= counters->reg) {
    store_.erase(StoreKey(slot.space, slot.page, slot.reg));  // counters clear when read
  }
  return value;
}

void Phy::WriteSlot(const Slot& slot, std::uint16_t value) {
  switch (slot.type) {
    case Slot::kPageSelect: {
      const std::uint8_t shift = slot.reg == kind_.select[slot.space].reg ? kind_.select[slot.space].shift : kind_.also.shift;
      page_raw_[slot.space] = value;
      page_[slot.space] = static_cast<std::uint16_t>(value >> shift);
      return;
    }
    case Slot::kHighPageSelect:
      high_page_raw_ = value;
      high_page_ = static_cast<std::uint16_t>(value >> kind_.high.shift);
      return;
    case Slot::kStandard: WriteStandard(slot.reg, value); return;
    // The window's two registers also keep what was last written in the
    // store, so a look at them reads as a plain register would.
    case Slot::kDebugAddress: debug_address_ = value; break;
    case Slot::kDebugData: debug_[debug_address_ & kDebugAddressMask] = value; break;
    case Slot::kWakeupAddress: wakeup_address_ = value; return;
    case Slot::kEmiAddress: emi_address_ = value; return;
    case Slot::kEmiData: emi_[emi_address_] = value; return;
    case Slot::kWakeupData:
      if (!WakeupEnabled()) {
        ++counters_.wakeup_refused;
        return;
      }
      wakeup_[wakeup_address_] = value;
      return;
    case Slot::kStore: break;
  }
  store_[StoreKey(slot.space, slot.page, slot.reg)] = value;
}

bool Phy::WakeupEnabled() const {
  const PhyBits& enable = kind_.wakeup_enable;
  return (Stored(kind_.wakeup.space, enable.page, enable.reg) & enable.mask) != 0;
}

std::uint16_t Phy::Stored(std::uint8_t space, std::uint16_t page, std::uint8_t reg) const {
  const auto found = store_.find(StoreKey(space, page, reg));
  if (found != store_.end()) return found->second;
  if (page == 0 && reg == 4) return kAdvertisementDefault;
  if (page == 0 && reg == 9) return kind_.fast_only ? 0 : kGigControlDefault;
  for (const PhyRegisterDefault& row : kind_.defaults) {
    if (row.page == page && row.reg == reg) return row.value;
  }
  return 0;
}

std::uint16_t Phy::ReadStandard(std::uint8_t reg) {
  const bool complete = negotiated_.autoneg_complete && AutonegOn() && Settled();
  switch (reg) {
    case 0: return static_cast<std::uint16_t>(control_ | (InReset() ? kReset : 0));
    case 1: {
      const bool up = Link().up && !link_latched_low_;
      link_latched_low_ = false;
      return static_cast<std::uint16_t>((kind_.fast_only ? kFastStatusAbilities : kStatusAbilities) |
                                        (up ? kStatusLink : 0) | (complete ? kStatusAutonegComplete : 0));
    }
    case 2: return static_cast<std::uint16_t>(id_ >> 16);
    case 3: return static_cast<std::uint16_t>(id_);
    case 5: {
      if (!complete || partner_->ability == 0) return 0;
      std::uint16_t value = kSelector | kAcknowledge;
      for (const AbilityRow& row : kAbilities) {
        if (row.reg == 4 && (Offered(*partner_) & row.ability) != 0) value |= row.partner;
      }
      if (partner_->pause) value |= kPause;
      if (partner_->asym_pause) value |= kAsymPause;
      return value;
    }
    case 6: {
      std::uint16_t value = complete && partner_->ability != 0 ? kExpansionPartnerAutoneg : 0;
      if (partner_ && partner_->link && partner_->parallel_detection_fault && AutonegOn() && Settled()) {
        value |= kParallelDetectionFault;
      }
      return value;
    }
    case 10: {
      std::uint16_t value = 0;
      if (complete) {
        for (const AbilityRow& row : kAbilities) {
          if (row.reg == 9 && (Offered(*partner_) & row.ability) != 0) value |= row.partner;
        }
      }
      const PhyLink link = Link();
      if (link.up && link.speed == 1000) value |= kLocalReceiverOk | kRemoteReceiverOk;
      return static_cast<std::uint16_t>(value | IdleErrors());
    }
    case kMmdControl: return mmd_control_;
    case kMmdData: return ReadMmdData();
    case 15:
      return kind_.fast_only ? 0 : kExtendedStatus;
    default: return Stored(0, 0, reg);
  }
}

void Phy::WriteStandard(std::uint8_t reg, std::uint16_t value) {
  switch (reg) {
    case 0: WriteControl(value); return;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 10:
    case 15: return;  // read-only
    case kMmdControl: mmd_control_ = value; return;
    case kMmdData: WriteMmdData(value); return;
    default: store_[StoreKey(0, 0, reg)] = value; return;
  }
}

void Phy::WriteControl(std::uint16_t value) {
  const std::uint16_t before = control_;
  control_ = static_cast<std::uint16_t>(value & ~(kReset | kRestartAutoneg));
  if ((control_ & kLoopback) != 0 && (before & kLoopback) == 0) {
    ++counters_.loopback_entries;
    if (counters_.loopback_entries < loopback_takes_on_entry) control_ &= static_cast<std::uint16_t>(~kLoopback);
  }
  if ((value & kReset) != 0) {
    // A software reset commits what the register now says (the speed and
    // duplex written with it): the settings stay, the link starts again.
    ++counters_.software_resets;
    reset_done_at_ = clock_.Now() + reset_ns;
    Restart();
    return;
  }
  const bool powered_up = (before & kPowerDown) != 0 && (control_ & kPowerDown) == 0;
  const bool restart = (value & kRestartAutoneg) != 0 && AutonegOn();
  if (powered_up || restart || ((before ^ control_) & kLinkSetting) != 0) Restart();
}

std::uint16_t Phy::ReadMmdData() {
  const std::uint8_t device = mmd_control_ & MmdSpace::kDeviceMask;
  const auto function = static_cast<MmdFunction>(mmd_control_ >> kMmdFunctionShift);
  if (function == kMmdAddress) return mmd_.address(device);
  const std::uint16_t value = Mmd(device, mmd_.address(device));
  if (function == kMmdDataIncrement) mmd_.Step(device);
  return value;
}

void Phy::WriteMmdData(std::uint16_t value) {
  const std::uint8_t device = mmd_control_ & MmdSpace::kDeviceMask;
  const auto function = static_cast<MmdFunction>(mmd_control_ >> kMmdFunctionShift);
  if (function == kMmdAddress) {
    mmd_.SetAddress(device, value);
    return;
  }
  mmd_.Write(device, mmd_.address(device), value);
  if (function != kMmdDataPlain) mmd_.Step(device);
}

std::uint16_t Phy::IdleErrors() {
  const std::uint64_t now = clock_.Now();
  const PhyLink link = Link();
  std::uint64_t count = 0;
  const CopperPartner& partner = partner_ ? *partner_ : kNoCable;
  if (link.up && link.speed == 1000 && !InLoopback() && partner.idle_errors_per_ms != 0) {
    const std::uint64_t from = std::max({idle_from_, link_at_, reset_done_at_});
    if (now > from) {
      const std::uint64_t total = (now - from) * partner.idle_errors_per_ms + idle_carry_;
      count = std::min<std::uint64_t>(total / kMillisecond, kIdleErrorMax);
      idle_carry_ = total % kMillisecond;
    }
  } else {
    idle_carry_ = 0;
  }
  idle_from_ = now;
  return static_cast<std::uint16_t>(count);
}

bool Phy::AutonegOn() const { return (control_ & kAutonegEnable) != 0; }

bool Phy::InReset() const { return reset_line_ || clock_.Now() < reset_done_at_; }

bool Phy::Settled() const { return !InReset() && (control_ & kPowerDown) == 0 && clock_.Now() >= link_at_; }

PhyLink Phy::Link() const { return Settled() ? negotiated_.link : PhyLink{}; }

bool Phy::InLoopback() const { return (control_ & kLoopback) != 0; }

void Phy::Restart() {
  if (AutonegOn()) ++counters_.autoneg_restarts;
  negotiated_ = Resolve();
  const std::uint64_t takes = InLoopback() ? loopback_link_ns : AutonegOn() ? autoneg_ns : forced_link_ns;
  link_at_ = std::max(clock_.Now(), reset_done_at_) + takes;
}

Phy::Negotiated Phy::Resolve() const {
  Negotiated result;
  // A 10/100 part has no bit 6: only bit 13 picks the speed.
  const bool gigabit_bit = !kind_.fast_only && (control_ & kSpeed1000) != 0;
  const std::uint16_t forced_speed = gigabit_bit && (control_ & kSpeed100) == 0 ? 1000
                                     : (control_ & kSpeed100) != 0              ? 100
                                                                                : 10;
  const bool forced_full = (control_ & kFullDuplex) != 0;
  if (InLoopback()) {
    // Looped inside the PHY: the cable and the partner play no part.
    result.link = PhyLink{.up = true, .speed = forced_speed, .full_duplex = forced_full, .downshifted = false};
    return result;
  }
  if (!partner_ || !partner_->link) return result;
  const CopperPartner& partner = *partner_;
  const auto at = [](std::uint16_t speed, bool full, bool downshifted) {
    return PhyLink{.up = true, .speed = speed, .full_duplex = full, .downshifted = downshifted};
  };
  if (AutonegOn()) {
    if (partner.parallel_detection_fault) return result;
    result.autoneg_complete = true;
    if (partner.ability == 0) {
      // Parallel detection finds a forced partner's speed, never its duplex.
      if (partner.speed == 1000) return result;
      for (const AbilityRow& row : kAbilities) {
        if (row.speed == partner.speed && (Stored(0, 0, row.reg) & row.bit) != 0) {
          result.link = at(partner.speed, false, false);
          break;
        }
      }
      return result;
    }
    bool downshifted = false;
    for (const AbilityRow& row : kAbilities) {
      if ((Stored(0, 0, row.reg) & row.bit) == 0 || (Offered(partner) & row.ability) == 0) continue;
      if (row.speed == 1000 && kind_.fast_only) continue;
      if (row.speed == 1000 && partner.downshift) {
        downshifted = true;
        continue;
      }
      result.link = at(row.speed, row.full_duplex, downshifted);
      break;
    }
    return result;
  }
  const std::uint16_t speed = forced_speed;
  const bool full = forced_full;
  if (speed == 1000 && partner.downshift) return result;
  const bool partner_runs_it = partner.ability == 0
                                   ? partner.speed == speed
                                   : std::any_of(std::begin(kAbilities), std::end(kAbilities), [&](const AbilityRow& row) {
                                       return row.speed == speed && (Offered(partner) & row.ability) != 0;
                                     });
  if (partner_runs_it) result.link = at(speed, full, false);
  return result;
}

void Phy::RestoreDefaults() {
  control_ = kind_.fast_only ? kFastControlDefault : kControlDefault;
  page_ = {};
  page_raw_ = {};
  high_page_ = 0;
  high_page_raw_ = 0;
  debug_address_ = 0;
  debug_ = {};
  wakeup_address_ = 0;
  wakeup_.clear();
  mmd_control_ = 0;
  mmd_.Reset();
  if (HasEee()) mmd_.Poke(kMmdAutoneg, kMmdEeeAdvertisement, kEeeAt100 | kEeeAt1000);
  store_.clear();
}

bool Phy::HasEee() const { return std::find(kind_.eee_parts.begin(), kind_.eee_parts.end(), id_) != kind_.eee_parts.end(); }

void Phy::SetResetLine(bool asserted) {
  const bool was_up = Link().up;
  if (asserted && !reset_line_) {
    ++counters_.hardware_resets;
    if (lock_loss_resets > 0) --lock_loss_resets;
    RestoreDefaults();
  }
  if (!asserted && reset_line_) {
    reset_line_ = false;
    reset_done_at_ = clock_.Now() + reset_ns;
    Restart();
  }
  reset_line_ = asserted;
  if (was_up && !Link().up) link_latched_low_ = true;
}

void Phy::SetPartner(std::optional<CopperPartner> partner) {
  const bool was_up = Link().up;
  partner_ = partner;
  Restart();
  if (was_up && !Link().up) link_latched_low_ = true;
}

void Phy::PoweredLongAgo() {
  if (!InReset()) link_at_ = std::min(link_at_, clock_.Now());
}

std::uint16_t Phy::Emi(std::uint16_t address) const {
  const auto found = emi_.find(address);
  return found == emi_.end() ? 0 : found->second;
}

std::uint16_t Phy::Peek(std::uint16_t page, std::uint8_t reg, std::uint8_t space) const {
  return Stored(SpaceOf(space), page, reg);
}

void Phy::Poke(std::uint16_t page, std::uint8_t reg, std::uint16_t value, std::uint8_t space) {
  store_[StoreKey(SpaceOf(space), page, reg)] = value;
}

std::uint16_t Phy::WakeupRegister(std::uint16_t number) const {
  const auto found = wakeup_.find(number);
  return found == wakeup_.end() ? 0 : found->second;
}

std::uint16_t Phy::DebugRegister(std::uint8_t number) const { return debug_[number & kDebugAddressMask]; }

std::uint16_t Phy::SelectedPage(std::uint8_t address) const { return page_[SpaceOf(address)]; }

std::uint16_t Phy::Mmd(std::uint8_t device, std::uint16_t reg) const {
  std::uint16_t value = mmd_.Peek(device, reg);
  if ((device & MmdSpace::kDeviceMask) == kMmdPcs && reg == kMmdPcsStatus && HasEee()) {
    // Low-power idle runs on a link both ends advertise EEE for.
    const PhyLink link = Link();
    const std::uint16_t wanted = link.speed == 1000 ? kEeeAt1000 : link.speed == 100 ? kEeeAt100 : 0;
    const bool idle = link.up && wanted != 0 && partner_ && partner_->eee && (Mmd(kMmdAutoneg, kMmdEeeAdvertisement) & wanted) != 0;
    value = static_cast<std::uint16_t>((value & ~kLowPowerIdle) | (idle ? kLowPowerIdle : 0));
  }
  return value;
}

}  // namespace sim
