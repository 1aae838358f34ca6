// The server family's link, reset, checksum, EEE and pool operations
// against the simulated controller and PHY: the PCS speed and duplex (2500
// full on wexley's 2.5 Gb/s part), the media-swap check, the reset that
// takes the device reset only under SW_FW_SYNC 0x0100, the pellam reset
// script, the per-function checksums and word 3's compatibility bit,
// tamsin's and wexley's EEE (the latter through the MMD registers), the
// pool bits, the VLAN words written ten times, the completion time-out and
// the receive buffer codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_pellam.h"
#include "shared/lan1g/lan1g_phy_generic.h"
#include "shared/lan1g/lan1g_phy_setup.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_phy_kinds.h"
#include "sim/devices/lan1g/lan1g_server_link.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;
namespace reg = sim::lan1g;

constexpr std::uint32_t kPcsLinkStatus = 0x420C;
constexpr std::uint16_t kSectionOffsets[] = {0x000, 0x080, 0x0C0, 0x100};

class PellamLink : public Lan1gAdapterTest {
 protected:
  PellamLink() : model_(machine_.clock, sim::Lan1gPersonality::kGeneric) {
    current_ = this;
    UseRegisters(model_.registers);
    model_.features.full_device_reset = true;
    model_.features.status_2500 = true;
    hw_.mac.type = lan1g_tamsin;
    hw_.phy.media_type = lan1g_media_type_copper;
    hw_.phy.addr = 1;
    hw_.mac.ops.acquire_swfw_sync = Acquire;
    hw_.mac.ops.release_swfw_sync = Release;
    hw_.phy.ops.acquire = AcquirePhy;
    hw_.phy.ops.release = ReleasePhy;
    hw_.phy.ops.read_reg = ReadPhy;
    hw_.phy.ops.write_reg = WritePhy;
    hw_.nvm.ops.read = ReadNvm;
    hw_.nvm.ops.write = WriteNvm;
    nvm_.assign(0x140, 0xFFFF);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
  }
  ~PellamLink() override { current_ = nullptr; }

  // The slots record what they were asked; the resource and the PHY steps
  // can be made to fail.
  static std::int32_t Acquire(lan1g_hw*, std::uint16_t mask) {
    current_->calls_.push_back("acquire " + std::to_string(mask));
    return current_->refuse_resource_ ? LAN1G_ERR_SWFW_SYNC : LAN1G_SUCCESS;
  }
  static void Release(lan1g_hw*, std::uint16_t mask) { current_->calls_.push_back("release " + std::to_string(mask)); }
  static std::int32_t AcquirePhy(lan1g_hw*) { return LAN1G_SUCCESS; }
  static void ReleasePhy(lan1g_hw*) {}
  // The real m88 path to the model's PHY, failing at the access numbered
  // `fail_phy_at_` (1 the first) from then on.
  static std::int32_t ReadPhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
    if (++current_->phy_accesses_ == current_->fail_phy_at_) return LAN1G_ERR_PHY;
    return lan1g_read_phy_reg_m88(hw, offset, data);
  }
  static std::int32_t WritePhy(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data) {
    if (++current_->phy_accesses_ == current_->fail_phy_at_) return LAN1G_ERR_PHY;
    return lan1g_write_phy_reg_m88(hw, offset, data);
  }
  static std::int32_t ReadNvm(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
    if (words != 1 || offset >= current_->nvm_.size()) return LAN1G_ERR_NVM;
    current_->nvm_reads_.push_back(offset);
    if (offset == current_->fail_nvm_at_) return LAN1G_ERR_NVM;
    *data = current_->nvm_[offset];
    return LAN1G_SUCCESS;
  }
  static std::int32_t WriteNvm(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
    if (words != 1 || offset >= current_->nvm_.size()) return LAN1G_ERR_NVM;
    current_->nvm_writes_.push_back(offset);
    current_->nvm_[offset] = *data;
    return LAN1G_SUCCESS;
  }

  // Each section's words 0-0x3E, and a checksum word that makes the sum
  // 0xBABA (or not).
  void FillSection(std::uint16_t offset, bool good) {
    std::uint16_t sum = 0;
    for (std::uint16_t i = 0; i < 0x3F; ++i) {
      nvm_[offset + i] = static_cast<std::uint16_t>(0x0101 * (i + 1) + offset);
      sum = static_cast<std::uint16_t>(sum + nvm_[offset + i]);
    }
    nvm_[offset + 0x3F] = static_cast<std::uint16_t>(0xBABA - sum + (good ? 0 : 1));
  }
  bool SectionRead(std::uint16_t offset) const {
    for (std::uint16_t word : nvm_reads_) {
      if (word >= offset && word < offset + 0x40) return true;
    }
    return false;
  }

  sim::Phy& UsePhy(std::uint32_t id, std::optional<sim::CopperPartner> partner = sim::CopperPartner{}) {
    sim::Phy& phy = model_.UsePhy(sim::lan1g_phy::kM88, id, 1, partner);
    hw_.phy.id = id;
    return phy;
  }
  void Settle() { machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond); }

  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.starts_with("00000040 ")) lines.push_back(line.substr(9));
    }
    return lines;
  }
  std::vector<std::uint32_t> Writes(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& access : model_.registers.log) {
      if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
    }
    return values;
  }
  bool WasRead(std::uint32_t offset) const {
    for (const sim::RegisterAccess& access : model_.registers.log) {
      if (!access.write && access.offset == offset) return true;
    }
    return false;
  }

  static inline PellamLink* current_ = nullptr;
  sim::Lan1g model_;
  std::vector<std::string> calls_;
  bool refuse_resource_ = false;
  std::uint32_t phy_accesses_ = 0;
  std::uint32_t fail_phy_at_ = 0;  // 0: none fails
  std::vector<std::uint16_t> nvm_;
  std::vector<std::uint16_t> nvm_reads_;
  std::vector<std::uint16_t> nvm_writes_;
  std::uint32_t fail_nvm_at_ = 0x10000;  // a word whose read fails
};

// ---- link state -------------------------------------------------------------------------------

