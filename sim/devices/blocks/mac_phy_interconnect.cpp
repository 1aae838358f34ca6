#include "sim/devices/blocks/mac_phy_interconnect.h"

#include <utility>

namespace sim {

MacPhyInterconnect::MacPhyInterconnect(Clock& clock, RegisterFile& file, const InterconnectControl& control,
                                       std::span<const InterconnectDefault> defaults)
    : clock_(clock), file_(file), control_(control) {
  for (const InterconnectDefault& row : defaults) defaults_[row.reg % kRegisters] = row.value;
  registers_ = defaults_;
  file.OnWrite(control.offset, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    Command(static_cast<std::uint32_t>(written));
  });
  // A read's answer lands in the data bits once its time has come.
  file.OnRead(control.offset, [this](RegisterFile& file, std::uint32_t offset) {
    if (!answer_pending_ || clock_.Now() < answer_at_) return;
    answer_pending_ = false;
    file.Set(offset, (file.Value(offset) & ~std::uint64_t{control_.data_mask}) | answer_);
  });
}

void MacPhyInterconnect::OnRead(std::uint8_t reg, ReadHook hook) { read_hooks_[reg % kRegisters] = std::move(hook); }

void MacPhyInterconnect::OnWrite(std::uint8_t reg, WriteHook hook) { write_hooks_[reg % kRegisters] = std::move(hook); }

void MacPhyInterconnect::Reset() {
  registers_ = defaults_;
  answer_pending_ = false;
}

void MacPhyInterconnect::Command(std::uint32_t written) {
  const auto reg = static_cast<std::uint8_t>((written >> control_.register_shift) % kRegisters);
  if ((written & control_.read_enable) == 0) {
    const auto value = static_cast<std::uint16_t>(written & control_.data_mask);
    ++writes_;
    registers_[reg] = value;
    log_.push_back({.write = true, .reg = reg, .value = value});
    if (write_hooks_[reg]) write_hooks_[reg](reg, value);
    return;
  }
  ++reads_;
  const std::uint16_t value = read_hooks_[reg] ? read_hooks_[reg](reg, registers_[reg]) : registers_[reg];
  log_.push_back({.write = false, .reg = reg, .value = value});
  answer_ = value;
  answer_at_ = clock_.Now() + answer_ns;
  answer_pending_ = answer_ns != 0;
  if (!answer_pending_) {
    file_.Set(control_.offset, (file_.Value(control_.offset) & ~std::uint64_t{control_.data_mask}) | value);
  }
}

}  // namespace sim
