// The analog core behind one control register: byte registers written by
// (register << 8) | value, read by a request with bit 16 that leaves the
// byte in the low bits; register 1 picks the page of the others. An SFP
// script from the NVM lands here word by word, so every write is logged.
#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

std::uint16_t Key(std::uint8_t reg, std::uint8_t page) {
  return reg == kAnalogPage ? kAnalogPage : static_cast<std::uint16_t>(page << 8 | reg);
}

}  // namespace

std::uint32_t Lan10g::analog_control() const {
  switch (personality) {
    case Lan10gPersonality::kDorran: return kAnalogDorran;
    case Lan10gPersonality::kVelnik: return kAnalog;
    default: return 0;
  }
}

void Lan10g::AddAnalog() {
  const std::uint32_t control = analog_control();
  if (control == 0) return;
  registers.OnWrite(control, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    AnalogWritten(static_cast<std::uint32_t>(file.Value(offset)));
  });
}

std::uint8_t Lan10g::Analog(std::uint8_t reg, std::uint8_t page) const {
  const auto found = state_->analog.find(Key(reg, page));
  return found == state_->analog.end() ? 0 : found->second;
}

void Lan10g::SetAnalog(std::uint8_t reg, std::uint8_t value, std::uint8_t page) {
  state_->analog[Key(reg, page)] = value;
}

void Lan10g::AnalogWritten(std::uint32_t command) {
  const auto reg = static_cast<std::uint8_t>(command >> 8);
  const std::uint8_t page = reg == kAnalogPage ? 0 : Analog(kAnalogPage);
  if ((command & kAnalogRead) != 0) {
    registers.Set(analog_control(), (command & ~0xFFu) | Analog(reg, page));
    return;
  }
  const auto value = static_cast<std::uint8_t>(command);
  SetAnalog(reg, value, page);
  analog_writes.push_back({.page = page, .reg = reg, .value = value});
}

}  // namespace sim
