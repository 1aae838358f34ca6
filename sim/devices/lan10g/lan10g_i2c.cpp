// The I2C bus on the pin register: bit-banged lines without enable or
// let-go bits, an SFP module plugged in or not, the board's thermal sensor;
// the bus a device's two functions share and its claim, and the module's
// rate-select pins.
#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr I2cLineBits kLines = {.offset = kI2cControl,
                                .enable = 0,
                                .clock_out = kI2cClockOut,
                                .data_out = kI2cDataOut,
                                .data_release = 0,
                                .data_in = kI2cDataIn,
                                .clock_release = 0,
                                .clock_in = kI2cClockIn};

}  // namespace

void Lan10g::AddI2c() {
  state_->i2c_lines = std::make_unique<I2cBitBang>(*state_->bus, kLines, &clock_);
  state_->i2c_lines->Wire(registers);
  registers.OnWrite(kPins, [this](RegisterFile&, std::uint32_t, std::uint64_t) { PinsWritten(); });
  registers.OnRead(kPins, [this](RegisterFile&, std::uint32_t) { PinsRead(); });
}

void Lan10g::ShareI2c(Lan10g& owner) {
  const bool logging = state_->i2c_lines->transfers.logging;
  state_->bus = &owner.i2c();
  state_->bus_peer = &owner;
  owner.state_->bus_peer = this;
  state_->i2c_lines = std::make_unique<I2cBitBang>(*state_->bus, kLines, &clock_);
  state_->i2c_lines->Wire(registers);
  state_->i2c_lines->transfers.logging = logging;
  AttachSfp();
  if (state_->thermal) state_->thermal->AttachTo(*state_->bus, kThermalSensor >> 1);
}

void Lan10g::PinsWritten() {
  const auto pins = static_cast<std::uint32_t>(registers.Value(kPins));
  if (state_->sfp) state_->sfp->rate_pins = (pins & kPinRateSelectOut) != 0 && (pins & kPinRateSelect) != 0;
  if (!shared_i2c) return;
  if ((pins & kPinBusRequest) == 0) {
    registers.ClearBits(kPins, kPinBusGrant);
    state_->bus_grant_reads.reset();
  } else if ((pins & kPinBusGrant) == 0 && !state_->bus_grant_reads && i2c_grant_reads) {
    state_->bus_grant_reads = *i2c_grant_reads;
  }
}

void Lan10g::PinsRead() {
  std::optional<std::uint32_t>& left = state_->bus_grant_reads;
  if (!left) return;
  if (*left > 0) {
    --*left;
    return;
  }
  if (state_->bus_peer != nullptr && state_->bus_peer->HoldsI2c()) return;
  registers.SetBits(kPins, kPinBusGrant);
  left.reset();
}

bool Lan10g::HoldsI2c() const { return (registers.Value(kPins) & kPinBusGrant) != 0; }

I2cBus& Lan10g::i2c() { return *state_->bus; }
I2cBitBang& Lan10g::i2c_lines() { return *state_->i2c_lines; }

SfpModule& Lan10g::UseSfp(const std::vector<std::uint8_t>& image) {
  RemoveSfp();
  state_->sfp = std::make_unique<SfpModule>(image);
  AttachSfp();
  return *state_->sfp;
}

// The cage is wired to the pins' bus and to the PHY's own (which an `nl`
// PHY reaches through its I2C window).
void Lan10g::AttachSfp() {
  if (!state_->sfp) return;
  state_->sfp->AttachTo(*state_->bus, kSfpEeprom >> 1);
  PinsWritten();  // the pins it finds
  if (state_->phy) state_->sfp->AttachTo(state_->phy->i2c, kSfpEeprom >> 1);
}

void Lan10g::RemoveSfp() {
  if (!state_->sfp) return;
  for (I2cBus* bus : {state_->bus, state_->phy ? &state_->phy->i2c : nullptr}) {
    if (bus == nullptr) continue;
    bus->Detach(kSfpEeprom >> 1);
    bus->Detach(kSfpDiagnostics >> 1);
  }
  state_->sfp.reset();
}

SfpModule* Lan10g::sfp() { return state_->sfp.get(); }

ThermalSensor& Lan10g::UseThermalSensor() {
  state_->thermal = std::make_unique<ThermalSensor>();
  state_->thermal->AttachTo(*state_->bus, kThermalSensor >> 1);
  return *state_->thermal;
}

ThermalSensor* Lan10g::thermal_sensor() { return state_->thermal.get(); }

}  // namespace sim