TEST_F(PellamLink, PcsSpeedAndDuplexAndThe2500Part) {
  // The PCS link status as a plain register, the 2.5 Gb/s bits from the model.
  static const sim::Register kPcs[] = {
      {.name = "STATUS", .offset = 0x0008, .width = 4},
      {.name = "PCS_LSTS", .offset = kPcsLinkStatus, .width = 4},
  };
  sim::RegisterFile file(machine_.clock, 0x20000, kPcs);
  UseRegisters(file);
  const struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint32_t pcs;
    std::uint32_t status;
    std::uint16_t speed, duplex;
    bool link;
  } cases[] = {
      {"no link", lan1g_wexley, 0x0E, 0x1000, 0, 0, false},
      {"1000 full", lan1g_tamsin, 0x0D, 0, 1000, 2, true},
      {"100 half", lan1g_tamsin, 0x03, 0, 100, 1, true},
      {"10 full", lan1g_tamsin, 0x09, 0, 10, 2, true},
      {"1000 over 100", lan1g_tamsin, 0x07, 0, 1000, 1, true},
      {"2.5 Gb/s part on wexley", lan1g_wexley, 0x0D, 0x1000, 2500, 2, true},
      {"even at 100 half", lan1g_wexley, 0x03, 0x1000, 2500, 2, true},
      {"held at 1 Gb/s by the override", lan1g_wexley, 0x0D, 0x3000, 1000, 2, true},
      {"not on tamsin", lan1g_tamsin, 0x0D, 0x1000, 1000, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    hw_.mac.type = c.type;
    hw_.mac.serdes_has_link = !c.link;
    file.Set(0x0008, c.status);
    file.Set(kPcsLinkStatus, c.pcs);
    std::uint16_t speed = 0xFFFF;
    std::uint16_t duplex = 0xFFFF;
    EXPECT_EQ(lan1g_get_pcs_speed_and_duplex_pellam(&hw_, &speed, &duplex), LAN1G_SUCCESS);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    EXPECT_EQ(hw_.mac.serdes_has_link, c.link);
    const Lines expected = c.speed == 2500 ? Lines{"lan1g_get_pcs_speed_and_duplex_pellam: 2500 Mbs, ",
                                                   "lan1g_get_pcs_speed_and_duplex_pellam: Full Duplex\n"}
                                           : Lines{};
    EXPECT_EQ(Diagnostics(), expected);
  }
  UseRegisters(model_.registers);
}

