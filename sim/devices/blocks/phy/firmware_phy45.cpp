#include "sim/devices/blocks/phy/firmware_phy45.h"

namespace sim {

const FirmwarePhy45Kind kFirmwarePhy10g = {
    .name = "firmware10g",
    .id = 0x03625D10,
    .start = {.device = 1, .reg = 0xC300, .value = 0x0002},
    .heartbeat = {.device = 3, .reg = 0xD7EE},
    .state = {.device = 3, .reg = 0xD7FD},
    .booting = 0x10,
    .ready = 0x30,
    .link_state = 0x40,
    .nudge = {.device = 3, .reg = 0xE854},
    .nudge_first = 0x00C0,
    .nudge_second = 0x0040,
    .link = {.device = 3, .reg = 0x21, .value = 0x8000},
    .speed = {.device = 7, .reg = 0x30},
    .speed_10g = 0x19,
    .speed_1g = 0x03,
    .loopback = {.device = 4, .reg = 0xC000, .value = 0x4000},
};

namespace {
constexpr std::uint16_t kResetBit = 0x8000;
}  // namespace

FirmwarePhy45::FirmwarePhy45(const Clock& clock, const FirmwarePhy45Kind& kind, std::uint32_t id,
                             std::optional<Phy45Partner> partner)
    : clock_(clock), kind_(kind), id_(id != 0 ? id : kind.id), partner_(partner), mmds_(kind.registers) {}

void FirmwarePhy45::Reset() {
  mmds_.Reset();
  started_at_.reset();
  booting_from_.reset();
  nudge_half_ = false;
}

bool FirmwarePhy45::Ready() const {
  return started_at_ && booting_from_ && !never_ready && clock_.Now() >= *booting_from_ + ready_ns;
}

bool FirmwarePhy45::InLoopback() const {
  return kind_.loopback.value != 0 &&
         (mmds_.Peek(kind_.loopback.device, kind_.loopback.reg) & kind_.loopback.value) == kind_.loopback.value;
}

Phy45Link FirmwarePhy45::Link() const {
  // The loopback turns at the PHY's MAC side: it needs no firmware.
  if (InLoopback()) return {.up = true, .speed = 10000};
  if (!Ready()) return {};
  if (!partner_ || !partner_->link) return {};
  const std::uint16_t speed = partner_->Offers(10000) ? 10000 : partner_->Offers(1000) ? 1000 : 0;
  if (speed == 0) return {};
  return {.up = true, .speed = speed};
}

std::uint16_t FirmwarePhy45::ReadRegister(std::uint8_t device, std::uint16_t reg) const {
  if (reg == Phy45::kIdentifierHigh) return static_cast<std::uint16_t>(id_ >> 16);
  if (reg == Phy45::kIdentifierLow) return static_cast<std::uint16_t>(id_);
  if (Is(kind_.heartbeat, device, reg)) {
    if (!started_at_ || heartbeat_stuck) return 0;
    return static_cast<std::uint16_t>((clock_.Now() - *started_at_) / heartbeat_ns);
  }
  if (Is(kind_.state, device, reg)) {
    if (!started_at_ || !booting_from_) return 0;
    if (!Ready()) return kind_.booting;
    return Link().up ? static_cast<std::uint16_t>(kind_.ready | kind_.link_state) : kind_.ready;
  }
  const std::uint16_t stored = mmds_.Peek(device, reg);
  if (Is(kind_.link, device, reg)) {
    return Link().up ? static_cast<std::uint16_t>(stored | kind_.link.value)
                     : static_cast<std::uint16_t>(stored & ~kind_.link.value);
  }
  if (Is(kind_.speed, device, reg)) {
    const Phy45Link link = Link();
    return !link.up ? 0 : link.speed == 10000 ? kind_.speed_10g : kind_.speed_1g;
  }
  return stored;
}

std::uint16_t FirmwarePhy45::Peek(std::uint8_t device, std::uint16_t reg) const { return ReadRegister(device, reg); }

void FirmwarePhy45::WriteRegister(std::uint8_t device, std::uint16_t reg, std::uint16_t value) {
  if (device == 1 && reg == 0 && (value & kResetBit) != 0) {
    Reset();
    return;
  }
  mmds_.Write(device, reg, value);
  if (Is(kind_.start, device, reg)) {
    if (value == kind_.start.value && !dead) {
      started_at_ = clock_.Now();
      if (!needs_nudge) booting_from_ = clock_.Now();
    } else {
      started_at_.reset();
      booting_from_.reset();
    }
  }
  if (Is(kind_.nudge, device, reg) && started_at_) {
    if (value == kind_.nudge_first) {
      nudge_half_ = true;
    } else if (value == kind_.nudge_second && nudge_half_) {
      nudge_half_ = false;
      if (!booting_from_) booting_from_ = clock_.Now();
    }
  }
}

std::uint16_t FirmwarePhy45::Read(std::uint8_t, std::uint8_t) { return 0xFFFF; }
void FirmwarePhy45::Write(std::uint8_t, std::uint8_t, std::uint16_t) {}

std::optional<std::uint16_t> FirmwarePhy45::Frame45(std::uint8_t address, std::uint8_t device, Mdio45Op op,
                                                    std::uint16_t data) {
  device &= MmdSpace::kDeviceMask;
  const std::uint16_t reg = mmds_.address(device);
  Phy45Access access{.op = op, .address = address, .device = device, .reg = reg, .value = data, .answered = true};
  std::optional<std::uint16_t> answer = data;
  switch (op) {
    case Mdio45Op::kAddress:
      mmds_.SetAddress(device, data);
      access.reg = data;
      break;
    case Mdio45Op::kWrite:
      WriteRegister(device, reg, data);
      break;
    case Mdio45Op::kRead:
    case Mdio45Op::kReadIncrement:
      answer = ReadRegister(device, reg);
      access.value = *answer;
      if (op == Mdio45Op::kReadIncrement) mmds_.Step(device);
      break;
  }
  log_.push_back(access);
  return answer;
}

}  // namespace sim
