// The SR-IOV capability of a physical function: its registers, and the
// virtual functions it makes and takes away with their windows.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/hardware/sriov.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kCap = 0x160;
constexpr std::uint32_t kBarBase = 0xD0000000;

class Sriov : public ::testing::Test {
 protected:
  // A PF on bus 3 (function `pf_function`) offering `total` VFs with
  // 16 KB register windows (VF BAR 0) and 32 KB MSI-X apertures (VF BAR 3).
  void Fit(std::uint16_t total = 15, std::uint32_t pf_function = 0) {
    pf_key_ = sim::Pci::Key(3, 0, pf_function);
    sim::PciFunction& pf = pci().Add(3, 0, pf_function, 0x7A1C, 0x11A0);
    pf.Set(0x08, 0x02000001, 4);
    sim::SriovSettings settings;
    settings.total_vfs = total;
    settings.vf_device_id = 0x1200;
    settings.vf_bar_bytes[0] = 0x4000;
    settings.vf_bar_bytes[3] = 0x8000;
    sriov_ = std::make_unique<sim::Sriov>(pf, kCap, settings);
    sim::SriovPersonality personality;
    // Each VF's windows answer its number and the BAR.
    personality.create = [this](sim::PciFunction& function, std::uint32_t key, std::uint32_t n) {
      for (std::uint32_t bar : {0u, 3u}) {
        sim::DeviceAccess access;
        access.read = [n, bar](std::uint64_t, int) -> std::uint64_t { return 0x100u * bar + n; };
        access.write = [](std::uint64_t, std::uint64_t, int) {};
        function.DeclareBar(static_cast<int>(bar), sim::BarKind::kMemory32, 0x4000, false, access);
      }
      created_.push_back(key);
    };
    personality.remove = [this](std::uint32_t key, std::uint32_t) { removed_.push_back(key); };
    sriov_->Connect(pci(), pf_key_, personality);
  }

  sim::Pci& pci() { return machine_.pci(); }
  std::uint32_t Read(std::uint32_t offset) { return pci().ConfigRead(pf_key_, offset, 4); }
  void Write(std::uint32_t offset, std::uint32_t value, int width = 4) {
    pci().ConfigWrite(pf_key_, offset, value, width);
  }
  // The module's enabling sequence, with 16 KB windows from kBarBase.
  void Enable(std::uint32_t count, std::uint32_t window = 0x4000) {
    Write(kCap + 0x24, kBarBase);
    Write(kCap + 0x30, kBarBase + count * window);
    Write(kCap + 0x10, count, 2);
    Write(kCap + 0x08, 0x18, 2);
    Write(kCap + 0x08, 0x19, 2);
  }
  std::uint32_t Memory(std::uint64_t address) { return static_cast<std::uint32_t>(machine_.memory.Read(address, 4)); }

  sim::Machine machine_;
  std::unique_ptr<sim::Sriov> sriov_;
  std::uint32_t pf_key_ = 0;
  std::vector<std::uint32_t> created_, removed_;
};