TEST_F(PellamLink, SerdesLinkInfoReports2500FromTheModelsStatus) {
  hw_.mac.type = lan1g_wexley;
  hw_.phy.media_type = lan1g_media_type_internal_serdes;
  model_.rate_2500.part = true;
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  EXPECT_EQ(lan1g_get_link_up_info_pellam(&hw_, &speed, &duplex), LAN1G_SUCCESS);
  EXPECT_EQ(speed, 2500);
  EXPECT_EQ(duplex, 2);
  model_.rate_2500.override = true;
  EXPECT_EQ(lan1g_get_link_up_info_pellam(&hw_, &speed, &duplex), LAN1G_SUCCESS);
  EXPECT_NE(speed, 2500);

  // The link check takes its state from the PCS.
  hw_.mac.get_link_status = true;
  EXPECT_EQ(lan1g_check_for_link_pellam(&hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(hw_.mac.serdes_has_link);
  EXPECT_FALSE(hw_.mac.get_link_status);
  model_.partner.signal = false;
  EXPECT_EQ(lan1g_check_for_link_pellam(&hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(hw_.mac.get_link_status);
}

// A change of port is recorded and reported as done without the link
// check; the next call, on the same port, runs it. Page 1 stays selected.
TEST_F(PellamLink, MediaSwapRecordsAChangeAndChecksLinkTheNextTime) {
  hw_.mac.type = lan1g_calbrin;
  hw_.phy.media_type = lan1g_media_type_internal_serdes;  // the ordinary check reads the PCS
  sim::Phy& phy = UsePhy(LAN1G_PHY_ID_M88_C90, std::nullopt);
  phy.other_port_link = true;
  EXPECT_EQ(lan1g_check_for_link_media_swap(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.chip_spec.pellam.media_port, 2);
  EXPECT_TRUE(hw_.chip_spec.pellam.media_changed);
  EXPECT_FALSE(WasRead(kPcsLinkStatus));
  EXPECT_EQ(phy.SelectedPage(), 1);

  hw_.chip_spec.pellam.media_changed = false;
  EXPECT_EQ(lan1g_check_for_link_media_swap(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.chip_spec.pellam.media_port, 2);
  EXPECT_FALSE(hw_.chip_spec.pellam.media_changed);
  EXPECT_TRUE(WasRead(kPcsLinkStatus));

  // Copper comes up and the other port goes down: a change again.
  model_.registers.log.clear();
  phy.other_port_link = false;
  phy.SetPartner(sim::CopperPartner{});
  Settle();
  EXPECT_EQ(lan1g_check_for_link_media_swap(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.chip_spec.pellam.media_port, 1);
  EXPECT_TRUE(hw_.chip_spec.pellam.media_changed);
  EXPECT_FALSE(WasRead(kPcsLinkStatus));

  // Neither port up: no port, so the ordinary check runs.
  phy.SetPartner(std::nullopt);
  EXPECT_EQ(lan1g_check_for_link_media_swap(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.chip_spec.pellam.media_port, 1);
  EXPECT_TRUE(WasRead(kPcsLinkStatus));

  // Any failing access is returned at once.
  for (std::uint32_t step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    model_.registers.log.clear();
    phy_accesses_ = 0;
    fail_phy_at_ = step;
    EXPECT_EQ(lan1g_check_for_link_media_swap(&hw_), LAN1G_ERR_PHY);
    EXPECT_EQ(phy_accesses_, step);
    EXPECT_FALSE(WasRead(kPcsLinkStatus));
  }
}

// ---- resets -----------------------------------------------------------------------------------

// The device reset only when wanted, on tamsin or later, with 0x0100 taken
// and the done bit clear; the 5 ms wait and the release whenever the
// resource was taken; the wish is consumed every time.
TEST_F(PellamLink, TrevantResetTakesTheDeviceResetOnlyUnderItsResource) {
  const struct Case {
    const char* name;
    lan1g_mac_type type;
    bool wanted;
    bool refused;
    bool done_bit_set;
    std::uint32_t reset_bit;
    std::vector<std::string> calls;
  } cases[] = {
      {"not wanted", lan1g_tamsin, false, false, false, 0x04000000, {}},
      {"wanted", lan1g_tamsin, true, false, false, 0x20000000, {"acquire 256", "release 256"}},
      {"wanted on wexley", lan1g_wexley, true, false, false, 0x20000000, {"acquire 256", "release 256"}},
      {"never on trevant", lan1g_trevant, true, false, false, 0x04000000, {}},
      {"resource refused", lan1g_tamsin, true, true, false, 0x04000000, {"acquire 256"}},
      {"done bit already set", lan1g_tamsin, true, false, true, 0x04000000, {"acquire 256", "release 256"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.done_bit_set) model_.registers.Write(reg::kControl, reg::kFullDeviceReset, 4);
    model_.registers.log.clear();
    calls_.clear();
    hw_.mac.type = c.type;
    hw_.chip_spec.pellam.device_reset_wanted = c.wanted;
    refuse_resource_ = c.refused;
    const std::uint32_t resets = model_.full_device_resets;
    EXPECT_EQ(lan1g_reset_hw_trevant(&hw_), LAN1G_SUCCESS);
    EXPECT_FALSE(hw_.chip_spec.pellam.device_reset_wanted);
    EXPECT_EQ(calls_, c.calls);
    const std::vector<std::uint32_t> control = Writes(reg::kControl);
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(control.back() & (0x20000000 | 0x04000000), c.reset_bit);
    EXPECT_EQ(model_.full_device_resets - resets, c.reset_bit == 0x20000000 ? 1u : 0u);
    EXPECT_EQ(Writes(reg::kStatus), std::vector<std::uint32_t>{0x00100000});
    EXPECT_EQ(model_.registers.Read(reg::kStatus, 4) & reg::kFullDeviceResetDone, 0u) << "cleared after the reset";

    // The wait after the reset's flush: 5 ms when the resource was taken.
    const auto& log = model_.registers.log;
    std::size_t at = 0;
    for (std::size_t i = 0; i < log.size(); ++i) {
      if (log[i].write && log[i].offset == reg::kControl && (log[i].value & c.reset_bit) != 0) at = i;
    }
    ASSERT_LT(at + 2, log.size());
    const std::uint64_t gap = log[at + 2].time - log[at + 1].time;
    const bool taken = c.calls.size() == 2;
    if (taken) {
      EXPECT_GE(gap, 5 * sim::kMillisecond);
    } else {
      EXPECT_LT(gap, 5 * sim::kMillisecond);
    }
  }
}

TEST_F(PellamLink, PellamResetRunsItsScriptInOrderWithoutAnEeprom) {
  hw_.mac.type = lan1g_pellam;
  const std::vector<std::uint32_t> script[] = {
      {0x000C, 0x0178, 0x1B23, 0x2315},
      {0x1400, 0x1000},
      {0x00EC, 0x61DF, 0x3405, 0x2F81},
      {0x0247, 0x1400, 0x1000},
  };
  EXPECT_EQ(lan1g_reset_hw_pellam(&hw_), LAN1G_SUCCESS);
  std::vector<std::uint32_t> order;
  for (const sim::RegisterAccess& access : model_.registers.log) {
    if (access.write && (access.offset == 0x0024 || (access.offset >= 0x5B44 && access.offset <= 0x5B4C))) {
      order.push_back(access.offset << 16 | static_cast<std::uint32_t>(access.value));
    }
  }
  std::vector<std::uint32_t> expected;
  const std::uint32_t registers[] = {0x0024, 0x5B48, 0x5B44, 0x5B4C};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::uint32_t value : script[i]) expected.push_back(registers[i] << 16 | value);
  }
  EXPECT_EQ(order, expected);
  EXPECT_EQ(Writes(reg::kControl).back() & 0x24000000, 0x04000000u) << "the software reset";

  // An EEPROM present: no script; another type: none either.
  for (const bool present : {true, false}) {
    model_.registers.log.clear();
    hw_.mac.type = present ? lan1g_pellam : lan1g_calbrin;
    model_.registers.OnRead(reg::kEepromControl, [present](sim::RegisterFile& file, std::uint32_t offset) {
      if (present) file.SetBits(offset, 0x100);
    });
    EXPECT_EQ(lan1g_reset_hw_pellam(&hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(Writes(0x5B44).empty());
    EXPECT_TRUE(Writes(0x0024).empty());
  }
}

TEST_F(PellamLink, CompletionTimeoutIsSetOnlyWhenZeroAndAllowed) {
  const struct Case {
    std::uint32_t before, after;
  } cases[] = {
      {0x00000000, 0x00001000},  // zero: the default value
      {0x00010000, 0x00001000},  // bit 16 always cleared
      {0x00040000, 0x00040000},  // bit 18: a zero value stays zero
      {0x00055000, 0x00045000},
      {0x0000A000, 0x0000A000},  // a value already set
      {0x8001F00F, 0x8000F00F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    model_.registers.Set(reg::kPcieControl, c.before);
    EXPECT_EQ(lan1g_adjust_completion_timeout(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(model_.registers.Value(reg::kPcieControl), c.after);
  }
}

// ---- NVM checksums -------------------------------------------------------------------------------

TEST_F(PellamLink, TrevantChecksumCoversFourSectionsOnlyWithWord3Bit15) {
  hw_.mac.type = lan1g_trevant;
  FillSection(0x000, true);
  FillSection(0x080, true);
  FillSection(0x0C0, false);
  FillSection(0x100, false);
  // Word 3 sits in section 0: keep its sum right with bit 15 either way.
  const auto set_word3 = [&](bool all) {
    const std::uint16_t old = nvm_[3];
    nvm_[3] = static_cast<std::uint16_t>(all ? old | 0x8000 : old & ~0x8000);
    nvm_[0x3F] = static_cast<std::uint16_t>(nvm_[0x3F] + old - nvm_[3]);
  };
  set_word3(false);
  EXPECT_EQ(lan1g_validate_nvm_checksum_trevant(&hw_), LAN1G_SUCCESS) << "section 0 only";
  EXPECT_FALSE(SectionRead(0x080));
  EXPECT_EQ(nvm_reads_.size(), 1u + 64u);

  set_word3(true);
  nvm_reads_.clear();
  ClearTrace();
  EXPECT_EQ(lan1g_validate_nvm_checksum_trevant(&hw_), LAN1G_ERR_NVM);
  EXPECT_TRUE(SectionRead(0x0C0));
  EXPECT_FALSE(SectionRead(0x100)) << "the walk stops at the first bad section";
  EXPECT_EQ(Diagnostics(), Lines{"lan1g_validate_nvm_checksum_with_offset: NVM Checksum Invalid\n"});

  nvm_reads_.clear();
  fail_nvm_at_ = 0x0085;
  EXPECT_EQ(lan1g_validate_nvm_checksum_trevant(&hw_), LAN1G_ERR_NVM);
  EXPECT_FALSE(SectionRead(0x0C0));
  fail_nvm_at_ = 3;
  EXPECT_EQ(lan1g_validate_nvm_checksum_trevant(&hw_), LAN1G_ERR_NVM);
}

TEST_F(PellamLink, TrevantUpdateSetsTheCompatibilityBitFirst) {
  hw_.mac.type = lan1g_trevant;
  for (std::uint16_t offset : kSectionOffsets) FillSection(offset, false);
  nvm_[3] &= 0x7FFF;
  EXPECT_EQ(lan1g_update_nvm_checksum_trevant(&hw_), LAN1G_SUCCESS);
  const std::vector<std::uint16_t> writes = {0x0003, 0x003F, 0x00BF, 0x00FF, 0x013F};
  EXPECT_EQ(nvm_writes_, writes);
  EXPECT_NE(nvm_[3] & 0x8000, 0);
  nvm_reads_.clear();
  EXPECT_EQ(lan1g_validate_nvm_checksum_trevant(&hw_), LAN1G_SUCCESS);
  for (std::uint16_t offset : kSectionOffsets) EXPECT_TRUE(SectionRead(offset)) << offset;
  EXPECT_EQ(lan1g_validate_nvm_checksum_tamsin(&hw_), LAN1G_SUCCESS);

  // The bit already set is not written again; a failing read stops the walk.
  nvm_writes_.clear();
  FillSection(0x0C0, false);
  fail_nvm_at_ = 0x00C5;
  EXPECT_EQ(lan1g_update_nvm_checksum_trevant(&hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(nvm_writes_, (std::vector<std::uint16_t>{0x003F, 0x00BF}));
  fail_nvm_at_ = 0x10000;
  EXPECT_EQ(lan1g_validate_nvm_checksum_tamsin(&hw_), LAN1G_ERR_NVM) << "section 0xC0 still unchanged";
  EXPECT_EQ(lan1g_update_nvm_checksum_tamsin(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_validate_nvm_checksum_tamsin(&hw_), LAN1G_SUCCESS);
}

// ---- EEE --------------------------------------------------------------------------------------

TEST_F(PellamLink, TamsinEeeFollowsEeeDisabled) {
  const struct Case {
    const char* name;
    lan1g_mac_type type;
    lan1g_media_type media;
    bool disabled;
    std::uint32_t advertisement, control;  // after, from 0x0000_0011 and 0x8000_0001
  } cases[] = {
      {"enabled", lan1g_tamsin, lan1g_media_type_copper, false, 0x0000001D, 0x80070001},
      {"disabled", lan1g_wexley, lan1g_media_type_copper, true, 0x00000011, 0x80000001},
      {"trevant untouched", lan1g_trevant, lan1g_media_type_copper, false, 0x00000011, 0x80000001},
      {"serdes untouched", lan1g_tamsin, lan1g_media_type_internal_serdes, false, 0x00000011, 0x80000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mac.type = c.type;
    hw_.phy.media_type = c.media;
    hw_.chip_spec.pellam.eee_disabled = c.disabled;
    model_.registers.Set(reg::kEeeAdvertisement, c.disabled ? 0x1D : 0x11);
    model_.registers.Set(reg::kEeeControl, c.disabled ? 0x80070001 : 0x80000001);
    EXPECT_EQ(lan1g_set_eee_tamsin(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(model_.registers.Value(reg::kEeeAdvertisement), c.advertisement);
    EXPECT_EQ(model_.registers.Value(reg::kEeeControl), c.control);
  }
  // The LPI clock stop bit is only reported.
  ClearTrace();
  hw_.mac.type = lan1g_tamsin;
  hw_.phy.media_type = lan1g_media_type_copper;
  hw_.chip_spec.pellam.eee_disabled = false;
  model_.registers.Set(reg::kEeeSetup, 0x00800000);
  EXPECT_EQ(lan1g_set_eee_tamsin(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Diagnostics(), Lines{"lan1g_set_eee_tamsin: LPI Clock Stop Bit should not be set!\n"});
}

TEST_F(PellamLink, WexleyEeeThroughTheMmdRegisters) {
  hw_.mac.type = lan1g_wexley;
  sim::Phy& phy = UsePhy(LAN1G_PHY_ID_M88_EA0, sim::CopperPartner{.eee = true});
  std::uint16_t value = 0x0009;
  ASSERT_EQ(lan1g_write_xmdio_reg(&hw_, 0x3C, 7, value), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Mmd(7, 0x3C), 0x0009);

  phy.ClearLog();
  hw_.chip_spec.pellam.eee_disabled = false;
  EXPECT_EQ(lan1g_set_eee_wexley(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Mmd(7, 0x3C), 0x000F);
  EXPECT_EQ(phy.Peek(18, 0) & 0x0001, 0x0001) << "the PHY's own EEE enable on page 18";
  EXPECT_EQ(phy.SelectedPage(), 0);
  // Page 18, register 0, page 0, then the five steps of the read and of the write.
  std::vector<sim::PhyAccess> expected = {
      {.write = true, .address = 1, .reg = 22, .page = 0, .value = 18},
      {.write = false, .address = 1, .reg = 0, .page = 18, .value = 0},
      {.write = true, .address = 1, .reg = 0, .page = 18, .value = 1},
      {.write = true, .address = 1, .reg = 22, .page = 18, .value = 0},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0x0007},
      {.write = true, .address = 1, .reg = 14, .page = 0, .value = 0x003C},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0x4007},
      {.write = false, .address = 1, .reg = 14, .page = 0, .value = 0x0009},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0x0007},
      {.write = true, .address = 1, .reg = 14, .page = 0, .value = 0x003C},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0x4007},
      {.write = true, .address = 1, .reg = 14, .page = 0, .value = 0x000F},
      {.write = true, .address = 1, .reg = 13, .page = 0, .value = 0},
  };
  EXPECT_EQ(std::vector<sim::PhyAccess>(phy.log().begin(), phy.log().end()), expected);

  // The link is up with both ends advertising: low-power idle shows.
  Settle();
  bool status = false;
  EXPECT_EQ(lan1g_get_eee_status_wexley(&hw_, &status), LAN1G_SUCCESS);
  EXPECT_TRUE(status);

  hw_.chip_spec.pellam.eee_disabled = true;
  EXPECT_EQ(lan1g_set_eee_wexley(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Mmd(7, 0x3C), 0x0009);
  EXPECT_EQ(lan1g_get_eee_status_wexley(&hw_, &status), LAN1G_SUCCESS);
  EXPECT_FALSE(status);

  // A failing data access (step 4) leaves register 13 in data mode.
  for (const bool disabled : {true, false}) {
    SCOPED_TRACE(disabled);
    hw_.chip_spec.pellam.eee_disabled = disabled;
    phy_accesses_ = 0;
    fail_phy_at_ = disabled ? 4 : 8;  // the enabling path runs four accesses first
    EXPECT_EQ(lan1g_set_eee_wexley(&hw_), LAN1G_ERR_PHY);
    EXPECT_EQ(phy_accesses_, fail_phy_at_);
    EXPECT_EQ(phy.Read(1, 13), 0x4007);
    phy.Write(1, 13, 0);
  }
  fail_phy_at_ = 0;

  // Another PHY or media: nothing touched, the status left as it was.
  for (const bool serdes : {false, true}) {
    phy.ClearLog();
    hw_.phy.id = serdes ? LAN1G_PHY_ID_M88_EA0 : LAN1G_PHY_ID_M88_DC0;
    hw_.phy.media_type = serdes ? lan1g_media_type_internal_serdes : lan1g_media_type_copper;
    status = true;
    EXPECT_EQ(lan1g_set_eee_wexley(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_get_eee_status_wexley(&hw_, &status), LAN1G_SUCCESS);
    EXPECT_TRUE(status);
    EXPECT_TRUE(phy.log().empty());
  }
}

// Each of the five steps returns its failure at once; only a clean run
// puts register 13 back to plain clause-22 access.
TEST_F(PellamLink, XmdioStopsAtTheFirstFailingStep) {
  sim::Phy& phy = UsePhy(LAN1G_PHY_ID_M88_DC0, std::nullopt);
  const std::uint16_t control_after[] = {0x0000, 0x0003, 0x0003, 0x4003, 0x4003};  // by failing step
  for (const bool read : {true, false}) {
    for (std::uint32_t step = 1; step <= 5; ++step) {
      SCOPED_TRACE(testing::Message() << (read ? "read" : "write") << ", step " << step);
      phy.Write(1, 13, 0);
      phy_accesses_ = 0;
      fail_phy_at_ = step;
      std::uint16_t value = 0x0BAD;
      const std::int32_t ret = read ? lan1g_read_xmdio_reg(&hw_, 0x0001, 3, &value)
                                    : lan1g_write_xmdio_reg(&hw_, 0x0001, 3, 0x0C00);
      EXPECT_EQ(ret, LAN1G_ERR_PHY);
      EXPECT_EQ(phy_accesses_, step);
      EXPECT_EQ(phy.Read(1, 13), control_after[step - 1]);
      if (read) {
        EXPECT_EQ(value, step == 5 ? 0 : 0x0BAD) << "data only from a read that ran";
      }
    }
  }
  fail_phy_at_ = 0;
  std::uint16_t value = 0;
  EXPECT_EQ(lan1g_write_xmdio_reg(&hw_, 0x0010, 3, 0x1234), LAN1G_SUCCESS);
  EXPECT_EQ(phy.Mmd(3, 0x0010), 0x1234);
  EXPECT_EQ(lan1g_read_xmdio_reg(&hw_, 0x0010, 3, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(phy.Read(1, 13), 0);
}

// ---- pools, VLAN words and codes --------------------------------------------------------------------

TEST_F(PellamLink, PoolFilterBits) {
  const struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint32_t reg;  // 0: neither register changes
    bool enable;
    std::uint32_t pool;
    std::uint32_t before, after;
  } cases[] = {
      {"pool 7", lan1g_tamsin, reg::kPoolSwitch, true, 7, 0x80000000, 0x8000BF7F},
      {"pool 0", lan1g_wexley, reg::kPoolSwitch, true, 0, 0x00000000, 0x0000FF7E},
      {"pool 24", lan1g_calbrin, reg::kPoolSwitchCalbrin, true, 24, 0x00000000, 0x8100FFFF},
      {"pool 25 changes nothing", lan1g_tamsin, reg::kPoolSwitch, true, 25, 0x12340000, 0x12340000},
      {"pool 40 changes nothing", lan1g_tamsin, reg::kPoolSwitch, true, 40, 0x12340000, 0x12340000},
      {"disable", lan1g_tamsin, reg::kPoolSwitch, false, 7, 0x8001FFFF, 0x80010000},
      {"disable any pool", lan1g_tamsin, reg::kPoolSwitch, false, 99, 0x8001FFFF, 0x80010000},
      {"no register on trevant", lan1g_trevant, 0, true, 7, 0x00000000, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.registers.log.clear();
    hw_.mac.type = c.type;
    model_.registers.Set(reg::kPoolSwitch, c.before);
    model_.registers.Set(reg::kPoolSwitchCalbrin, c.before);
    lan1g_set_pool_filter_bits(&hw_, c.enable, c.pool);
    for (std::uint32_t offset : {reg::kPoolSwitch, reg::kPoolSwitchCalbrin}) {
      EXPECT_EQ(model_.registers.Value(offset), offset == c.reg ? c.after : c.before) << offset;
    }
    if (c.reg == 0) {
      EXPECT_TRUE(model_.registers.log.empty());
    }
  }

  hw_.mac.type = lan1g_calbrin;
  model_.registers.Set(reg::kPoolSwitchCalbrin, 0x1);
  lan1g_set_pool_switch_flag(&hw_, true);
  EXPECT_EQ(model_.registers.Value(reg::kPoolSwitchCalbrin), 0x80000001u);
  lan1g_set_pool_switch_flag(&hw_, false);
  EXPECT_EQ(model_.registers.Value(reg::kPoolSwitchCalbrin), 0x1u);
  hw_.mac.type = lan1g_trevant;  // the control flag on any type
  model_.registers.Set(reg::kPoolControl, 0x3);
  lan1g_set_pool_control_flag(&hw_, true);
  EXPECT_EQ(model_.registers.Value(reg::kPoolControl), 0x40000003u);
  lan1g_set_pool_control_flag(&hw_, false);
  EXPECT_EQ(model_.registers.Value(reg::kPoolControl), 0x3u);
}

// Each VLAN word is written ten times in a row, then flushed.
TEST_F(PellamLink, VlanWordsAreWrittenTenTimes) {
  const auto expect_tens = [&](std::uint32_t first_word, std::uint32_t words, std::uint32_t value) {
    std::vector<sim::RegisterAccess> accesses(model_.registers.log.begin(), model_.registers.log.end());
    std::size_t i = 0;
    for (std::uint32_t word = first_word; word < first_word + words; ++word) {
      for (std::uint32_t k = 0; k < 10; ++k, ++i) {
        ASSERT_LT(i, accesses.size());
        EXPECT_TRUE(accesses[i].write);
        EXPECT_EQ(accesses[i].offset, 0x5600 + 4 * word);
        EXPECT_EQ(accesses[i].value, value);
      }
      ASSERT_LT(i, accesses.size());
      EXPECT_FALSE(accesses[i].write);
      EXPECT_EQ(accesses[i++].offset, reg::kStatus) << "flushed after word " << word;
    }
    EXPECT_EQ(i, accesses.size());
  };
  model_.registers.Set(0x5600 + 4 * 5, 0xFFFF);
  lan1g_clear_vfta_tamsin(&hw_);
  expect_tens(0, 128, 0);
  EXPECT_EQ(model_.registers.Value(0x5600 + 4 * 5), 0u);
  model_.registers.log.clear();
  lan1g_write_vfta_tamsin(&hw_, 9, 0x00F0000F);
  expect_tens(9, 1, 0x00F0000F);
}

TEST_F(PellamLink, ReceiveBufferSizeCodes) {
  const std::uint16_t sizes[] = {36, 72, 144, 1, 2, 4, 8, 16, 35, 70, 140};
  for (std::uint32_t code = 0; code < 11; ++code) EXPECT_EQ(lan1g_rx_buffer_size_for_code_trevant(code), sizes[code]);
  EXPECT_EQ(lan1g_rx_buffer_size_for_code_trevant(11), 0);
  EXPECT_EQ(lan1g_rx_buffer_size_for_code_trevant(0xFFFFFFFF), 0);
}

// ---- link set-up, initialisation and the FIFO flush -------------------------------------------------

// The PCS set-up by link mode: SGMII always negotiates; 1000BASE-KX never;
// a SerDes of the two older types follows NVM word 3 bit 14; the others
// force 1000 full in device control and the PCS.
TEST_F(PellamLink, SerdesSetupByLinkMode) {
  const struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint32_t link_mode;
    bool sgmii;
    bool autoneg;
    lan1g_fc_mode fc;
    std::uint16_t word3;
    std::uint32_t ctrl_bits;  // set in the first device control write
    std::uint32_t pcs;        // from 0x00040031
    std::uint32_t advertisement;  // from 0x00000001; 0xFFFFFFFF: not written
    bool forced_fc;
  } cases[] = {
      {"SGMII", lan1g_tamsin, 0x00800000, true, false, lan1g_fc_full, 0, 0x40, 0x00030000, 0x181, false},
      {"SGMII, transmit pause", lan1g_tamsin, 0x00800000, true, false, lan1g_fc_tx_pause, 0, 0x40, 0x00030000, 0x101, false},
      {"SGMII, no pause", lan1g_tamsin, 0x00800000, true, false, lan1g_fc_none, 0, 0x40, 0x00030000, 0x001, false},
      {"KX", lan1g_tamsin, 0x00400000, false, true, lan1g_fc_full, 0, 0x1A41, 0x0004009C, 0xFFFFFFFF, true},
      {"SerDes, NVM says off", lan1g_calbrin, 0x00C00000, false, true, lan1g_fc_full, 0x4000, 0xC1A41, 0x0004009C, 0xFFFFFFFF, true},
      {"SerDes, NVM leaves it on", lan1g_pellam, 0x00C00000, false, true, lan1g_fc_rx_pause, 0, 0xC1A41, 0x0007000C, 0x181, false},
      {"SerDes on tamsin", lan1g_tamsin, 0x00C00000, false, true, lan1g_fc_full, 0x4000, 0x1A41, 0x0007000C, 0x181, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.registers.log.clear();
    ClearTrace();
    nvm_reads_.clear();
    hw_.mac.type = c.type;
    hw_.phy.media_type = c.sgmii ? lan1g_media_type_copper : lan1g_media_type_internal_serdes;
    hw_.chip_spec.pellam.sgmii_active = c.sgmii;
    hw_.mac.autoneg = c.autoneg;
    hw_.fc.requested_mode = c.fc;
    hw_.fc.current_mode = lan1g_fc_none;
    nvm_[3] = c.word3;
    model_.registers.Set(reg::kControl, 0);
    model_.registers.Set(reg::kExtendedControl, c.link_mode | 0x80);
    model_.registers.Set(0x4208, 0x00040031);
    model_.registers.Set(0x4218, 0x00000001);
    EXPECT_EQ(lan1g_setup_serdes_link_pellam(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Writes(0x0024), std::vector<std::uint32_t>{0x400});
    EXPECT_EQ(model_.registers.Value(reg::kExtendedControl), c.link_mode) << "bit 7 cleared";
    const std::vector<std::uint32_t> control = Writes(reg::kControl);
    ASSERT_EQ(control.size(), c.forced_fc ? 2u : 1u);
    EXPECT_EQ(control.front() & ~reg::kSignalDetect, c.ctrl_bits & ~reg::kSignalDetect);
    EXPECT_EQ(model_.registers.Value(0x4208), c.pcs);
    EXPECT_EQ(model_.registers.Value(0x4218), c.advertisement == 0xFFFFFFFF ? 1u : c.advertisement);
    const bool older = c.type == lan1g_pellam || c.type == lan1g_calbrin;
    EXPECT_EQ(nvm_reads_.size(), older ? 1u : 0u);
    const Lines lines = Diagnostics();
    ASSERT_FALSE(lines.empty());
    char expected[96];
    std::snprintf(expected, sizeof expected, "lan1g_setup_serdes_link_pellam: Configuring %s:PCS_LCTL=0x%08X\n",
                  c.pcs & 0x10000 ? "Autoneg" : "Forced Link", c.pcs);
    EXPECT_EQ(lines.front(), expected);
  }

  // Copper without SGMII: nothing to do. A failing NVM read is returned.
  model_.registers.log.clear();
  hw_.phy.media_type = lan1g_media_type_copper;
  hw_.chip_spec.pellam.sgmii_active = false;
  EXPECT_EQ(lan1g_setup_serdes_link_pellam(&hw_), LAN1G_SUCCESS);
  EXPECT_TRUE(model_.registers.log.empty());
  hw_.phy.media_type = lan1g_media_type_internal_serdes;
  hw_.mac.type = lan1g_pellam;
  model_.registers.Set(reg::kExtendedControl, 0x00C00000);
  fail_nvm_at_ = 3;
  ClearTrace();
  EXPECT_EQ(lan1g_setup_serdes_link_pellam(&hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(Diagnostics(), Lines{"lan1g_setup_serdes_link_pellam: NVM Read Error\n"});
}

// The copper set-up: the PHY reset of an SGMII PHY after 300 ms (its
// failure returned), none with resets disabled, and -2 for a PHY type the
// family does not drive, after the SerDes step.
TEST_F(PellamLink, CopperSetupResetsAnSgmiiPhyAndRefusesUnknownPhys) {
  static std::uint32_t hw_resets = 0;
  static std::int32_t reset_status = LAN1G_SUCCESS;
  hw_resets = 0;
  hw_.phy.ops.hw_reset = [](lan1g_hw*) {
    ++hw_resets;
    return reset_status;
  };
  hw_.mac.type = lan1g_tamsin;
  hw_.phy.type = lan1g_phy_unknown;
  hw_.chip_spec.pellam.sgmii_active = true;
  model_.registers.Set(reg::kExtendedControl, 0x00800000);
  model_.registers.Set(reg::kControl, 0x1800);
  reset_status = LAN1G_ERR_PHY_TYPE;
  const std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(lan1g_setup_copper_link_pellam(&hw_), LAN1G_ERR_PHY_TYPE);
  EXPECT_GE(machine_.clock.Now() - start, 300 * sim::kMillisecond);
  EXPECT_EQ(hw_resets, 1u);
  EXPECT_EQ(Diagnostics().back(), "lan1g_setup_copper_link_pellam: Error resetting the PHY.\n");
  EXPECT_EQ(Writes(reg::kControl).front() & 0x1840, 0x40u) << "link up set, forcing cleared";
  ASSERT_FALSE(Writes(0x0E14).empty());

  hw_.phy.reset_disable = true;
  EXPECT_EQ(lan1g_setup_copper_link_pellam(&hw_), LAN1G_ERR_PHY);
  EXPECT_EQ(hw_resets, 1u);
  hw_.phy.reset_disable = false;
  reset_status = LAN1G_SUCCESS;
  EXPECT_EQ(lan1g_setup_copper_link_pellam(&hw_), LAN1G_ERR_PHY);
  EXPECT_EQ(hw_resets, 2u);

  // Before trevant, the PHY power management register is left alone.
  model_.registers.log.clear();
  hw_.mac.type = lan1g_calbrin;
  hw_.chip_spec.pellam.sgmii_active = false;
  EXPECT_EQ(lan1g_setup_copper_link_pellam(&hw_), LAN1G_ERR_PHY);
  EXPECT_TRUE(Writes(0x0E14).empty());
}

TEST_F(PellamLink, InitialisationZeroesTheTablesAndClearsCounters) {
  static bool vfta_cleared = false;
  vfta_cleared = false;
  hw_.mac.ops.id_led_init = [](lan1g_hw*) { return LAN1G_ERR_CONFIG; };
  hw_.mac.ops.clear_vfta = [](lan1g_hw*) { vfta_cleared = true; };
  hw_.mac.ops.setup_link = [](lan1g_hw*) { return LAN1G_ERR_PHY; };
  hw_.mac.rar_entry_count = 16;
  hw_.mac.mta_reg_count = 128;
  hw_.mac.uta_reg_count = 128;
  hw_.phy.media_type = lan1g_media_type_internal_serdes;
  model_.registers.Set(reg::kMulticastTable + 4 * 127, 0x5A5A);
  EXPECT_EQ(lan1g_init_hw_pellam(&hw_), LAN1G_ERR_PHY) << "the link set-up's status";
  EXPECT_EQ(hw_.chip_spec.pellam.mtu, 1500u);
  EXPECT_TRUE(vfta_cleared);
  EXPECT_EQ(model_.registers.Value(reg::kMulticastTable + 4 * 127), 0u);
  std::size_t mta = 0;
  std::size_t uta = 0;
  for (const sim::RegisterAccess& access : model_.registers.log) {
    if (!access.write) continue;
    mta += access.offset >= 0x5200 && access.offset < 0x5400;
    uta += access.offset >= 0xA000 && access.offset < 0xA200;
  }
  EXPECT_EQ(mta, 128u);
  EXPECT_EQ(uta, 128u);
  EXPECT_TRUE(WasRead(0x4138));
  EXPECT_TRUE(WasRead(0x4228)) << "the SerDes counter";
  const Lines lines = Diagnostics();
  EXPECT_EQ(lines.front(), "lan1g_init_hw_pellam: Error initializing identification LED\n");

  model_.registers.log.clear();
  hw_.phy.media_type = lan1g_media_type_copper;
  lan1g_clear_hw_cntrs_pellam(&hw_);
  EXPECT_TRUE(WasRead(0x405C));
  EXPECT_FALSE(WasRead(0x4228));
}

// The flush stops the four queues, runs the receiver briefly and puts
// every register back; a queue that will not stop is reported and the
// flush goes on.
TEST_F(PellamLink, ReceiveFifoFlushRestoresEveryRegister) {
  hw_.mac.type = lan1g_pellam;
  model_.firmware.manageability_control = 0x00020000;
  model_.Apply();
  const auto fill = [&] {
    for (std::uint32_t q = 0; q < 4; ++q) model_.registers.Set(reg::kRxDescriptorControl + 0x100 * q, 0x02000000 | q);
    model_.registers.Set(0x0100, 0x0400801E);
    model_.registers.Set(reg::kRxLongPacket, 0x2600);
    model_.registers.Set(0x5008, 0x00040001);
    model_.registers.log.clear();
    ClearTrace();
  };
  for (const bool stuck : {false, true}) {
    SCOPED_TRACE(stuck);
    fill();
    model_.rx_queues_stuck = stuck;
    const std::uint64_t start = machine_.clock.Now();
    lan1g_rx_fifo_flush_pellam(&hw_);
    EXPECT_EQ(Writes(reg::kRxDescriptorControl + 0x200), (std::vector<std::uint32_t>{0x2, 0x02000002}));
    EXPECT_EQ(Writes(0x5008), (std::vector<std::uint32_t>{0x1, 0x00040001}));
    EXPECT_EQ(Writes(reg::kRxLongPacket), (std::vector<std::uint32_t>{0, 0x2600}));
    EXPECT_EQ(Writes(0x0100), (std::vector<std::uint32_t>{0x04008038, 0x0400803A, 0x0400801E}));
    for (std::uint32_t counter : {0x40ACu, 0x40A0u, 0x4010u}) EXPECT_TRUE(WasRead(counter)) << counter;
    EXPECT_EQ(Diagnostics(), stuck ? Lines{"lan1g_rx_fifo_flush_pellam: Queue disable timed out after 10ms\n"} : Lines{});
    EXPECT_GE(machine_.clock.Now() - start, (stuck ? 12 : 3) * sim::kMillisecond);
  }
  model_.rx_queues_stuck = false;

  // Only on pellam with manageability receive on.
  for (const bool other_type : {true, false}) {
    fill();
    hw_.mac.type = other_type ? lan1g_calbrin : lan1g_pellam;
    model_.firmware.manageability_control = other_type ? 0x00020000 : 0;
    model_.Apply();
    model_.registers.log.clear();
    lan1g_rx_fifo_flush_pellam(&hw_);
    EXPECT_TRUE(Writes(0x0100).empty());
  }
}

TEST_F(PellamLink, SerdesPowerFollowsTheMediaAndManageability) {
  hw_.phy.media_type = lan1g_media_type_internal_serdes;
  model_.registers.Set(reg::kExtendedControl, 0x80);
  lan1g_power_up_serdes_link_pellam(&hw_);
  EXPECT_EQ(model_.registers.Value(reg::kPcsConfig), 0x8u);
  EXPECT_EQ(model_.registers.Value(reg::kExtendedControl), 0u);
  lan1g_shutdown_serdes_link_pellam(&hw_);
  EXPECT_EQ(model_.registers.Value(reg::kPcsConfig), 0u);
  EXPECT_EQ(model_.registers.Value(reg::kExtendedControl), 0x80u);

  // Manageability passes traffic through: the link stays powered.
  hw_.mac.asf_firmware_present = true;
  hw_.mac.has_fwsm = true;
  model_.firmware.manageability_control = 0x00020000;
  model_.firmware.firmware_semaphore = 0x4;
  model_.Apply();
  lan1g_power_up_serdes_link_pellam(&hw_);
  lan1g_shutdown_serdes_link_pellam(&hw_);
  EXPECT_EQ(model_.registers.Value(reg::kPcsConfig), 0x8u);

  // Copper without SGMII: neither touches anything.
  model_.registers.log.clear();
  hw_.phy.media_type = lan1g_media_type_copper;
  lan1g_power_up_serdes_link_pellam(&hw_);
  lan1g_shutdown_serdes_link_pellam(&hw_);
  EXPECT_TRUE(model_.registers.log.empty());
}

TEST_F(PellamLink, CollisionDistanceAndEmiRegisters) {
  model_.registers.Set(0x0404, 0xFFFFFFFF);
  lan1g_config_collision_dist_pellam(&hw_);
  EXPECT_EQ(model_.registers.Value(0x0404), 0xFFF0FFFFu);
  model_.registers.Set(0x0404, 0x00000001);
  lan1g_config_collision_dist_pellam(&hw_);
  EXPECT_EQ(model_.registers.Value(0x0404), 0x0000FC01u);

  sim::Phy& phy = UsePhy(LAN1G_PHY_ID_M88_C90, std::nullopt);
  std::uint16_t value = 0xFFFF;
  EXPECT_EQ(lan1g_read_emi_reg(&hw_, 0x0410, &value), LAN1G_SUCCESS);
  EXPECT_EQ(value, 0) << "register 0x11 without link";
  value = 0x00AB;
  EXPECT_EQ(lan1g_access_emi_reg(&hw_, 0x0411, &value, false), LAN1G_SUCCESS);
  const std::vector<sim::PhyAccess> expected = {
      {.write = true, .address = 1, .reg = 0x10, .page = 0, .value = 0x0410},
      {.write = false, .address = 1, .reg = 0x11, .page = 0, .value = 0},
      {.write = true, .address = 1, .reg = 0x10, .page = 0, .value = 0x0411},
      {.write = true, .address = 1, .reg = 0x11, .page = 0, .value = 0x00AB},
  };
  EXPECT_EQ(std::vector<sim::PhyAccess>(phy.log().begin(), phy.log().end()), expected);
  phy_accesses_ = 0;
  fail_phy_at_ = 1;
  EXPECT_EQ(lan1g_read_emi_reg(&hw_, 0x0410, &value), LAN1G_ERR_PHY);
  EXPECT_EQ(phy_accesses_, 1u) << "no data access after a failed address";
}

TEST_F(PellamLink, ProtectedBlockTables) {
  const struct Case {
    bool trevant;
    std::uint32_t mask;
    std::uint16_t count;
  } cases[] = {
      {false, 0x1, 1}, {false, 0x8, 2}, {false, 0x40, 2}, {false, 0x100, 3}, {false, 0x2, 0},
      {true, 0x1, 4},  {true, 0x8, 4},  {true, 0x100, 1}, {true, 0x1 | 0x8 | 0x40, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    std::uint16_t count = 0;
    const std::int32_t ret =
        c.trevant ? lan1g_get_protected_blocks_trevant(&hw_, nullptr, &count, c.mask, nullptr, 0)
                  : lan1g_get_protected_blocks_calbrin(&hw_, nullptr, &count, c.mask, nullptr, 0);
    EXPECT_EQ(ret, LAN1G_SUCCESS);
    EXPECT_EQ(count, c.count);
  }
  EXPECT_EQ(lan1g_get_protected_blocks_trevant(&hw_, nullptr, nullptr, 0xFFFF, nullptr, 0), LAN1G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(nvm_reads_, std::vector<std::uint16_t>{0x37}) << "only the indirect block's pointer, once";
}

}  // namespace
}  // namespace lan1g_test
