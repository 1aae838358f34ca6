// INTx lines, MSI and MSI-X messages.
#include "sim/hardware/interrupts.h"

#include <algorithm>
#include <optional>

#include "sim/hardware/device_access.h"
#include "sim/hardware/pci.h"

namespace sim {
namespace {

constexpr std::uint8_t kMsiId = 0x05;
constexpr std::uint8_t kMsiXId = 0x11;
constexpr std::uint32_t kMsiEnable = 0x0001;
constexpr std::uint32_t kMsi64Bit = 0x0080;
constexpr std::uint32_t kMsiPerVectorMask = 0x0100;
constexpr std::uint32_t kMsiXEnable = 0x8000;
constexpr std::uint32_t kMsiXFunctionMask = 0x4000;

bool BusMaster(const PciFunction& function) { return (function.Get(kPciCommand, 2) & kPciBusMaster) != 0; }

// The capability's message control when the capability is there and its
// enable bit is set, else nothing.
std::optional<std::uint32_t> Enabled(const PciFunction& function, std::uint8_t id, std::uint32_t enable,
                                     std::uint32_t* at) {
  *at = function.FindCapability(id);
  if (*at == 0) return std::nullopt;
  const std::uint32_t control = function.Get(*at + 2, 2);
  if ((control & enable) == 0) return std::nullopt;
  return control;
}

}  // namespace

Delivery Interrupts::SetLine(std::uint32_t function, bool asserted) {
  PciFunction* found = pci_.Find(function);
  if (found == nullptr) return Delivery::kNoFunction;
  device_level_[function] = asserted;
  std::uint8_t& status = found->config[kPciStatus];
  status = static_cast<std::uint8_t>(asserted ? status | kPciInterruptStatus : status & ~kPciInterruptStatus);
  Update(function);
  return LineAsserted(function) == asserted ? Delivery::kSent : Delivery::kDisabled;
}

bool Interrupts::LineAsserted(std::uint32_t function) const {
  const PciFunction* found = pci_.Find(function);
  const auto level = device_level_.find(function);
  return found != nullptr && level != device_level_.end() && level->second && found->config[kPciInterruptPin] != 0 &&
         (found->Get(kPciCommand, 2) & kPciInterruptDisable) == 0;
}

void Interrupts::Update(std::uint32_t function) {
  const bool now = LineAsserted(function);
  bool& seen = seen_[function];
  if (now == seen) return;
  seen = now;
  const PciFunction* found = pci_.Find(function);
  Record(now ? InterruptRecord::Kind::kLineAsserted : InterruptRecord::Kind::kLineDeasserted, function,
         found != nullptr ? found->config[kPciInterruptPin] : 0, 0, 0);
}

Delivery Interrupts::Msi(std::uint32_t function, std::uint32_t vector) {
  PciFunction* found = pci_.Find(function);
  if (found == nullptr) return Delivery::kNoFunction;
  std::uint32_t at = 0;
  const auto control = Enabled(*found, kMsiId, kMsiEnable, &at);
  if (!control || !BusMaster(*found)) return Delivery::kDisabled;
  const std::uint32_t enabled_log2 = std::min<std::uint32_t>((*control >> 4) & 7, 5);
  const std::uint32_t count = 1u << enabled_log2;
  vector &= count - 1;
  const bool wide = (*control & kMsi64Bit) != 0;
  std::uint64_t address = found->Get(at + 4, 4) & ~0x3u;
  if (wide) address |= static_cast<std::uint64_t>(found->Get(at + 8, 4)) << 32;
  const std::uint32_t data_at = at + (wide ? 0x0C : 0x08);
  const std::uint32_t data = (found->Get(data_at, 2) & ~(count - 1)) | vector;
  if ((*control & kMsiPerVectorMask) != 0 && (found->Get(data_at + 4, 4) >> vector & 1) != 0) {
    found->Set(data_at + 8, found->Get(data_at + 8, 4) | 1u << vector, 4);
    return Delivery::kMasked;
  }
  Record(InterruptRecord::Kind::kMsi, function, vector, address, data);
  return Delivery::kSent;
}

Delivery Interrupts::MsiX(std::uint32_t function, std::uint32_t entry) {
  PciFunction* found = pci_.Find(function);
  if (found == nullptr) return Delivery::kNoFunction;
  std::uint32_t at = 0;
  const auto control = Enabled(*found, kMsiXId, kMsiXEnable, &at);
  if (!control || !BusMaster(*found) || entry > (*control & 0x7FF)) return Delivery::kDisabled;
  const std::uint32_t table = found->Get(at + 4, 4);
  const std::uint32_t bar_index = table & 7;
  if (bar_index >= found->bars.size() || !found->bars[bar_index]) return Delivery::kDisabled;
  const DeviceAccess& device = found->bars[bar_index]->device;
  const auto& look = device.peek ? device.peek : device.read;
  if (!look) return Delivery::kDisabled;
  const std::uint64_t row = (table & ~7u) + 16 * static_cast<std::uint64_t>(entry);
  if ((*control & kMsiXFunctionMask) != 0 || (look(row + 12, 4) & 1) != 0) return Delivery::kMasked;
  const std::uint64_t address = (look(row, 4) & 0xFFFFFFFFu) | (look(row + 4, 4) & 0xFFFFFFFFu) << 32;
  Record(InterruptRecord::Kind::kMsiX, function, entry, address, static_cast<std::uint32_t>(look(row + 8, 4)));
  return Delivery::kSent;
}

Delivery Interrupts::Signal(std::uint32_t function, std::uint32_t vector) {
  const PciFunction* found = pci_.Find(function);
  if (found == nullptr) return Delivery::kNoFunction;
  std::uint32_t at = 0;
  if (Enabled(*found, kMsiXId, kMsiXEnable, &at)) return MsiX(function, vector);
  if (Enabled(*found, kMsiId, kMsiEnable, &at)) return Msi(function, vector);
  return SetLine(function, true);
}

void Interrupts::Record(InterruptRecord::Kind kind, std::uint32_t function, std::uint32_t vector, std::uint64_t address,
                        std::uint32_t data) {
  log.push_back({kind, function, vector, address, data, clock_.Now()});
}

}  // namespace sim