TEST_F(Sriov, LayoutAndMasks) {
  Fit(7);
  EXPECT_EQ(Read(kCap + 0x00), 0x00010010u);  // ID, version 1, no next
  EXPECT_EQ(Read(kCap + 0x0C), 0x00070007u);  // InitialVFs, TotalVFs
  EXPECT_EQ(Read(kCap + 0x14), 0x00020080u);  // first offset, stride
  EXPECT_EQ(Read(kCap + 0x18), 0x12000000u);  // VF device ID
  EXPECT_EQ(Read(kCap + 0x1C), 0x553u);
  EXPECT_EQ(Read(kCap + 0x20), 1u);
  // All ones written everywhere: only control, NumVFs, the page size (its
  // supported bits) and the VF BARs that exist (above their type bits) take.
  for (std::uint32_t reg = 0; reg < 0x40; reg += 4) {
    if (reg == 0x08) continue;  // enabling comes later
    Write(kCap + reg, 0xFFFFFFFF);
  }
  Write(kCap + 0x08, 0xFFFE, 2);
  const struct {
    std::uint32_t reg, value;
  } expected[] = {
      {0x00, 0x00010010}, {0x04, 0}, {0x08, 0x18}, {0x0C, 0x00070007}, {0x10, 0xFFFF},
      {0x14, 0x00020080}, {0x18, 0x12000000}, {0x1C, 0x553}, {0x20, 0x553}, {0x24, 0xFFFFFFF0},
      {0x28, 0}, {0x2C, 0}, {0x30, 0xFFFFFFF0}, {0x34, 0}, {0x38, 0}, {0x3C, 0},
  };
  for (const auto& row : expected) EXPECT_EQ(Read(kCap + row.reg), row.value) << std::hex << row.reg;
  EXPECT_TRUE(created_.empty());
}

TEST_F(Sriov, EnableMakesFunctionsWithWindowsAndDisableTakesThemAway) {
  Fit();
  const std::size_t functions = pci().functions.size();
  Enable(4);
  ASSERT_EQ(created_.size(), 4u);
  EXPECT_EQ(pci().functions.size(), functions + 4);
  for (std::uint32_t n = 0; n < 4; ++n) {
    const std::uint32_t key = sim::Pci::Key(3, 16 + 2 * n, 0);
    EXPECT_EQ(created_[n], key);
    EXPECT_EQ(sriov_->VfKey(n), key);
    EXPECT_EQ(pci().ConfigRead(key, 0, 4), 0x12007A1Cu);
    EXPECT_EQ(pci().ConfigRead(key, 0x08, 4) >> 8, 0x020000u);  // network controller, as its PF
    // Its windows decode and show in its BARs, which software cannot move.
    const std::uint32_t registers = kBarBase + n * 0x4000;
    const std::uint32_t msix = kBarBase + 4 * 0x4000 + 2 * n * 0x4000;
    EXPECT_EQ(Memory(registers), n);
    EXPECT_EQ(Memory(msix), 0x300 + n);
    EXPECT_EQ(pci().ConfigRead(key, 0x10, 4), registers);
    EXPECT_EQ(pci().ConfigRead(key, 0x1C, 4), msix);
    pci().ConfigWrite(key, 0x10, 0x12340000, 4);
    EXPECT_EQ(pci().ConfigRead(key, 0x10, 4), registers);
    EXPECT_EQ(pci().ConfigRead(key, 0x04, 2) & 0x6, 0x6u);
  }
  EXPECT_EQ(Memory(kBarBase + 4 * 0x4000 + 8 * 0x4000), 0xFFFFFFFFu);  // no fifth VF

  // A new count while enabled makes them again to suit.
  Write(kCap + 0x10, 2, 2);
  EXPECT_EQ(removed_.size(), 4u);
  EXPECT_EQ(created_.size(), 6u);
  EXPECT_EQ(pci().Find(sim::Pci::Key(3, 20, 0)), nullptr);

  Write(kCap + 0x08, 0x18, 2);  // VF enable off
  EXPECT_EQ(removed_.size(), 6u);
  for (std::uint32_t n = 0; n < 4; ++n) EXPECT_EQ(pci().Find(sim::Pci::Key(3, 16 + 2 * n, 0)), nullptr);
  EXPECT_EQ(Memory(kBarBase), 0xFFFFFFFFu);
  EXPECT_EQ(Memory(kBarBase + 4 * 0x4000), 0xFFFFFFFFu);
  EXPECT_EQ(pci().functions.size(), functions);
}

