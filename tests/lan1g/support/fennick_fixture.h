// The fixture of the `Fennick` suite (the integrated-NVM family on the
// simulated controller's register file): one class for every file of the
// suite, since a suite has one fixture. It starts as a wrenby without
// flash, its NVM read operation the iNVM's; a test may fit a flash and set
// the NVM up again as a fennick.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_fennick.h"
#include "shared/lan1g/lan1g_invm.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {

// A diagnostic line the fennick's NVM functions print, as the trace holds it.
inline std::string Diag(const std::string& function, const std::string& text) {
  return "00000040 " + function + ": " + text;
}

// iNVM records.
constexpr std::uint32_t WordRecord(std::uint8_t address, std::uint16_t value) {
  return std::uint32_t{value} << 16 | std::uint32_t{address} << 9 | 1;
}
constexpr std::uint32_t kRegisterRecord = 0x2;  // and one dword more
constexpr std::uint32_t kKeyRecord = 0x4;       // and eight dwords more

// A dword of the version area: status bits 1:0, field one bits 12:3, field
// two bits 22:13, image type bits 28:23.
constexpr std::uint32_t VersionDword(std::uint32_t status, std::uint32_t one, std::uint32_t two,
                                     std::uint32_t image) {
  return status | one << 3 | two << 13 | image << 23;
}
// A dword that no step of either search stops at after the first.
constexpr std::uint32_t kPassOver = VersionDword(0, 1, 1, 1);

class Fennick : public Lan1gAdapterTest {
 protected:
  using Dwords = std::vector<std::uint32_t>;
  using Words = std::vector<std::uint16_t>;

  Fennick() : model_(machine_.clock, sim::Lan1gPersonality::kFennick) {
    UseRegisters(model_.registers);
    hw_.mac.type = lan1g_wrenby;
    hw_.nvm.type = lan1g_nvm_invm;
    hw_.nvm.ops.read = lan1g_read_invm_fennick;
    hw_.device_id = 0x11F1;
    hw_.vendor_id = 0x7A1C;
    hw_.subsystem_device_id = 0x0042;
    hw_.subsystem_vendor_id = 0x7A1D;
  }

  // The iNVM holds `dwords` from dword 0, the rest 0.
  void Program(const Dwords& dwords) {
    auto& invm = model_.invm.emplace();
    invm.fill(0);
    for (std::size_t i = 0; i < dwords.size() && i < invm.size(); ++i) invm[i] = dwords[i];
    model_.registers.log.clear();
  }
  // A version area: dwords 1-61 pass over, then the given ones from dword 61 down.
  void ProgramVersion(const Dwords& from_61_down) {
    Dwords dwords(62, kPassOver);
    dwords[0] = 0;
    for (std::size_t i = 0; i < from_61_down.size(); ++i) dwords[61 - i] = from_61_down[i];
    Program(dwords);
  }
  // Every access software made stayed on the iNVM's 64 dwords.
  bool StayedInside() const {
    for (const sim::RegisterAccess& access : model_.registers.log) {
      if (access.write || access.offset < sim::lan1g::kInvm ||
          access.offset >= sim::lan1g::kInvm + 4 * sim::lan1g::kInvmDwords) {
        return false;
      }
    }
    return true;
  }

  // A fennick with `words` in its flash, its NVM set up as the chip file
  // does (the shadow RAM's size from EEPROM control), the log cleared.
  void FitFlash(Words words) {
    model_.UseFlash(std::move(words));
    SetUpNvm(lan1g_fennick);
  }
  // The NVM set up as the chip file does for `type`, the log cleared.
  void SetUpNvm(lan1g_mac_type type) {
    hw_.mac.type = type;
    const std::uint32_t eecd = lan1g_read_reg(&hw_, LAN1G_EECD);
    hw_.nvm.word_size = static_cast<std::uint16_t>(1u << (((eecd >> 11) & 0xF) + 6));
    ASSERT_EQ(lan1g_init_nvm_params_fennick(&hw_), LAN1G_SUCCESS);
    model_.registers.log.clear();
  }

  // The values software wrote to a register since the log was cleared.
  std::vector<std::uint32_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : model_.registers.log) {
      if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }

  sim::Lan1g model_;
};

}  // namespace lan1g_test
