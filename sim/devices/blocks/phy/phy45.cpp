#include "sim/devices/blocks/phy/phy45.h"

#include <bit>

namespace sim {
namespace {

constexpr std::uint16_t kControl = 0;
constexpr std::uint16_t kStatus = 1;
constexpr std::uint16_t kSpeedAbility = 4;
constexpr std::uint16_t kReset = 0x8000;  // register 0
constexpr std::uint16_t kLinkStatus = 0x0004;  // register 1
// The MMDs whose register 0 bit 15 resets the PHY, and each one's loopback bit.
struct ResetMmd {
  std::uint8_t device;
  std::uint16_t loopback;
};
constexpr ResetMmd kResetMmds[] = {{1, 0x0001}, {3, 0x4000}, {4, 0x4000}};
// Speed ability 1.4.
constexpr std::uint16_t kAble10G = 0x0001;
constexpr std::uint16_t kAble1G = 0x0010;
constexpr std::uint16_t kAble100M = 0x0020;
// Auto-negotiation, MMD 7.
constexpr std::uint8_t kAn = 7;
constexpr std::uint16_t kAnEnable = 0x1000;   // 7.0
constexpr std::uint16_t kAnRestart = 0x0200;  // 7.0, self-clearing
constexpr std::uint16_t kAnComplete = 0x0020;  // 7.1
constexpr std::uint16_t kAnAdvertisement = 0x10;
constexpr std::uint16_t kAdvertise100M = 0x0100;
constexpr std::uint16_t kAnPartner = 0x13;  // base page: bit 8 100 Mb/s
constexpr std::uint16_t kAn10GControl = 0x20;
constexpr std::uint16_t kAdvertise10G = 0x1000;
constexpr std::uint16_t kAn10GStatus = 0x21;  // bit 11: the partner offers 10 Gb/s
constexpr std::uint16_t kPartner10G = 0x0800;
// The I2C window's status.
constexpr std::uint16_t kI2cRead = 0x0100;  // command: the address byte's bit 0
constexpr std::uint8_t kI2cRunning = 3;
constexpr std::uint8_t kI2cPassed = 1;
constexpr std::uint8_t kI2cFailed = 2;

bool ReadOnly(std::uint16_t reg) {
  return reg == Phy45::kIdentifierHigh || reg == Phy45::kIdentifierLow || reg == Phy45::kDevicesLow ||
         reg == Phy45::kDevicesHigh;
}

}  // namespace

Phy45::Phy45(const Clock& clock, const Phy45Kind& kind, std::uint32_t id, std::optional<Phy45Partner> partner)
    : clock_(clock), kind_(kind), id_(id), partner_(partner), mmds_(kind.registers), latched_(kind.live.size(), true) {
  Restart();
}

bool Phy45::Has(std::uint8_t device) const { return device < MmdSpace::kDevices && (kind_.devices >> device & 1) != 0; }

bool Phy45::InReset() const { return reset_line_ || (reset_until_ && (reset_stuck || clock_.Now() < *reset_until_)); }

bool Phy45::InLoopback() const {
  for (const ResetMmd& mmd : kResetMmds) {
    if (Has(mmd.device) && (mmds_.Peek(mmd.device, kControl) & mmd.loopback) != 0) return true;
  }
  return false;
}

bool Phy45::InLineLoopback() const {
  const Mmd45Bits& control = kind_.line_loopback.control;
  if (control.mask == 0) return false;
  if (clock_.Now() < line_changed_at_ + line_loopback_ns) return line_before_;
  return (mmds_.Peek(control.device, control.reg) & control.mask) != 0;
}

void Phy45::Restart() {
  negotiated_at_ = clock_.Now() + autoneg_ns;
  latched_.assign(latched_.size(), true);
}

void Phy45::SetPartner(std::optional<Phy45Partner> partner) {
  partner_ = partner;
  Restart();
}

void Phy45::PoweredLongAgo() {
  negotiated_at_ = clock_.Now();
  NoteLink();
}

void Phy45::StartReset() {
  mmds_.Reset();
  line_before_ = false;
  line_changed_at_ = 0;
  reset_until_ = clock_.Now() + reset_ns;
  i2c_until_.reset();
  i2c_status_ = 0;
  latched_.assign(latched_.size(), true);
}

void Phy45::SetResetLine(bool asserted) {
  if (asserted && !reset_line_) {
    StartReset();
    reset_until_.reset();
  }
  if (!asserted && reset_line_) Restart();
  reset_line_ = asserted;
}

void Phy45::Settle() {
  if (reset_until_ && !reset_stuck && clock_.Now() >= *reset_until_) {
    negotiated_at_ = *reset_until_ + autoneg_ns;
    reset_until_.reset();
  }
  if (i2c_until_ && clock_.Now() >= *i2c_until_) {
    i2c_until_.reset();
    const std::uint16_t command = mmds_.Peek(kind_.i2c.device, kind_.i2c.command);
    const std::optional<I2cBytes> bytes = i2c.Read(static_cast<std::uint8_t>(command >> 9), static_cast<std::uint8_t>(command));
    i2c_status_ = bytes ? kI2cPassed : kI2cFailed;
    if (bytes) mmds_.Poke(kind_.i2c.device, kind_.i2c.data, static_cast<std::uint16_t>(bytes->first << 8));
  }
  NoteLink();
}

Phy45::Negotiated Phy45::Resolve() const {
  Negotiated result;
  if (InReset()) return result;
  if (InLoopback() || InLineLoopback()) {
    result.link = {.up = true, .speed = 10000};
    return result;
  }
  if (!partner_ || !partner_->link) return result;
  if (!Negotiates()) {
    result.link = {.up = true, .speed = 10000};
    return result;
  }
  if ((mmds_.Peek(kAn, kControl) & kAnEnable) == 0 || clock_.Now() < negotiated_at_) return result;
  const std::uint16_t able = mmds_.Peek(1, kSpeedAbility);
  const Mmd45Bits& gigabit = kind_.gigabit_advertisement;
  const bool offers_1g = gigabit.mask != 0 && (mmds_.Peek(gigabit.device, gigabit.reg) & gigabit.mask) == gigabit.mask;
  if ((able & kAble10G) != 0 && (mmds_.Peek(kAn, kAn10GControl) & kAdvertise10G) != 0 && partner_->Offers(10000)) {
    result.link.speed = 10000;
  } else if ((able & kAble1G) != 0 && offers_1g && partner_->Offers(1000)) {
    result.link.speed = 1000;
  } else if ((able & kAble100M) != 0 && (mmds_.Peek(kAn, kAnAdvertisement) & kAdvertise100M) != 0 &&
             partner_->Offers(100)) {
    result.link.speed = 100;
  }
  result.link.up = result.link.speed != 0;
  result.complete = result.link.up;
  return result;
}

Phy45Link Phy45::Link() const { return Resolve().link; }

void Phy45::NoteLink() {
  const Phy45Link link = Link();
  for (std::size_t i = 0; i < kind_.live.size(); ++i) {
    if (kind_.live[i].latched_low && LiveValue(kind_.live[i], link) != kind_.live[i].mask) latched_[i] = true;
  }
}

std::uint16_t Phy45::LiveValue(const Phy45LiveField& field, const Phy45Link& link) const {
  bool on = false;
  switch (field.shows) {
    case Phy45Shows::kLinkUp: on = link.up; break;
    case Phy45Shows::kLinkDown: on = !link.up; break;
    case Phy45Shows::kAt1G: on = link.up && link.speed == 1000; break;
    case Phy45Shows::kOverTemperature: on = over_temperature; break;
    case Phy45Shows::kTemperature:
      return static_cast<std::uint16_t>((temperature << std::countr_zero(field.mask)) & field.mask);
  }
  return on ? field.mask : 0;
}

std::uint16_t Phy45::Value(std::uint8_t device, std::uint16_t reg, const std::vector<bool>& latched) const {
  switch (reg) {
    case kIdentifierHigh: return static_cast<std::uint16_t>(id_ >> 16);
    case kIdentifierLow: return static_cast<std::uint16_t>(id_);
    case kDevicesLow: return static_cast<std::uint16_t>(kind_.devices);
    case kDevicesHigh: return static_cast<std::uint16_t>(kind_.devices >> 16);
    default: break;
  }
  std::uint16_t value = mmds_.Peek(device, reg);
  const Negotiated negotiated = Resolve();
  const Phy45Link& link = negotiated.link;
  auto show = [&value](std::uint16_t mask, bool on) {
    value = static_cast<std::uint16_t>((value & ~mask) | (on ? mask : 0));
  };
  if (reg == kControl && InReset()) {
    for (const ResetMmd& mmd : kResetMmds) {
      if (mmd.device == device) value |= kReset;
    }
  }
  if (reg == kStatus && (device == 1 || device == 3 || device == kAn)) show(kLinkStatus, link.up);
  if (device == kAn && Negotiates()) {
    if (reg == kStatus) show(kAnComplete, negotiated.complete);
    const bool offered = negotiated.complete;
    if (reg == kAnPartner) show(kAdvertise100M, offered && partner_->Offers(100));
    if (reg == kAn10GStatus) show(kPartner10G, offered && partner_->Offers(10000));
  }
  for (std::size_t i = 0; i < kind_.live.size(); ++i) {
    const Phy45LiveField& field = kind_.live[i];
    if (field.device != device || field.reg != reg) continue;
    const std::uint16_t shown = field.latched_low && latched[i] ? 0 : LiveValue(field, link);
    value = static_cast<std::uint16_t>((value & ~field.mask) | shown);
  }
  const Phy45LineLoopback& line = kind_.line_loopback;
  if (line.control.mask != 0 && device == line.state.device && reg == line.state.reg) {
    const std::uint16_t state = InLineLoopback() ? line.looped : line.released;
    value = static_cast<std::uint16_t>((value & ~line.state.mask) |
                                       ((state << std::countr_zero(line.state.mask)) & line.state.mask));
  }
  const Phy45I2cWindow& window = kind_.i2c;
  if (window.command != 0 && device == window.device && reg == window.status) {
    value = static_cast<std::uint16_t>((value & ~0x3u) | (i2c_until_ ? kI2cRunning : i2c_status_));
  }
  return value;
}

std::uint16_t Phy45::Peek(std::uint8_t device, std::uint16_t reg) const { return Value(device, reg, latched_); }

bool Phy45::IsCounter(std::uint8_t device, std::uint16_t reg) const {
  const std::optional<Mmd45Range>& range = kind_.clear_on_read;
  return range && device == range->device && reg >= range->first && reg <= range->last;
}

std::uint16_t Phy45::ReadRegister(std::uint8_t device, std::uint16_t reg) {
  const std::uint16_t value = Value(device, reg, latched_);
  // A latched field read shows the state from now on.
  const Phy45Link link = Link();
  for (std::size_t i = 0; i < kind_.live.size(); ++i) {
    const Phy45LiveField& field = kind_.live[i];
    if (field.latched_low && field.device == device && field.reg == reg) {
      latched_[i] = LiveValue(field, link) != field.mask;
    }
  }
  if (IsCounter(device, reg)) mmds_.Poke(device, reg, 0);
  return value;
}

void Phy45::WriteRegister(std::uint8_t device, std::uint16_t reg, std::uint16_t value) {
  if (ReadOnly(reg)) return;
  if (reg == kControl && (value & kReset) != 0) {
    for (const ResetMmd& mmd : kResetMmds) {
      if (mmd.device == device) return StartReset();
    }
  }
  if (device == kAn && reg == kControl) {
    if ((value & kAnRestart) != 0) Restart();
    value &= static_cast<std::uint16_t>(~kAnRestart);
  }
  const Mmd45Bits& line = kind_.line_loopback.control;
  const bool line_settled = InLineLoopback();
  const bool line_was = line.mask != 0 && (mmds_.Peek(line.device, line.reg) & line.mask) != 0;
  mmds_.Write(device, reg, value);
  if (line.mask != 0 && device == line.device && reg == line.reg && ((value & line.mask) != 0) != line_was) {
    line_before_ = line_settled;
    line_changed_at_ = clock_.Now();
  }
  const Phy45I2cWindow& window = kind_.i2c;
  if (window.command != 0 && device == window.device && reg == window.command) {
    if ((value & kI2cRead) != 0) {
      i2c_until_ = clock_.Now() + i2c_ns;
    } else {
      i2c_status_ = kI2cFailed;  // the window only reads
    }
  }
}

std::uint16_t Phy45::Read(std::uint8_t, std::uint8_t) { return 0xFFFF; }

void Phy45::Write(std::uint8_t, std::uint8_t, std::uint16_t) {}

std::optional<std::uint16_t> Phy45::Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op, std::uint16_t data) {
  Settle();
  Phy45Access access{.op = op, .address = address, .device = device, .reg = mmds_.address(device), .value = data};
  std::optional<std::uint16_t> answer;
  if (!reset_line_ && Has(device)) {
    switch (op) {
      case Mdio45Op::kAddress:
        mmds_.SetAddress(device, data);
        access.reg = data;
        answer = data;
        break;
      case Mdio45Op::kWrite:
        WriteRegister(device, access.reg, data);
        answer = data;
        break;
      case Mdio45Op::kRead:
      case Mdio45Op::kReadIncrement:
        answer = ReadRegister(device, access.reg);
        access.value = *answer;
        if (op == Mdio45Op::kReadIncrement) mmds_.Step(device);
        break;
    }
  }
  access.answered = answer.has_value();
  log_.push_back(access);
  return answer;
}

}  // namespace sim
