#include "support/phy_bench.h"

#include <memory>
#include <type_traits>

namespace lan1g_test {

namespace {
constexpr std::uint32_t kCtrlPhyReset = 0x80000000;
}  // namespace

PhyBench::PhyBench(Paging paging_scheme) : paging(paging_scheme) {
  static_assert(std::is_standard_layout_v<Context>);
  context_.bench = this;
  context_.hw.phy.ops.read_reg = ReadSlot;
  context_.hw.phy.ops.write_reg = WriteSlot;
}

PhyBench& PhyBench::Of(lan1g_hw* hw) { return *reinterpret_cast<Context*>(hw)->bench; }

std::vector<PhyBench::Access> PhyBench::Writes() const {
  std::vector<Access> writes;
  for (const Access& access : log) {
    if (access.write) writes.push_back(access);
  }
  return writes;
}

std::vector<std::uint32_t> PhyBench::ReadOffsets() const {
  std::vector<std::uint32_t> offsets;
  for (const Access& access : log) {
    if (!access.write) offsets.push_back(access.offset);
  }
  return offsets;
}

std::optional<std::uint8_t> PhyBench::Select(std::uint32_t offset) {
  const auto address = static_cast<std::uint8_t>(context_.hw.phy.addr);
  switch (paging) {
    case Paging::kNone:
      return static_cast<std::uint8_t>(offset & 0x1F);
    case Paging::kQuarn:
      if (offset > 15 && !bus.Write(address, 31, static_cast<std::uint16_t>(offset))) return std::nullopt;
      return static_cast<std::uint8_t>(offset & 0x1F);
    case Paging::kWimbrel:
      if (!bus.Write(address, 22, static_cast<std::uint16_t>(offset >> 16))) return std::nullopt;
      return static_cast<std::uint8_t>(offset & 0x1F);
  }
  return std::nullopt;
}

std::int32_t PhyBench::ReadSlot(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  PhyBench& bench = Of(hw);
  std::optional<std::uint16_t> value;
  if (bench.fail_read != offset) {
    if (const std::optional<std::uint8_t> reg = bench.Select(offset)) {
      value = bench.bus.Read(static_cast<std::uint8_t>(hw->phy.addr), *reg);
    }
  }
  bench.log.push_back({.write = false, .offset = offset, .value = value.value_or(0)});
  if (!value) return LAN1G_ERR_PHY;
  *data = *value;
  return LAN1G_SUCCESS;
}

std::int32_t PhyBench::WriteSlot(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
  PhyBench& bench = Of(hw);
  bench.log.push_back({.write = true, .offset = offset, .value = data});
  if (bench.fail_write == offset) return LAN1G_ERR_PHY;
  const std::optional<std::uint8_t> reg = bench.Select(offset);
  if (!reg || !bench.bus.Write(static_cast<std::uint8_t>(hw->phy.addr), *reg, data)) return LAN1G_ERR_PHY;
  return LAN1G_SUCCESS;
}

Lan1gPhyBenchTest::Lan1gPhyBenchTest(PhyBench::Paging paging)
    : mac_(machine_.clock, 0x20000, kPhyBenchMacRegisters), bench_(paging) {
  UseRegisters(mac_);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  hw().back = adapter_;
  hw().hw_addr = 0x1000;
  mac_.OnWrite(LAN1G_CTRL, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
    for (const std::unique_ptr<sim::Phy>& phy : phys_) phy->SetResetLine((written & kCtrlPhyReset) != 0);
  });
}

sim::Phy& Lan1gPhyBenchTest::Attach(std::uint8_t address, const sim::PhyKind& kind, std::uint32_t id,
                                    std::optional<sim::CopperPartner> partner) {
  phys_.push_back(std::make_unique<sim::Phy>(machine_.clock, kind, id, partner));
  bench_.bus.Attach(address, *phys_.back());
  return *phys_.back();
}

}  // namespace lan1g_test
