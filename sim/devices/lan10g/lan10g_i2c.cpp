// The I2C bus on the pin register: bit-banged lines without enable or
// let-go bits, an SFP module plugged in or not, the board's thermal sensor.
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
  state_->i2c_lines = std::make_unique<I2cBitBang>(state_->i2c, kLines, &clock_);
  state_->i2c_lines->Wire(registers);
}

I2cBus& Lan10g::i2c() { return state_->i2c; }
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
  state_->sfp->AttachTo(state_->i2c, kSfpEeprom >> 1);
  if (state_->phy) state_->sfp->AttachTo(state_->phy->i2c, kSfpEeprom >> 1);
}

void Lan10g::RemoveSfp() {
  if (!state_->sfp) return;
  for (I2cBus* bus : {&state_->i2c, state_->phy ? &state_->phy->i2c : nullptr}) {
    if (bus == nullptr) continue;
    bus->Detach(kSfpEeprom >> 1);
    bus->Detach(kSfpDiagnostics >> 1);
  }
  state_->sfp.reset();
}

SfpModule* Lan10g::sfp() { return state_->sfp.get(); }

ThermalSensor& Lan10g::UseThermalSensor() {
  state_->thermal = std::make_unique<ThermalSensor>();
  state_->thermal->AttachTo(state_->i2c, kThermalSensor >> 1);
  return *state_->thermal;
}

ThermalSensor* Lan10g::thermal_sensor() { return state_->thermal.get(); }

}  // namespace sim