// VF memory space enable: without it the functions exist but decode nothing.
TEST_F(Sriov, MemorySpaceEnable) {
  Fit();
  Write(kCap + 0x24, kBarBase);
  Write(kCap + 0x10, 1, 2);
  Write(kCap + 0x08, 0x01, 2);
  ASSERT_NE(pci().Find(sim::Pci::Key(3, 16, 0)), nullptr);
  EXPECT_EQ(Memory(kBarBase), 0xFFFFFFFFu);
  Write(kCap + 0x08, 0x09, 2);
  EXPECT_EQ(Memory(kBarBase), 0u);
}

TEST_F(Sriov, CountsAboveTheTotalMakeTheTotal) {
  Fit(3);
  Enable(0xFFFF);
  EXPECT_EQ(created_.size(), 3u);
  EXPECT_EQ(sriov_->vfs().size(), 3u);
}

// Where VF n goes, and how far apart the page size puts the windows.
TEST_F(Sriov, PlacesAndStrides) {
  Fit(15, 1);  // the PF's function bit 0 goes to the VFs' function bit 2
  EXPECT_EQ(sriov_->VfKey(0), sim::Pci::Key(3, 16, 4));
  EXPECT_EQ(sriov_->VfKey(8), sim::Pci::Key(3, 0, 5));  // 0x80 / 8 + 16 = 32: device 0, function 1 | 4
  const struct {
    std::uint32_t page;
    std::uint64_t registers, msix;
  } cases[] = {{1, 0x4000, 0x8000}, {2, 0x4000, 0x8000}, {0x10, 0x10000, 0x10000}, {0, 0x4000, 0x8000}};
  for (const auto& c : cases) {
    Write(kCap + 0x20, c.page);
    EXPECT_EQ(sriov_->VfStride(0), c.registers) << c.page;
    EXPECT_EQ(sriov_->VfStride(3), c.msix) << c.page;
  }
  Write(kCap + 0x20, 1);
  Enable(2);
  EXPECT_EQ(Memory(kBarBase + 0x4000), 1u);
}

// A reset of the PF puts the registers back and takes the VFs away; a place
// already taken gets no VF.
TEST_F(Sriov, ResetAndTakenPlaces) {
  Fit();
  pci().Add(3, 18, 0, 0x7A1C, 0x1234);  // where VF 1 would go
  Enable(3);
  EXPECT_EQ(created_.size(), 2u);
  EXPECT_EQ(pci().ConfigRead(sim::Pci::Key(3, 18, 0), 0, 4), 0x12347A1Cu);
  ASSERT_TRUE(sriov_->vfs()[0]);
  EXPECT_FALSE(sriov_->vfs()[1]);
  sriov_->Reset();
  EXPECT_EQ(removed_.size(), 2u);
  EXPECT_EQ(Read(kCap + 0x08), 0u);
  EXPECT_EQ(Read(kCap + 0x10), 0u);
  EXPECT_EQ(Read(kCap + 0x24), 0u);
  EXPECT_NE(pci().Find(sim::Pci::Key(3, 18, 0)), nullptr);  // not one of its own
}

TEST_F(Sriov, SlotPowerTakesTheVfsAway) {
  pci().AddBridge(0, 28, 0, 0x7A1C, 0x7A38, 3, 3).AddPciExpress(0x40, {4, 2, 0, sim::PciExpressSlot{}});
  Fit();
  Enable(2);
  ASSERT_EQ(created_.size(), 2u);
  const std::uint32_t port = sim::Pci::Key(0, 28, 0);
  pci().ConfigWrite(port, 0x40 + sim::kPcieSlotControl, sim::kPcieSlotPowerOff, 2);
  EXPECT_EQ(Memory(kBarBase), 0xFFFFFFFFu);
  pci().ConfigWrite(port, 0x40 + sim::kPcieSlotControl, 0, 2);
  EXPECT_EQ(removed_.size(), 2u);
  EXPECT_EQ(Read(kCap + 0x08), 0u);
  EXPECT_EQ(pci().Find(sim::Pci::Key(3, 16, 0)), nullptr);
  EXPECT_EQ(Memory(kBarBase), 0xFFFFFFFFu);
}

}  // namespace
