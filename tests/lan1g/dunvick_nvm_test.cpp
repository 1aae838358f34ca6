// The dunvick family's parameters, semaphores, low-power link-up and NVM
// (MAC types 13 to 17) on the simulated controller: what the straps and the
// type choose, the stuck inter-port bit, the two-stage semaphore and the
// MDIO ownership bit with firmware in the way, the LPLU controls, the NVM
// write paths with their fixed bits (the caller's words kept), the flash
// checksum update, the fix-up before validation, the LED default, and the
// PHY identifier check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_dunvick.h"
#include "shared/lan1g/lan1g_dunvick_mac.h"
#include "shared/lan1g/lan1g_mac_generic.h"
#include "shared/lan1g/lan1g_manage.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/dunvick_fixture.h"

namespace {

using lan1g_test::Dunvick;
using lan1g_test::NvmImage;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kPhyPower = 0x0F10;
constexpr std::uint32_t kEewr = 0x102C;
constexpr std::uint32_t kSwsm = 0x5B50;
constexpr std::uint32_t kPortPair = 0x5B58;

constexpr std::uint32_t kEeFlashBits = 0x18000;
constexpr std::uint32_t kEeSecondBank = 0x100000;
constexpr std::uint32_t kEeFlashUpdate = 0x80000;
constexpr std::uint16_t kRalvoBoard = 0x110F;  // validation board: an m88 PHY

// An image of `size` words: words 0-63 as NvmImage makes them, the rest
// `fill`.
std::vector<std::uint16_t> Image(std::size_t size, std::uint16_t fill = 0xFFFF,
                                 std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {}) {
  std::vector<std::uint16_t> image = NvmImage(0x3000, std::move(words));
  image.resize(size, fill);
  return image;
}
constexpr std::size_t kFlashWords = 2048;

// Reads of a register in the log before the first write to it.
std::size_t ReadsBeforeWrite(const sim::RegisterLog& log, std::uint32_t offset) {
  std::size_t reads = 0;
  for (const sim::RegisterAccess& access : log) {
    if (access.offset != offset) continue;
    if (access.write) break;
    ++reads;
  }
  return reads;
}

// ---- parameters -------------------------------------------------------------------------------
TEST_F(Dunvick, ParametersFollowTheTypeAndTheStraps) {
  enum class Nvm { kSpi64, kSpi4096, kFlash };
  struct Case {
    const char* name;
    std::uint16_t device_id;
    Nvm nvm;
    lan1g_nvm_type type;
    std::uint16_t words;
    lan1g_phy_type phy;
    bool has_fwsm;
    bool ralvo_ops;  // ownership bit for the NVM, the ralvo LED and manageability check
  };
  const Case cases[] = {
      {"dunvick, 64-word SPI", Dunvick::kDunvickCopper, Nvm::kSpi64, lan1g_nvm_eeprom_spi, 64, lan1g_phy_quarn_2,
       true, false},
      {"dunvick_2, 4096-word SPI", Dunvick::kDunvick2Copper, Nvm::kSpi4096, lan1g_nvm_eeprom_spi, 4096,
       lan1g_phy_quarn_2, true, false},
      {"dunvick SerDes: no PHY", Dunvick::kDunvickSerdes, Nvm::kSpi64, lan1g_nvm_eeprom_spi, 64, lan1g_phy_none,
       true, false},
      {"ombrey on flash", Dunvick::kOmbrey, Nvm::kFlash, lan1g_nvm_flash_hw, 2048, lan1g_phy_m88, true, false},
      {"ombrey on SPI", Dunvick::kOmbrey, Nvm::kSpi4096, lan1g_nvm_eeprom_spi, 4096, lan1g_phy_m88, true, false},
      {"ralvo on flash", Dunvick::kRalvo, Nvm::kFlash, lan1g_nvm_flash_hw, 2048, lan1g_phy_grunde, false, true},
      {"hawdon on SPI", Dunvick::kHawdon, Nvm::kSpi64, lan1g_nvm_eeprom_spi, 64, lan1g_phy_grunde, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDunvick(c.device_id);
    switch (c.nvm) {
      case Nvm::kSpi64:
        nic_->UseSpi(NvmImage(), 8, 8);
        break;
      case Nvm::kSpi4096:
        nic_->UseSpi(Image(4096), 16, 32);
        break;
      case Nvm::kFlash:
        nic_->UseFlash(Image(kFlashWords));
        // The second-bank bit is cleared by the parameters.
        nic_->registers.SetBits(sim::lan1g::kEepromControl, kEeSecondBank);
        break;
    }
    // Firmware in a mode: only the ombrey looks.
    nic_->firmware.firmware_semaphore = 0x4;
    nic_->Apply();
    Open();
    if (HasFatalFailure()) return;
    EXPECT_EQ(hw_->nvm.type, c.type);
    EXPECT_EQ(hw_->nvm.word_size, c.words);
    EXPECT_EQ(hw_->phy.type, c.phy);
    EXPECT_EQ(hw_->mac.has_fwsm, c.has_fwsm);
    EXPECT_EQ(hw_->mac.rar_entry_count, 15);
    EXPECT_EQ(hw_->mac.mta_reg_count, 128);
    EXPECT_TRUE(hw_->mac.asf_firmware_present);
    EXPECT_EQ(hw_->mac.arc_subsystem_valid, c.device_id == Dunvick::kOmbrey);
    if (c.nvm == Nvm::kFlash) {
      EXPECT_EQ(Register(sim::lan1g::kEepromControl) & kEeSecondBank, 0u);
    }
    EXPECT_EQ(hw_->nvm.ops.acquire, c.ralvo_ops ? lan1g_get_hw_semaphore_ralvo : lan1g_acquire_nvm_dunvick);
    EXPECT_EQ(hw_->mac.ops.check_mng_mode, c.ralvo_ops ? lan1g_check_mng_mode_ralvo : lan1g_check_mng_mode_generic);
    EXPECT_EQ(hw_->mac.ops.led_on, c.ralvo_ops ? lan1g_led_on_ralvo : lan1g_led_on_generic);
    const bool dual_port = c.device_id < Dunvick::kOmbrey;
    EXPECT_EQ(hw_->mac.ops.set_lan_id, dual_port ? lan1g_set_lan_id_multi_port_pcie : lan1g_set_lan_id_single_port);
  }
}

// Types 13 and 14 never take a flash, whatever the straps say; 15-17 do,
// whatever the size field says.
TEST_F(Dunvick, FlashStrapsCountOnlyOnSinglePortParts) {
  for (const std::uint16_t device_id : {Dunvick::kDunvickCopper, Dunvick::kHawdon}) {
    SCOPED_TRACE(testing::Message() << std::hex << device_id);
    FitDunvick(device_id);
    nic_->UseSpi(NvmImage(), 8, 8);
    nic_->registers.SetBits(sim::lan1g::kEepromControl, kEeFlashBits);
    Open();
    if (HasFatalFailure()) return;
    const bool dual_port = device_id == Dunvick::kDunvickCopper;
    EXPECT_EQ(hw_->nvm.type, dual_port ? lan1g_nvm_eeprom_spi : lan1g_nvm_flash_hw);
    EXPECT_EQ(hw_->nvm.word_size, dual_port ? 64 : 2048);
  }
}

// The first port of a dual-port card marks the card and clears a stuck
// inter-port bit (asking for newer firmware); the second leaves both. The
// single-port parts always clear it.
TEST_F(Dunvick, TheFirstPortClearsAStuckInterPortBit) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    bool card_marked;  // the other port came up first
    bool clears;
  };
  const Case cases[] = {
      {"first port of a dunvick", Dunvick::kDunvickCopper, false, true},
      {"second port of a dunvick_2", Dunvick::kDunvick2Copper, true, false},
      {"ombrey", Dunvick::kOmbrey, true, true},
      {"ralvo", Dunvick::kRalvo, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDunvick(c.device_id);
    nic_->registers.Write(kSwsm, 0x1, 4);
    if (c.card_marked) nic_->registers.Write(kPortPair, 0x2, 4);
    Diagnostics();
    ASSERT_EQ(TryOpen(), HWL_SUCCESS);  // the open's own trace
    EXPECT_EQ(Register(kSwsm) & 0x1, c.clears ? 0u : 1u);
    EXPECT_EQ(Register(kPortPair) & 0x2, c.device_id < Dunvick::kOmbrey ? 2u : (c.card_marked ? 2u : 0u));
    const Lines expected =
        c.clears ? Lines{"00000040 lan1g_init_mac_params_dunvick: Please update your Dunvick Pelgrave\n"} : Lines{};
    Lines lines;
    for (const std::string& line : Diagnostics()) {
      if (line.find("lan1g_init_mac_params_dunvick") != std::string::npos) lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(hw_->chip_spec.dunvick.stuck_port_bit_count, 0u);
  }
}

// ---- semaphores ---------------------------------------------------------------------------------
// A stuck inter-port bit is waited for word_size + 1 times, counted and
// passed; from the third time on the first stage looks once.
TEST_F(Dunvick, AStuckInterPortBitIsWaitedForLessOnceCounted) {
  FitDunvick(Dunvick::kDunvickCopper);
  nic_->UseSpi(NvmImage(), 8, 8);
  Open();
  if (HasFatalFailure()) return;
  nic_->inter_port_stuck = true;
  nic_->Apply();
  const std::uint32_t tries = hw_->nvm.word_size + 1u;
  const std::uint32_t expected_reads[] = {tries, tries, tries, 1, 1};
  for (std::uint32_t round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    nic_->registers.log.clear();
    Diagnostics();
    const std::uint64_t before = machine_.clock.Now();
    ASSERT_EQ(lan1g_get_hw_semaphore_dunvick(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(ReadsBeforeWrite(nic_->registers.log, kSwsm), expected_reads[round] + 1);  // + stage 2's read
    EXPECT_GE(machine_.clock.Now() - before, std::uint64_t{expected_reads[round]} * 50 * sim::kMicrosecond);
    EXPECT_EQ(hw_->chip_spec.dunvick.stuck_port_bit_count, round + 1);
    EXPECT_EQ(Diagnostics(),
              Lines{"00000040 lan1g_get_hw_semaphore_dunvick: Driver can't access device - SMBI bit is set.\n"});
    EXPECT_EQ(Register(kSwsm) & 0x2, 0x2u);
    lan1g_put_hw_semaphore_dunvick(hw_);
    EXPECT_EQ(Register(kSwsm) & 0x2, 0u);
  }
}

// Firmware keeping its bit: word_size + 1 tries, both bits released, -1.
// The NVM acquire passes that up; a refused EEPROM grant releases the
// semaphore it took.
TEST_F(Dunvick, FirmwareThatKeepsItsBitFailsTheNvmAcquire) {
  FitDunvick(Dunvick::kDunvickCopper);
  nic_->UseSpi(NvmImage(), 8, 8);
  Open();
  if (HasFatalFailure()) return;
  nic_->firmware.holds_firmware_semaphore = true;
  nic_->Apply();
  nic_->registers.log.clear();
  Diagnostics();
  EXPECT_EQ(lan1g_acquire_nvm_dunvick(hw_), LAN1G_ERR_NVM);
  const std::vector<std::uint32_t> writes = Writes(kSwsm);
  ASSERT_EQ(writes.size(), hw_->nvm.word_size + 2u);  // each try, then the release
  EXPECT_EQ(writes.back() & 0x3, 0u);
  EXPECT_EQ(Diagnostics(), Lines{"00000040 lan1g_get_hw_semaphore_dunvick: Driver can't access the NVM\n"});
  EXPECT_EQ(Writes(sim::lan1g::kEepromControl), std::vector<std::uint32_t>{});  // no EEPROM request

  nic_->firmware.holds_firmware_semaphore = false;
  nic_->grant_after_reads.reset();
  nic_->Apply();
  EXPECT_EQ(lan1g_acquire_nvm_dunvick(hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(Register(kSwsm) & 0x3, 0u);
  EXPECT_EQ(Register(sim::lan1g::kEepromControl) & 0x40, 0u);
}

// Ombrey takes no EEPROM grant: the semaphore is all.
TEST_F(Dunvick, OmbreyNvmAcquireIsTheSemaphoreAlone) {
  FitDunvick(Dunvick::kOmbrey);
  nic_->UseSpi(NvmImage(), 8, 8);
  Open();
  if (HasFatalFailure()) return;
  nic_->grant_after_reads.reset();
  nic_->registers.log.clear();
  ASSERT_EQ(lan1g_acquire_nvm_dunvick(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(kSwsm) & 0x2, 0x2u);
  EXPECT_EQ(Writes(sim::lan1g::kEepromControl), std::vector<std::uint32_t>{});
  lan1g_release_nvm_dunvick(hw_);
  EXPECT_EQ(Register(kSwsm) & 0x3, 0u);
}

// The MDIO ownership bit refused: ten tries 2 ms apart, released, -2; the
// ralvo form traces the lock texts around it.
TEST_F(Dunvick, ARefusedOwnershipBitIsMinusTwo) {
  FitDunvick(Dunvick::kRalvo);
  Open();
  if (HasFatalFailure()) return;
  Diagnostics();
  ASSERT_EQ(lan1g_get_hw_semaphore_ralvo(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(sim::lan1g::kExtConfigControl) & 0x20, 0x20u);
  lan1g_put_hw_semaphore_ralvo(hw_);
  EXPECT_EQ(Register(sim::lan1g::kExtConfigControl) & 0x20, 0u);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 Shared code requesting mutex acquire, we ignore",
                                  "00000040 Shared code requesting mutex release, we ignore"}));

  nic_->firmware.refuses_software_flag = true;
  nic_->Apply();
  nic_->registers.log.clear();
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(lan1g_get_hw_semaphore_ralvo(hw_), LAN1G_ERR_PHY);
  EXPECT_GE(machine_.clock.Now() - before, 20 * sim::kMillisecond);
  const std::vector<std::uint32_t> writes = Writes(sim::lan1g::kExtConfigControl);
  ASSERT_EQ(writes.size(), 11u);
  EXPECT_EQ(writes.back() & 0x20, 0u);
  EXPECT_EQ(Diagnostics(), (Lines{"00000040 Shared code requesting mutex acquire, we ignore",
                                  "00000040 lan1g_get_hw_semaphore_ombrey: Driver can't access the PHY\n",
                                  "00000040 Shared code requesting mutex release, we ignore"}));
}

// ---- low-power link-up --------------------------------------------------------------------------
// D0 on the quarn_2 and m88 PHYs: register 25 bit 1, and smart speed in
// register 16 off when active, as configured when not.
TEST_F(Dunvick, D0LowPowerLinkUpOnThePhy) {
  struct Case {
    bool active;
    std::int32_t smart_speed;
    std::uint16_t power;   // register 25 after
    std::uint16_t config;  // register 16 after, from 0x0080 | 0x0001
  };
  const Case cases[] = {
      {true, 1, 0x0002, 0x0001},
      {false, 1, 0x0000, 0x0081},
      {false, 2, 0x0000, 0x0001},
      {false, 0, 0x0000, 0x0081},
  };
  FitDunvick(Dunvick::kDunvickCopper);
  Open();
  if (HasFatalFailure()) return;
  sim::Phy& phy = *nic_->phy();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " smart speed " << c.smart_speed);
    phy.Poke(0, 25, c.active ? 0x0000 : 0x0002);
    phy.Poke(0, 16, 0x0081);
    hw_->phy.smart_speed = c.smart_speed;
    ASSERT_EQ(lan1g_set_d0_lplu_state_dunvick(hw_, c.active), LAN1G_SUCCESS);
    EXPECT_EQ(phy.Peek(0, 25), c.power);
    EXPECT_EQ(phy.Peek(0, 16), c.config);
  }
}

// Ralvo's LPLU lives in the MAC: D0 bit 1, D3 bit 2 (set only for the
// advertisements that allow it).
TEST_F(Dunvick, RalvoLowPowerLinkUpInTheMac) {
  FitDunvick(Dunvick::kRalvo);
  Open();
  if (HasFatalFailure()) return;
  ASSERT_EQ(hw_->phy.ops.set_d0_lplu_state, lan1g_set_d0_lplu_state_ralvo);
  ASSERT_EQ(hw_->phy.ops.set_d3_lplu_state, lan1g_set_d3_lplu_state_ralvo);
  nic_->registers.Write(kPhyPower, 0x100, 4);
  ASSERT_EQ(lan1g_set_d0_lplu_state(hw_, true), LAN1G_SUCCESS);
  EXPECT_EQ(Register(kPhyPower), 0x102u);
  ASSERT_EQ(lan1g_set_d0_lplu_state(hw_, false), LAN1G_SUCCESS);
  EXPECT_EQ(Register(kPhyPower), 0x100u);

  struct Case {
    std::uint16_t advertised;
    bool active;
    std::uint32_t before;
    std::uint32_t after;
  };
  const Case cases[] = {
      {0x2F, true, 0x0, 0x4}, {0x0F, true, 0x0, 0x4}, {0x03, true, 0x0, 0x4},
      {0x20, true, 0x0, 0x0}, {0x20, true, 0x4, 0x4}, {0x2F, false, 0x4, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.advertised << " " << c.active << " " << c.before);
    nic_->registers.Write(kPhyPower, c.before, 4);
    hw_->phy.autoneg_advertised = c.advertised;
    ASSERT_EQ(lan1g_set_d3_lplu_state(hw_, c.active), LAN1G_SUCCESS);
    EXPECT_EQ(Register(kPhyPower), c.after);
  }
}

// ---- NVM writes ---------------------------------------------------------------------------------
// Words 0x19, 0x1B and (on a flash) 0x4A reach the NVM with the family's
// fixed bits; the caller's buffer stays as given. The dual-port parts write
// the SPI part, the others the write register.
TEST_F(Dunvick, NvmWritesFixTheirWordsOnACopy) {
  enum class Nvm { kSpi, kFlash };
  struct Case {
    const char* name;
    std::uint16_t device_id;
    Nvm nvm;
    std::uint16_t word_1b;
    std::uint16_t word_4a;
  };
  const Case cases[] = {
      {"dunvick on SPI", Dunvick::kDunvickCopper, Nvm::kSpi, 0xFC3F, 0xFFFF},
      {"ombrey on SPI", Dunvick::kOmbrey, Nvm::kSpi, 0xFC3F, 0xFFFF},
      {"ralvo on flash", Dunvick::kRalvo, Nvm::kFlash, 0xFFBF, 0xFFDF},
      {"hawdon on flash", Dunvick::kHawdon, Nvm::kFlash, 0xFC3F, 0xFFDF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDunvick(c.device_id);
    if (c.nvm == Nvm::kSpi) {
      nic_->UseSpi(Image(128, 0x0000), 16, 32);
    } else {
      nic_->UseFlash(Image(128, 0x0000));
    }
    Open();
    if (HasFatalFailure()) return;
    nic_->registers.log.clear();

    std::vector<std::uint16_t> words(0x4C - 0x18, 0x0000);  // words 0x18-0x4B
    words[0x1B - 0x18] = 0xFFFF;
    words[0x4A - 0x18] = 0xFFFF;
    words[0x19 - 0x18] = 0x0001;
    const std::vector<std::uint16_t> given = words;
    ASSERT_EQ(lan1g_write_nvm(hw_, 0x18, static_cast<std::uint16_t>(words.size()), words.data()), LAN1G_SUCCESS);
    EXPECT_EQ(words, given);
    for (std::uint16_t i = 0; i < words.size(); ++i) {
      const std::uint16_t offset = static_cast<std::uint16_t>(0x18 + i);
      std::uint16_t expected = given[i];
      if (offset == 0x19) expected = 0x1001;
      if (offset == 0x1B) expected = c.word_1b;
      if (offset == 0x4A) expected = c.word_4a;
      EXPECT_EQ(nic_->NvmWord(offset), expected) << std::hex << offset;
    }
    // One write-register request per word, or none at all on SPI.
    const std::vector<std::uint32_t> requests = Writes(kEewr);
    if (c.device_id < Dunvick::kOmbrey) {
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), words.size());
      EXPECT_EQ(requests[1], 0x10010000u | 0x19u << 2 | 1u);
    }
  }
}

// A range without the fixed words goes out as it is; the write register
// refuses a request outside the NVM or of no words before touching it.
TEST_F(Dunvick, WriteRegisterBounds) {
  FitDunvick(Dunvick::kRalvo);
  nic_->UseFlash(Image(kFlashWords));
  Open();
  if (HasFatalFailure()) return;
  std::uint16_t word = 0x1234;
  ASSERT_EQ(lan1g_write_nvm(hw_, 0x7FF, 1, &word), LAN1G_SUCCESS);
  EXPECT_EQ(nic_->NvmWord(0x7FF), 0x1234);
  EXPECT_EQ(Writes(kEewr).back(), 0x12340000u | 0x7FFu << 2 | 1u);

  struct Case {
    std::uint16_t offset;
    std::uint16_t words;
  };
  for (const Case& c : {Case{0x10, 0}, Case{0x800, 1}, Case{0x7FF, 2}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset << " " << c.words);
    nic_->registers.log.clear();
    Diagnostics();
    EXPECT_EQ(lan1g_write_nvm_eewr_dunvick(hw_, c.offset, c.words, &word), LAN1G_ERR_NVM);
    EXPECT_EQ(Diagnostics(), Lines{"00000040 lan1g_write_nvm_eewr_dunvick: nvm parameter(s) out of bounds\n"});
    EXPECT_EQ(nic_->registers.log.size(), 0u);
  }
}

// The copy is taken only for a range that holds a fixed word; when it
// cannot be had the write fails before anything reaches the NVM.
TEST_F(Dunvick, NvmWriteCopiesOnlyWhatItMustAndFailsWithoutIt) {
  FitDunvick(Dunvick::kOmbrey);
  nic_->UseFlash(Image(kFlashWords));
  Open();
  if (HasFatalFailure()) return;
  std::uint16_t words[4] = {1, 2, 3, 4};
  machine_.allocations.requests.clear();
  ASSERT_EQ(lan1g_write_nvm(hw_, 0x20, 4, words), LAN1G_SUCCESS);
  EXPECT_TRUE(machine_.allocations.requests.empty());

  nic_->registers.log.clear();
  Diagnostics();
  machine_.allocations.fail_nth = 1;
  EXPECT_EQ(lan1g_write_nvm(hw_, 0x18, 4, words), LAN1G_ERR_NVM);
  EXPECT_EQ(machine_.allocations.requests, std::vector<std::size_t>{8});
  EXPECT_TRUE(Writes(kEewr).empty());
  EXPECT_EQ(Diagnostics(), Lines{"00000040 lan1g_write_nvm_dunvick: Could not allocate the words to write\n"});
  EXPECT_EQ(nic_->NvmWord(0x19), 0x0000);
}

// ---- flash checksum update ------------------------------------------------------------------------
// The checksum word goes to the copy, then the update bit commits the copy
// to the flash once a running update has ended; firmware holding the flash
// (state 0xDB) is asked to let go first. An update that never ends is -1
// after 2 s.
TEST_F(Dunvick, FlashChecksumUpdateCommitsTheWords) {
  struct Case {
    const char* name;
    std::uint8_t flash_state;
    bool never;
    bool already_updating;
    std::int32_t status;
    std::vector<std::uint32_t> hicr_writes;
  };
  const Case cases[] = {
      {"plain", 0, false, false, LAN1G_SUCCESS, {}},
      {"firmware holds the flash", 0xDB, false, false, LAN1G_SUCCESS, {0x40, 0x80}},
      {"an update still running", 0, false, true, LAN1G_SUCCESS, {}},
      {"never ends", 0, true, false, LAN1G_ERR_NVM, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDunvick(Dunvick::kOmbrey);
    nic_->UseFlash(Image(kFlashWords));
    nic_->firmware.flash_state = c.flash_state;
    nic_->Apply();
    Open();
    if (HasFatalFailure()) return;
    std::uint16_t word = 0x5A5A;
    ASSERT_EQ(lan1g_write_nvm(hw_, 0x30, 1, &word), LAN1G_SUCCESS);
    EXPECT_NE(nic_->flash()[0x30], 0x5A5A);
    if (c.already_updating)
      nic_->registers.Write(sim::lan1g::kEepromControl, Register(sim::lan1g::kEepromControl) | kEeFlashUpdate, 4);
    nic_->flash_update_never = c.never;
    nic_->registers.log.clear();
    const std::uint64_t before = machine_.clock.Now();
    EXPECT_EQ(lan1g_update_nvm_checksum(hw_), c.status);
    EXPECT_EQ(Writes(sim::lan1g::kHostControl), c.hicr_writes);
    if (c.never) {
      EXPECT_GE(machine_.clock.Now() - before, 2000 * sim::kMillisecond);
      continue;
    }
    EXPECT_EQ(nic_->flash()[0x30], 0x5A5A);
    std::uint16_t sum = 0;
    for (std::uint32_t i = 0; i < 0x40; ++i) sum = static_cast<std::uint16_t>(sum + nic_->flash()[i]);
    EXPECT_EQ(sum, 0xBABA);
    EXPECT_EQ(lan1g_validate_nvm_checksum(hw_), LAN1G_SUCCESS);
  }
}

// Before validating a flash, an image with word 0x10 bit 4 clear gets bit
// 15 of word 0x23 and a new checksum; other images are left alone.
TEST_F(Dunvick, FlashValidationFixesWord23First) {
  struct Case {
    const char* name;
    bool flash;
    std::uint16_t word_10;
    std::uint16_t word_23;
    std::uint16_t word_23_after;
  };
  const Case cases[] = {
      {"flash that needs it", true, 0x0000, 0x0123, 0x8123},
      {"flash with word 0x10 bit 4", true, 0x0010, 0x0123, 0x0123},
      {"flash already fixed", true, 0x0000, 0x8123, 0x8123},
      {"SPI", false, 0x0000, 0x0123, 0x0123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitDunvick(Dunvick::kOmbrey);
    const std::vector<std::uint16_t> image = Image(128, 0xFFFF, {{0x10, c.word_10}, {0x23, c.word_23}});
    if (c.flash) {
      nic_->UseFlash(image);
    } else {
      nic_->UseSpi(image, 16, 32);
    }
    Open();
    if (HasFatalFailure()) return;
    nic_->registers.log.clear();
    EXPECT_EQ(lan1g_validate_nvm_checksum(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(nic_->NvmWord(0x23), c.word_23_after);
    const bool fixed = c.word_23 != c.word_23_after;
    EXPECT_EQ(Writes(kEewr).size(), fixed ? 2u : 0u);  // word 0x23, then the checksum
    if (fixed) {
      EXPECT_EQ(nic_->flash()[0x23], c.word_23_after);
    }
  }
}

// ---- LED default ----------------------------------------------------------------------------------
TEST_F(Dunvick, LedDefaultByType) {
  struct Case {
    std::uint16_t device_id;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> word_led;  // NVM word 4, LED default
  };
  const Case cases[] = {
      {Dunvick::kOmbrey, {{0xF746, 0x1811}, {0xFFFF, 0xFFFF}, {0x0000, 0x0000}}},
      {Dunvick::kHawdon, {{0xF746, 0x1811}, {0x1234, 0x1234}}},
      {Dunvick::kDunvickCopper, {{0x0000, 0x8911}, {0xFFFF, 0x8911}, {0xF746, 0xF746}}},
  };
  for (const Case& c : cases) {
    FitDunvick(c.device_id);
    Open();
    if (HasFatalFailure()) return;
    for (const auto& [word, expected] : c.word_led) {
      SCOPED_TRACE(testing::Message() << std::hex << c.device_id << " " << word);
      nic_->nvm()->SetWord(0x0004, word);
      std::uint16_t led = 0;
      ASSERT_EQ(hw_->nvm.ops.valid_led_default(hw_, &led), LAN1G_SUCCESS);
      EXPECT_EQ(led, expected);
    }
  }
}

// ---- PHY identifier ---------------------------------------------------------------------------------
// Types 13 and 14 take the quarn_2's identifier without asking; the others
// read it, ralvo whole with its revision, and refuse a stranger.
TEST_F(Dunvick, PhyIdentifierMustBeTheTypes) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    const sim::PhyKind& kind;
    std::uint32_t id;
    std::int32_t status;
  };
  const Case cases[] = {
      {"ombrey with a lomrey PHY", Dunvick::kOmbrey, sim::lan1g_phy::kM88, 0x01410C20, LAN1G_ERR_PHY},
      {"ralvo with the first grunde", Dunvick::kRalvo, sim::lan1g_phy::kGrunde2, 0x01410CB0, LAN1G_ERR_PHY},
      {"ralvo validation board", kRalvoBoard, sim::lan1g_phy::kM88, 0x01410CD0, LAN1G_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id);
    nic_->copper = true;
    nic_->UsePhy(c.kind, c.id, 1, sim::CopperPartner{});
    Diagnostics();
    if (c.status == LAN1G_SUCCESS) {
      Open();
      if (HasFatalFailure()) return;
      EXPECT_EQ(hw_->phy.id, c.id);
      continue;
    }
    Open();  // the module's open goes on whatever the set-up answers
    EXPECT_EQ(SetUpAgain(), c.status);
    char line[96];
    std::snprintf(line, sizeof line, "00000040 lan1g_init_phy_params_dunvick: PHY ID unknown: type = 0x%08x\n", c.id);
    bool found = false;
    for (const std::string& text : Diagnostics()) found = found || text == line;
    EXPECT_TRUE(found) << line;
  }

  // No PHY answers on a dual-port copper part: its identifier is known.
  Fit(Dunvick::kDunvickCopper);
  nic_->copper = true;
  Open();
  if (HasFatalFailure()) return;
  EXPECT_EQ(hw_->phy.id, 0x02A80380u);
  EXPECT_EQ(nic_->mdi_commands.size(), 0u);
}

}  // namespace
