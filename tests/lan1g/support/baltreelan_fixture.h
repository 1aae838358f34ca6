// The fixture of the chipset-integrated family's suites: a chipset
// controller of the simulated gigabit model with its PHY at address 1 and
// its flash controller's page mapped, the context set up as the module
// does it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"

namespace lan1g_test {

namespace reg = sim::lan1g;
using sim::PhyKind;
namespace lan1g_phy = sim::lan1g_phy;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kFwsmValid = 0x8000;
constexpr std::uint32_t kFwsmResetAllowed = 0x40;
constexpr std::uint32_t kAllowed = kFwsmResetAllowed;
constexpr std::uint32_t kFirmwareAllows = kFwsmValid | kFwsmResetAllowed;
constexpr std::uint32_t kForceSmbus = 0x800;  // extended control bit 11

// The NVM as the family's chip file would read it: the shadow RAM's values.
inline std::int32_t ReadShadow(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  if (offset + words > LAN1G_SHADOW_RAM_WORDS) return LAN1G_ERR_NVM;
  for (std::uint16_t i = 0; i < words; ++i) data[i] = hw->chip_spec.baltreelan.shadow_ram[offset + i].value;
  return LAN1G_SUCCESS;
}

struct Fit {
  std::uint16_t device_id;
  const PhyKind& kind;
  std::uint32_t phy_id;
  std::uint32_t fwsm = kAllowed;
  bool silent = false;
  bool slow_mode_wakes = true;
};

class Baltreelan : public Lan1gAdapterTest {
 protected:
  // The framework's set-up stays as it is; the one below takes a fit.
  using Lan1gAdapterTest::SetUp;
  // A chipset controller of `fit` with its PHY at address 1, the context
  // filled as the module does; the set-up's answer.
  std::int32_t SetUp(const Fit& fit) {
    Unfit();
    model_ = std::make_unique<sim::Lan1g>(machine_.clock, sim::Lan1gPersonality::kChipset, fit.device_id);
    UseRegisters(model_->registers);
    sim::Phy& phy = model_->UsePhy(fit.kind, fit.phy_id, 1, sim::CopperPartner{});
    phy.silent = fit.silent;
    phy.slow_mode_wakes = fit.slow_mode_wakes;
    model_->firmware.firmware_semaphore = fit.fwsm;
    model_->Apply();
    // The NVM's flash controller page, as the module maps memory BAR 1.
    sim::ChipsetSpiController& flash = model_->UseChipsetFlash(sim::Lan1gChipsetFlashSetup({}));
    EXPECT_TRUE(flash.Place(machine_.memory, kFlashAt));
    flash_page_ = machine_.memory.Map(kFlashAt, sim::kLan1gFlashPageBytes);
    hw_ = {};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.flash_address = flash_page_;
    hw_.vendor_id = LAN1G_VENDOR_ID;
    hw_.device_id = fit.device_id;
    ClearTrace();
    const std::int32_t status = lan1g_setup_init_funcs(&hw_, true);
    hw_.nvm.ops.read = ReadShadow;
    hw_.nvm.word_size = LAN1G_SHADOW_RAM_WORDS;
    phy.ClearLog();
    model_->registers.log.clear();
    return status;
  }
  sim::Phy& Phy() { return *model_->phy(); }
  void Nvm(std::uint16_t word, std::uint16_t value) { hw_.chip_spec.baltreelan.shadow_ram[word].value = value; }
  // The diagnostics traced since the last clear that contain `text`.
  Lines Traced(const std::string& text) const {
    Lines lines;
    for (const std::string& line : machine_.process.debugger_output) {
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The PHY's registers at page 768 are page 0 of its first address.
  std::uint16_t Page768(std::uint8_t reg) { return Phy().Peek(0, reg, 1); }
  std::vector<sim::PhyAccess> PhyWrites() const {
    std::vector<sim::PhyAccess> writes;
    for (const sim::PhyAccess& access : model_->phy()->log()) {
      if (access.write && access.reg != 31) writes.push_back(access);  // page selects left out
    }
    return writes;
  }

  void TearDown() override {
    Unfit();
    Lan1gAdapterTest::TearDown();
  }
  void Unfit() {
    if (flash_page_ == 0) return;
    machine_.memory.Unmap(flash_page_);
    model_->chipset_flash()->Remove(machine_.memory);
    flash_page_ = 0;
  }

  static constexpr std::uint64_t kFlashAt = 0xFED10000;
  std::unique_ptr<sim::Lan1g> model_;
  std::uint64_t flash_page_ = 0;
};

}  // namespace lan1g_test
