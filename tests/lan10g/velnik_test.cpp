// The velnik operation set at the register level: its slots, PHY set-up and
// identification, the module script into the analog core, analog access,
// the I2C bus its QSFP device shares, NVM reads within and beyond the read
// register's reach, the protected-block table, both starts, the physical
// layers by link mode and module, receive DMA enable and the firmware
// queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "chip_fixture.h"
#include "protected_rows.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_bypass.h"
#include "shared/lan10g/lan10g_host_interface.h"
#include "shared/lan10g/lan10g_mbx.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_velnik_nvm.h"
#include "sim/devices/blocks/nvm_words.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kReduced = 0x52FF;
constexpr std::uint32_t kMacResource = LAN10G_SWFW_MAC_CSR;

using Nvm = std::map<std::uint32_t, std::uint16_t>;
// The module list (word 0x2B) names one script, for the SR/LR module of port 0.
constexpr std::uint16_t kList = 0x40, kScript = 0x80;
const Nvm kScriptList = {{LAN10G_PHY_INIT_OFFSET_NL, kList},
                         {kList + 1, lan10g_module_srlr_port0},
                         {kList + 2, kScript},
                         {kList + 3, 0xFFFF},
                         {kScript, 0x0003}};

class Velnik : public ChipTest {
 protected:
  // The chip of that ID with an SPI EEPROM of `size` words behind the read
  // register: `words` where given, 0xFFFF elsewhere.
  void UseVelnik(std::uint16_t device_id, const Nvm& words = {}, std::uint16_t size = 0x800,
                 std::span<const sim::RegisterChange> changes = {}) {
    UseChip(device_id, changes);
    nvm_.assign(0x4000, 0xFFFF);
    for (const auto& [offset, word] : words) nvm_[offset] = word;
    failing_word_.reset();
    eerd_never_ = false;
    eerd_.emplace(sim::NvmWordRegister::Reads(Mac(), LAN10G_EERD, {.never = &eerd_never_},
                                              [this](std::uint32_t address) { return nvm_[address % nvm_.size()]; }));
    eerd_->Hook();
    // A read of the failing word never completes.
    Mac().AlsoOnWrite(LAN10G_EERD, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t written) {
      eerd_never_ = failing_word_ && ((written >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF) == *failing_word_;
    });
    hw_.eeprom.type = lan10g_nvm_spi;
    hw_.eeprom.size_words = size;
    hw_.eeprom.busy_wait_ms = LAN10G_EEPROM_BUSY_WAIT_MS;
    hw_.eeprom.addr_width_bits = 16;
    Mac().Set(LAN10G_ANLP1, 0x10000);  // a pipeline restart sees the partner
  }
  // The diagnostics printed, without their mask.
  Lines Diagnostics() const {
    Lines lines;
    for (const std::string& line : Trace()) {
      if (line.starts_with("00000040 ")) lines.push_back(line.substr(9));
    }
    return lines;
  }
  bool Entered(const std::string& function) const {
    for (const std::string& line : Trace()) {
      if (line == "00010000 Entering " + function + "\n") return true;
    }
    return false;
  }
  std::vector<std::uint32_t> WrittenTo(std::uint32_t offset) const {
    std::vector<std::uint32_t> values;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset == offset) values.push_back(static_cast<std::uint32_t>(a.value));
    }
    return values;
  }
  // The MAC resource taken and given back, and the analog core and AUTOC
  // written, in order.
  Lines Held() const {
    Lines lines;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (!a.write) continue;
      if (a.offset == LAN10G_SW_FW_SYNC) lines.push_back((a.value & kMacResource) != 0 ? "take" : "give");
      if (a.offset == LAN10G_CORECTL) lines.push_back("core");
      if (a.offset == LAN10G_AUTOC) lines.push_back("AUTOC");
    }
    return lines;
  }
  // The position in the log of the first and last access of `offset` (the
  // log's size when there is none).
  std::size_t First(std::uint32_t offset, bool write) const {
    for (std::size_t i = 0; i < Mac().log.size(); ++i) {
      if (Mac().log[i].offset == offset && Mac().log[i].write == write) return i;
    }
    return Mac().log.size();
  }
  std::size_t Last(std::uint32_t offset, bool write) const {
    for (std::size_t i = Mac().log.size(); i > 0; --i) {
      if (Mac().log[i - 1].offset == offset && Mac().log[i - 1].write == write) return i - 1;
    }
    return Mac().log.size();
  }

  std::vector<std::uint16_t> nvm_;
  std::optional<std::uint32_t> failing_word_;
  bool eerd_never_ = false;
  std::optional<sim::NvmWordRegister> eerd_;
};

// ---- operation set ------------------------------------------------------------------------

using SetupLink = std::int32_t (*)(lan10g_hw*, std::uint32_t, bool);

TEST_F(Velnik, FillerSetsEverySlotInItsOrder) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eeprom_grant = 1;  // the filler's NVM reads go by bit-bang, and the pins are not granted
  const struct Case {
    const char* name;
    std::uint16_t id;
    std::uint8_t revision;
    std::uint32_t fwsm, manc, factps;
    std::uint8_t reduced;
    std::uint8_t keeps_link;
    bool laser;  // the multispeed-fiber laser slots
    SetupLink setup_link;
  } kCases[] = {
      {"backplane, revision 1, no firmware", kBackplane, 1, 0, 0, 0, 0, 0, false, lan10g_setup_mac_link_smartspeed},
      // The link slots are chosen before the firmware's hold on the link is known.
      {"fiber, revision 0, pass-through firmware keeps the link", kFiber, 0, 0x4, LAN10G_MANC_RCV_TCO_EN, 0, 0, 1,
       true, lan10g_setup_mac_link_velnik},
      {"reduced platform, firmware without receive", kReduced, 1, 0x4, 0, 0, 1, 0, true,
       lan10g_setup_mac_link_velnik},
      {"firmware clock gated", kBackplane, 1, 0x4, LAN10G_MANC_RCV_TCO_EN, LAN10G_FACTPS_MNGCG, 0, 0, false,
       lan10g_setup_mac_link_smartspeed},
      {"another firmware mode", kBackplane, 1, 0x6, LAN10G_MANC_RCV_TCO_EN, 0, 0, 0, false,
       lan10g_setup_mac_link_smartspeed},
      {"dual-speed fiber", 0x5210, 1, 0, 0, 0, 0, 0, false, lan10g_setup_mac_link_multispeed_fiber},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseChip(c.id);
    Mac().Set(LAN10G_FWSM, c.fwsm);
    Mac().Set(LAN10G_MANC, c.manc);
    Mac().Set(LAN10G_FACTPS, c.factps);
    // What the generic fillers leave, then the generation's slots over it.
    NewContext(c.id);
    hw_.mac.type = lan10g_mac_velnik;
    hw_.revision_id = c.revision;
    ASSERT_EQ(lan10g_init_phy_ops_generic(&hw_), LAN10G_SUCCESS);
    ASSERT_EQ(lan10g_init_ops_generic(&hw_), LAN10G_SUCCESS);
    lan10g_phy_ops phy = hw_.phy.ops;
    lan10g_mac_ops mac = hw_.mac.ops;
    lan10g_eeprom_ops eeprom = hw_.eeprom.ops;
    phy.identify_phy = lan10g_identify_phy_velnik;
    phy.init_phy_ops = lan10g_init_phy_ops_velnik;
    mac.reset_hw = lan10g_reset_hw_velnik;
    mac.enable_relaxed_ordering = lan10g_enable_relaxed_ordering_gen2;
    mac.get_media_type = lan10g_get_media_type_velnik;
    mac.get_supported_physical_layer = lan10g_get_supported_physical_layer_velnik;
    mac.disable_sec_rx_path = lan10g_disable_sec_rx_path_generic;
    mac.enable_sec_rx_path = lan10g_enable_sec_rx_path_generic;
    mac.enable_rx_dma = lan10g_enable_rx_dma_velnik;
    mac.read_analog_reg8 = lan10g_read_analog_reg8_velnik;
    mac.write_analog_reg8 = lan10g_write_analog_reg8_velnik;
    mac.start_hw = c.revision != 0 ? lan10g_start_hw_velnik : lan10g_start_hw_rev_0_velnik;
    mac.get_san_mac_addr = lan10g_get_san_mac_addr_generic;
    mac.set_san_mac_addr = lan10g_set_san_mac_addr_generic;
    mac.get_device_caps = lan10g_get_device_caps_generic;
    mac.get_wwn_prefix = lan10g_get_wwn_prefix_generic;
    mac.get_fcoe_boot_status = lan10g_get_fcoe_boot_status_generic;
    mac.set_vmdq = lan10g_set_vmdq_generic;
    mac.set_vmdq_san_mac = lan10g_set_vmdq_san_mac_generic;
    mac.clear_vmdq = lan10g_clear_vmdq_generic;
    mac.insert_mac_addr = lan10g_insert_mac_addr_generic;
    mac.set_vfta = lan10g_set_vfta_generic;
    mac.set_vlvf = lan10g_set_vlvf_generic;
    mac.clear_vfta = lan10g_clear_vfta_generic;
    mac.init_uta_tables = lan10g_init_uta_tables_generic;
    mac.set_mac_anti_spoofing = lan10g_set_mac_anti_spoofing_generic;
    mac.set_vlan_anti_spoofing = lan10g_set_vlan_anti_spoofing_generic;
    mac.check_link = lan10g_check_mac_link_generic;
    mac.setup_packet_buffers = lan10g_setup_packet_buffers_generic;
    mac.setup_sfp_modules = lan10g_setup_sfp_modules_velnik;
    mac.get_link_capabilities = lan10g_get_link_capabilities_velnik;
    mac.disable_tx_laser = c.laser ? lan10g_disable_tx_laser_multispeed_fiber : nullptr;
    mac.enable_tx_laser = c.laser ? lan10g_enable_tx_laser_multispeed_fiber : nullptr;
    mac.flap_tx_laser = c.laser ? lan10g_flap_tx_laser_multispeed_fiber : nullptr;
    mac.setup_link = c.setup_link;
    eeprom.read_eeprom = lan10g_read_eeprom_velnik;
    eeprom.read_eeprom_buffer = lan10g_read_eeprom_buffer_velnik;
    eeprom.get_protected_blocks = lan10g_get_protected_blocks_velnik;
    mac.set_fw_drv_ver = lan10g_set_fw_drv_ver_generic;
    mac.get_thermal_sensor_data = lan10g_get_thermal_sensor_data_generic;
    mac.init_thermal_sensor_thresh = lan10g_init_thermal_sensor_thresh_generic;
    mac.get_rx_up2tc_map = lan10g_get_rx_up2tc_map_generic;
    // The bypass link.
    mac.bypass_rw = lan10g_bypass_rw_generic;
    mac.bypass_valid_rd = lan10g_bypass_valid_rd_generic;
    mac.bypass_set = lan10g_bypass_set_generic;
    mac.bypass_rd_eep = lan10g_bypass_rd_eep_generic;

    NewContext(c.id);
    hw_.revision_id = c.revision;
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(std::memcmp(&hw_.phy.ops, &phy, sizeof phy), 0);
    EXPECT_EQ(std::memcmp(&hw_.mac.ops, &mac, sizeof mac), 0);
    EXPECT_EQ(std::memcmp(&hw_.eeprom.ops, &eeprom, sizeof eeprom), 0);
    EXPECT_EQ(hw_.mbx.ops.init_mbx_params, lan10g_init_mbx_params_pf);
    EXPECT_EQ(hw_.mac.rar_highest_used, 1u);
    EXPECT_EQ(hw_.mac.mc_table_size, 128u);
    EXPECT_EQ(hw_.mac.vlan_table_size, 128u);
    EXPECT_EQ(hw_.mac.rar_count, 128u);
    EXPECT_EQ(hw_.mac.rx_buffer_kb, 512u);
    EXPECT_EQ(hw_.mac.tx_queue_count, 128u);
    EXPECT_EQ(hw_.mac.rx_queue_count, 128u);
    EXPECT_EQ(hw_.mac.reduced_platform, c.reduced);
    EXPECT_EQ(hw_.mac.fw_mng_present, c.fwsm != 0 ? 1 : 0);
    EXPECT_EQ(hw_.mng_fw_keeps_link, c.keeps_link);
  }
}

// ---- PHY set-up and identification ---------------------------------------------------------

TEST_F(Velnik, PhySetUpSharesTheQsfpBusAndTakesThePhysOwnSlots) {
  const struct Case {
    const char* name;
    std::uint16_t id;
    std::int32_t phy_type;
    std::int32_t module_kind;
    bool shared;
    bool copper = false;
  } kCases[] = {
      {"QSFP device: the shared bus", kQsfp, lan10g_phy_sfp_unknown, lan10g_module_srlr_port0, true},
      // A copper PHY makes the media copper: the copper link.
      {"tnx PHY", kBackplane, lan10g_phy_tn, lan10g_module_unknown, false, true},
      {"integrated copper PHY", kBackplane, lan10g_phy_cu_integrated, lan10g_module_unknown, false, true},
      {"module known: no PHY reset", kFiber, lan10g_phy_sfp_unknown, lan10g_module_da_cu_port0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(c.id);
    Mac().Set(LAN10G_ESDP, 0x0003'0203);
    hw_.phy.type = c.phy_type;  // identified already
    hw_.phy.module_kind = c.module_kind;
    const lan10g_phy_ops before = hw_.phy.ops;

    EXPECT_EQ(lan10g_init_phy_ops_velnik(&hw_), LAN10G_SUCCESS);
    const lan10g_phy_ops& phy = hw_.phy.ops;
    EXPECT_EQ(hw_.phy.shared_i2c_bus, c.shared ? 1 : 0);
    EXPECT_EQ(Value(LAN10G_ESDP), c.shared ? 0x102u : 0x0003'0203u) << "bit 8 set; 0, 9, 16 and 17 cleared";
    if (c.shared) {
      EXPECT_EQ(WritesOnly(), (Lines{Write(LAN10G_ESDP, 0x102)}));
      EXPECT_EQ(Reads().back(), LAN10G_STATUS) << "flushed";
    }
    EXPECT_EQ(phy.read_i2c_byte, c.shared ? lan10g_read_i2c_byte_velnik : before.read_i2c_byte);
    EXPECT_EQ(phy.write_i2c_byte, c.shared ? lan10g_write_i2c_byte_velnik : before.write_i2c_byte);
    EXPECT_EQ(phy.reset_phy, c.module_kind != lan10g_module_unknown ? nullptr : before.reset_phy);
    // The link slots are chosen again for what was found.
    EXPECT_EQ(hw_.mac.ops.setup_link, c.copper ? lan10g_setup_copper_link_velnik : lan10g_setup_mac_link_velnik);
    EXPECT_EQ(hw_.mac.ops.get_link_capabilities,
              c.copper ? lan10g_get_copper_link_capabilities_generic : lan10g_get_link_capabilities_velnik);
    const bool tn = c.phy_type == lan10g_phy_tn;
    EXPECT_EQ(phy.setup_phy_link, tn ? lan10g_setup_phy_link_tnx : before.setup_phy_link);
    EXPECT_EQ(phy.check_phy_link, tn ? lan10g_check_phy_link_tnx : before.check_phy_link);
    EXPECT_EQ(phy.get_phy_firmware_version,
              tn                                          ? lan10g_get_phy_firmware_version_tnx
              : c.phy_type == lan10g_phy_cu_integrated ? lan10g_get_phy_firmware_version_generic
                                                          : before.get_phy_firmware_version);
  }
}

lan10g_media CopperMedia(lan10g_hw*) { return lan10g_media_copper; }

TEST_F(Velnik, IdentificationWithoutPhyOrModuleIsNoneAndAnUnsupportedModuleFails) {
  UseVelnik(kBackplane);
  // Copper: no module is looked for; no MDIO address answers.
  hw_.mac.ops.get_media_type = CopperMedia;
  EXPECT_EQ(lan10g_identify_phy_velnik(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.type, lan10g_phy_none);

  UseVelnik(kFiber);
  hw_.phy.type = lan10g_phy_sfp_unsupported;
  EXPECT_EQ(lan10g_identify_phy_velnik(&hw_), LAN10G_ERR_SFP_NOT_SUPPORTED);
  EXPECT_EQ(hw_.phy.type, lan10g_phy_sfp_unsupported);
}

// ---- module set-up ------------------------------------------------------------------------

Nvm WithScript(std::vector<std::uint16_t> steps) {
  Nvm words = kScriptList;
  for (std::size_t i = 0; i < steps.size(); ++i) words[kScript + 1 + i] = steps[i];
  return words;
}

TEST_F(Velnik, ModuleScriptGoesIntoTheAnalogCoreUnderTheMacResource) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  lan10g_polls.eerd_eewr_done = 3;
  const std::string kFailedAt = "lan10g_setup_sfp_modules_velnik: eeprom read at offset ";
  const struct Case {
    const char* name;
    std::int32_t module_kind;
    Nvm words;
    std::uint16_t size = 0x800;
    std::optional<std::uint32_t> failing_word = std::nullopt;
    bool firmware_holds = false;
    std::int32_t status;
    std::vector<std::uint32_t> core;  // the words written to the analog core
    bool resource_taken;
    Lines diagnostics = {};
  } kCases[] = {
      {.name = "no module known", .module_kind = lan10g_module_unknown, .words = WithScript({0x0102, 0xFFFF}),
       .status = LAN10G_SUCCESS, .core = {}, .resource_taken = false},
      {.name = "no script list", .module_kind = lan10g_module_srlr_port0, .words = {},
       .status = LAN10G_SUCCESS, .core = {}, .resource_taken = false},
      {.name = "module not in the list", .module_kind = lan10g_module_da_cu_port0,
       .words = WithScript({0x0102, 0xFFFF}), .status = LAN10G_ERR_SFP_NOT_SUPPORTED, .core = {},
       .resource_taken = false},
      {.name = "three steps", .module_kind = lan10g_module_srlr_port0,
       .words = WithScript({0x0102, 0x0304, 0x0506, 0xFFFF}), .status = LAN10G_SUCCESS,
       .core = {0x0102, 0x0304, 0x0506}, .resource_taken = true},
      {.name = "a step that cannot be read", .module_kind = lan10g_module_srlr_port0,
       .words = WithScript({0x0102, 0x0304, 0xFFFF}), .failing_word = kScript + 2, .status = LAN10G_ERR_PHY,
       .core = {0x0102}, .resource_taken = true, .diagnostics = {kFailedAt + "130 failed"}},
      {.name = "no end marker: stops at the NVM's end", .module_kind = lan10g_module_srlr_port0,
       .words = WithScript({0x0102, 0x0304, 0x0506}), .size = kScript + 4, .status = LAN10G_ERR_PHY,
       .core = {0x0102, 0x0304, 0x0506}, .resource_taken = true, .diagnostics = {kFailedAt + "132 failed"}},
      {.name = "resource held by firmware", .module_kind = lan10g_module_srlr_port0,
       .words = WithScript({0x0102, 0xFFFF}), .firmware_holds = true, .status = LAN10G_ERR_SWFW_SYNC, .core = {},
       .resource_taken = false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kFiber, c.words, c.size);
    failing_word_ = c.failing_word;
    if (c.firmware_holds) Mac().Set(LAN10G_SW_FW_SYNC, kMacResource << LAN10G_SWFW_FW_SHIFT);
    hw_.phy.module_kind = c.module_kind;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    const std::uint64_t before = machine_.clock.Now();

    EXPECT_EQ(hw_.mac.ops.setup_sfp_modules(&hw_), c.status);
    EXPECT_EQ(WrittenTo(LAN10G_CORECTL), c.core);
    Lines diagnostics;
    for (const std::string& line : Diagnostics()) {
      if (line.starts_with("lan10g_setup_sfp_modules_velnik")) diagnostics.push_back(line);
    }
    EXPECT_EQ(diagnostics, c.diagnostics);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & kMacResource, 0u) << "given back";
    // Every step falls while the resource is held, and is flushed.
    Lines held;
    if (c.resource_taken) {
      held.push_back("take");
      held.insert(held.end(), c.core.size(), "core");
      held.push_back("give");
      // AUTOC with bits 13 and 14, then the pipeline restart's two writes.
      if (c.status == LAN10G_SUCCESS) held.insert(held.end(), 3, "AUTOC");
    }
    EXPECT_EQ(Held(), held);
    if (!c.core.empty()) EXPECT_EQ(Mac().log[Last(LAN10G_CORECTL, true) + 1].offset, LAN10G_STATUS);
    if (c.module_kind != lan10g_module_unknown) EXPECT_EQ(hw_.phy.ops.reset_phy, nullptr);
    // The NVM is given its busy time after the resource goes back.
    if (c.resource_taken) EXPECT_GE(machine_.clock.Now() - before, LAN10G_EEPROM_BUSY_WAIT_MS * sim::kMillisecond);
  }
}

TEST_F(Velnik, EmptyScriptStillRewritesAutocAndRestartsThePipeline) {
  const struct Case {
    const char* name;
    Nvm lesm;  // the firmware words that say whether link-establishment firmware runs
    bool held_twice;
  } kCases[] = {
      {"no link-establishment firmware", {}, false},
      {"link-establishment firmware: AUTOC under the resource too", {{0x0F, 0x100}, {0x102, 0x300}, {0x301, 0x8000}},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Nvm words = WithScript({0xFFFF});
    words.insert(c.lesm.begin(), c.lesm.end());
    UseVelnik(kFiber, words);
    hw_.phy.module_kind = lan10g_module_srlr_port0;
    hw_.mac.stored_autoc = 0x8000'A0B0;
    Mac().Set(LAN10G_AUTOC, 0x1);

    EXPECT_EQ(hw_.mac.ops.setup_sfp_modules(&hw_), LAN10G_SUCCESS);
    EXPECT_TRUE(WrittenTo(LAN10G_CORECTL).empty());
    EXPECT_EQ(WrittenTo(LAN10G_AUTOC).front(), 0x8000'E0B0u) << "the stored value with bits 13 and 14";
    EXPECT_EQ(hw_.mac.last_autoc, 0x8000'E0B0u);
    EXPECT_EQ(Held(), c.held_twice ? (Lines{"take", "give", "take", "AUTOC", "AUTOC", "AUTOC", "give"})
                                   : (Lines{"take", "give", "AUTOC", "AUTOC", "AUTOC"}));
    // The pipeline restarts from what was written: bit 12 set, bit 14 inverted, then as it was.
    EXPECT_EQ(WrittenTo(LAN10G_AUTOC), (std::vector<std::uint32_t>{0x8000'E0B0, 0x8000'B0B0, 0x8000'F0B0}));
    EXPECT_EQ(AccessesOf(LAN10G_ANLP1), 1u);
  }
  // A pipeline that never sees the partner: the set-up is not complete.
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.pipeline_restart = 2;
  UseVelnik(kFiber, WithScript({0xFFFF}));
  Mac().Set(LAN10G_ANLP1, 0);
  hw_.phy.module_kind = lan10g_module_srlr_port0;
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  EXPECT_EQ(hw_.mac.ops.setup_sfp_modules(&hw_), LAN10G_ERR_SFP_SETUP_NOT_COMPLETE);
  EXPECT_EQ(Diagnostics().back(), "lan10g_setup_sfp_modules_velnik: sfp module setup not complete\n");
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & kMacResource, 0u);
}

// ---- analog core ----------------------------------------------------------------------------

TEST_F(Velnik, AnalogRegistersGoThroughTheCoreControlRegister) {
  UseVelnik(kBackplane);
  // The core answers a read in the data byte.
  Mac().OnWrite(LAN10G_CORECTL, [](sim::RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if ((written & LAN10G_CORECTL_READ) != 0) file.Set(offset, (written & ~0xFFull) | 0xA5);
  });
  std::uint8_t value = 0;
  ASSERT_EQ(lan10g_read_analog_reg8(&hw_, 0x1234'5624, &value), LAN10G_SUCCESS);
  EXPECT_EQ(value, 0xA5);
  // The register's low 24 bits shifted into place; bit 16 asks for the read.
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_CORECTL, 0x3456'2400 | 0x10000), Read(LAN10G_STATUS),
                               Read(LAN10G_CORECTL)}));
  EXPECT_EQ(ElapsedUs(), 10u);

  UseVelnik(kBackplane);
  ASSERT_EQ(lan10g_write_analog_reg8(&hw_, 0x24, 0x5A), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_CORECTL, 0x245A), Read(LAN10G_STATUS)}));
  EXPECT_EQ(ElapsedUs(), 10u);

  // No place for the byte: nothing is asked of the core.
  UseVelnik(kBackplane);
  EXPECT_EQ(lan10g_read_analog_reg8_velnik(&hw_, 0x24, nullptr), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Accesses().empty());
}

// ---- the shared I2C bus ----------------------------------------------------------------------

TEST_F(Velnik, QsfpBusNotGrantedTimesOutAndIsLetGo) {
  // Once at full length: 200 reads, 5 ms apart.
  UseVelnik(kQsfp);
  hw_.phy.shared_i2c_bus = 1;
  HwlSetDebugMask(LAN10G_TRACE_DIAG);
  std::uint8_t value = 0x77;
  EXPECT_EQ(lan10g_read_i2c_byte_velnik(&hw_, 0x10, LAN10G_I2C_EEPROM_DEV_ADDR, &value), LAN10G_ERR_I2C);
  EXPECT_EQ(Diagnostics(), (Lines{"lan10g_read_i2c_byte_velnik: Driver can't access resource, acquiring I2C bus "
                                  "timeout.\n"}));
  EXPECT_EQ(ElapsedUs() / 1000, 1000u);
  EXPECT_EQ(AccessesOf(LAN10G_I2CCTL), 0u) << "the bus was not used";
  EXPECT_EQ(WrittenTo(LAN10G_ESDP), (std::vector<std::uint32_t>{0x1, 0x0}));
  EXPECT_EQ(Accesses().back(), Read(LAN10G_STATUS)) << "the release is flushed";
  EXPECT_EQ(value, 0x77);
}

TEST_F(Velnik, SharedBusIsClaimedAroundTheAccessAndLetGoWhateverItGave) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.qsfp_bus_claim = 3;
  lan10g_polls.i2c_clock_high = 1;  // nothing on the test's pins answers
  const sim::RegisterChange granted_late[] = {{.trigger = LAN10G_ESDP,
                                               .trigger_bits = LAN10G_ESDP_I2C_REQUEST,
                                               .target = LAN10G_ESDP,
                                               .bits = LAN10G_ESDP_I2C_GRANT,
                                               .set = true,
                                               .after_reads = 2}};
  const struct Case {
    const char* name;
    bool shared;
    std::span<const sim::RegisterChange> changes;
    bool granted;
  } kCases[] = {
      {"granted at the third read", true, granted_late, true},
      {"not granted", true, {}, false},
      {"bus not shared: no claim", false, {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kQsfp, {}, 0x800, c.changes);
    hw_.phy.shared_i2c_bus = c.shared ? 1 : 0;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    const std::int32_t status = lan10g_write_i2c_byte_velnik(&hw_, 0x10, LAN10G_I2C_EEPROM_DEV_ADDR, 0x5A);
    const bool bus_used = AccessesOf(LAN10G_I2CCTL) != 0;
    EXPECT_EQ(bus_used, c.granted);
    const Lines timeout = {"lan10g_write_i2c_byte_velnik: Driver can't access resource, acquiring I2C bus timeout.\n"};
    if (!c.granted) {
      EXPECT_EQ(status, LAN10G_ERR_I2C);
      EXPECT_EQ(Diagnostics(), timeout);
      EXPECT_EQ(ElapsedUs() / 1000, 15u);
    } else {
      EXPECT_NE(Diagnostics(), timeout);
    }
    if (!c.shared) {
      EXPECT_EQ(AccessesOf(LAN10G_ESDP), 0u);
      continue;
    }
    EXPECT_EQ(Value(LAN10G_ESDP) & LAN10G_ESDP_I2C_REQUEST, 0u) << "let go";
    if (c.granted) {
      // Every pin access falls between the claim and its release.
      EXPECT_LT(First(LAN10G_ESDP, true), First(LAN10G_I2CCTL, false));
      EXPECT_GT(Last(LAN10G_ESDP, true), Last(LAN10G_I2CCTL, true));
    }
  }
}

// ---- NVM ------------------------------------------------------------------------------------

TEST_F(Velnik, NvmReadsUseTheReadRegisterWithinItsReachAndBitBangBeyond) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eeprom_grant = 1;  // the test's pins are never granted: the bit-bang gives up at once
  const struct Case {
    const char* name;
    lan10g_nvm_kind type;
    std::uint16_t offset;
    std::uint16_t count;  // 0: the one-word read
    bool read_register;
  } kCases[] = {
      {"SPI, last word in reach", lan10g_nvm_spi, 0x3FFF, 0, true},
      {"SPI, word 0x4000", lan10g_nvm_spi, 0x4000, 0, false},
      {"flash", lan10g_nvm_flash, 0x10, 0, false},
      {"SPI buffer ending at the reach", lan10g_nvm_spi, 0x3FFE, 2, true},
      {"SPI buffer past the reach", lan10g_nvm_spi, 0x3FFF, 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane, {{0x3FFF, 0x1234}, {0x3FFE, 0x4321}, {0x10, 0x5555}}, 0x8000);
    hw_.eeprom.type = c.type;
    std::uint16_t words[2] = {};
    const std::int32_t status = c.count == 0 ? lan10g_read_eeprom(&hw_, c.offset, words)
                                             : lan10g_read_eeprom_buffer(&hw_, c.offset, c.count, words);
    EXPECT_EQ(AccessesOf(LAN10G_EERD) != 0, c.read_register);
    const std::vector<std::uint32_t> eec = WrittenTo(LAN10G_EEC);
    const bool bit_bang = !eec.empty() && (eec.front() & LAN10G_EEC_REQ) != 0;
    EXPECT_EQ(bit_bang, !c.read_register);
    if (c.read_register) {
      EXPECT_EQ(status, LAN10G_SUCCESS);
      EXPECT_EQ(words[0], c.count == 0 ? 0x1234 : 0x4321);
    } else {
      EXPECT_NE(status, LAN10G_SUCCESS) << "the pins were not granted";
    }
  }
}

TEST_F(Velnik, ProtectedBlockTableKeepsItsRowsInOrder) {
  const ProtectedRow rows[] = {
      {0x07, 0x008, 1, 1, 1, 0x0100}, {0x08, 0x008, 1, 1, 1, 0x0100}, {0x09, 0x001, 1, 1, 3, 0xFFFF},
      {0x0A, 0x001, 1, 1, 3, 0xFFFF}, {0x09, 0x200, 1, 0, 0, 0xFFFF}, {0x0A, 0x200, 1, 0, 0, 0xFFFF},
      {0x17, 0x080, 1, 0, 0, 0xFFFF}, {0x28, 0x800, 1, 0, 6, 0xFFFF}, {0x27, 0x400, 1, 0, 8, 0xFFFF},
      {0x30, 0x040, 0, 0, 7, 0xFFFF}, {0x37, 0x002, 1, 0, 6, 0xFFFF}, {0x38, 0x020, 0, 0, 1, 0x0003},
      {0x06, 0x100, 1, 7, 1, 0x2700}, {0x06, 0x020, 1, 0x11, 3, 0xFFFF},
  };
  ExpectProtectedRows(lan10g_protected_blocks_velnik, rows);
}

TEST_F(Velnik, ProtectedBlocksWalkTheTableAndNeedACount) {
  // Class 0x020: word 0x38 always, the block behind word 0x06 only with a section.
  for (const std::uint16_t pointer : {std::uint16_t{0xFFFF}, std::uint16_t{0x100}}) {
    SCOPED_TRACE(pointer);
    UseVelnik(kBackplane, {{0x06, pointer}});
    std::uint16_t count = 0;
    ASSERT_EQ(lan10g_get_protected_blocks(&hw_, nullptr, &count, 0x020, nullptr, 0), LAN10G_SUCCESS);
    EXPECT_EQ(count, pointer == 0xFFFF ? 1 : 2);
  }
  UseVelnik(kBackplane);
  lan10g_protected_block blocks[1] = {};
  EXPECT_EQ(lan10g_get_protected_blocks(&hw_, blocks, nullptr, 0x020, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(Accesses().empty());
}

// ---- start ----------------------------------------------------------------------------------

TEST_F(Velnik, StartFlapsTheLaserNextAndRevisionZeroStartsItsOwnWay) {
  UseVelnik(kFiber);
  hw_.revision_id = 1;
  ASSERT_EQ(lan10g_start_hw_velnik(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.mac.laser_flap_needed, 1);
  EXPECT_EQ(WrittenTo(LAN10G_RTTDQSEL), (std::vector<std::uint32_t>{0, 1})) << "the second step ran";

  UseVelnik(kFiber);
  HwlSetDebugMask(LAN10G_TRACE_ENTRY | LAN10G_TRACE_DIAG);
  hw_.phy.type = lan10g_phy_sfp_unknown;  // identified already
  hw_.is_stopped = 1;
  Mac().Set(LAN10G_CTRL_EXT, 0x8);
  Function().Set(LAN10G_PCI_DEVICE_CONTROL2, 0x0010, 2);
  ASSERT_EQ(lan10g_start_hw_rev_0_velnik(&hw_), LAN10G_SUCCESS);
  EXPECT_FALSE(Entered("lan10g_start_hw_rev_0_velnik"));
  EXPECT_TRUE(Entered("lan10g_clear_hw_cntrs_generic"));
  EXPECT_EQ(Value(LAN10G_CTRL_EXT), 0x8u | LAN10G_CTRL_EXT_NO_SNOOP_DISABLE);
  EXPECT_EQ(WrittenTo(kRev0TxControl), std::vector<std::uint32_t>{0});
  EXPECT_EQ(WrittenTo(LAN10G_RTTDQSEL), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(WrittenTo(LAN10G_RTTBCNRC), (std::vector<std::uint32_t>{0, 0}));
  EXPECT_EQ(Function().Get(LAN10G_PCI_DEVICE_CONTROL2, 2), 0x0015u);
  EXPECT_EQ(hw_.is_stopped, 0);
  EXPECT_EQ(hw_.mac.laser_flap_needed, 0);
}

// ---- physical layers ------------------------------------------------------------------------

std::int32_t ModuleAsIs(lan10g_hw*) { return LAN10G_SUCCESS; }
std::int32_t TestModuleByte(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  *value = static_cast<std::uint8_t>(lan10g_read_reg(hw, SfpAt(offset)));
  return LAN10G_SUCCESS;
}

TEST_F(Velnik, PhysicalLayersFollowTheLinkModeAndTheModule) {
  constexpr std::uint32_t kSr = LAN10G_SFF_10GBASESR_CAPABLE, kLr = LAN10G_SFF_10GBASELR_CAPABLE;
  constexpr std::uint32_t kT = LAN10G_SFF_1GBASET_CAPABLE, kSx = LAN10G_SFF_1GBASESX_CAPABLE;
  const struct Case {
    const char* name;
    std::uint32_t autoc;
    std::uint32_t autoc2 = 0;
    std::int32_t phy_type = lan10g_phy_none;
    std::int32_t module_kind = lan10g_module_unknown;
    std::uint32_t comp_10g = 0, comp_1g = 0;
    std::uint16_t copper_ability = 0;
    std::uint32_t layers;
  } kCases[] = {
      {.name = "copper PHY, 1000BASE-T only", .autoc = 0xA000, .phy_type = lan10g_phy_tn, .copper_ability = 0x20,
       .layers = 0x2},
      {.name = "copper PHY, all three", .autoc = 0, .phy_type = lan10g_phy_cu_unknown, .copper_ability = 0xA4,
       .layers = 0x7},
      {.name = "1 Gb/s link, bit 9", .autoc = 0x0200, .layers = 0x600},
      {.name = "1 Gb/s negotiated, bit 9", .autoc = 0x4200, .layers = 0x600},
      {.name = "10 Gb/s parallel, CX4", .autoc = 0x2100, .layers = 0x100},
      {.name = "10 Gb/s parallel, KX4", .autoc = 0x2080, .layers = 0x80},
      {.name = "10 Gb/s parallel, XAUI", .autoc = 0x2000, .layers = 0x1000},
      {.name = "10 Gb/s parallel, both kinds", .autoc = 0x2180, .layers = 0},
      {.name = "10 Gb/s serial, KR", .autoc = 0x6000, .layers = 0x800},
      {.name = "negotiated, all three abilities", .autoc = 0x8000 | 0xC0010000, .layers = 0xA80},
      {.name = "negotiated (second mode), KX only", .autoc = 0xC000 | 0x40000000, .layers = 0x200},
      {.name = "negotiated, none", .autoc = 0x8000, .layers = 0},
      {.name = "0xA000", .autoc = 0xA000 | 0xC0010000, .layers = 0},
      {.name = "0xE000", .autoc = 0xE000 | 0xC0010000, .layers = 0},
      // The module rule: 1 Gb/s modes without bit 9, serial with a serial kind.
      {.name = "passive cable", .autoc = 0, .phy_type = lan10g_phy_sfp_passive_unknown,
       .module_kind = lan10g_module_da_cu_port0, .layers = 0x8},
      {.name = "passive cable of the first vendor", .autoc = 0x4000, .phy_type = lan10g_phy_sfp_passive_oui_a,
       .module_kind = lan10g_module_da_cu_port0, .layers = 0x8},
      {.name = "active cable", .autoc = 0x6000, .autoc2 = 0x20000, .phy_type = lan10g_phy_sfp_active_unknown,
       .module_kind = lan10g_module_da_active_port0, .layers = 0x2000},
      {.name = "active cable of the third vendor", .autoc = 0, .phy_type = lan10g_phy_sfp_oui_c_active,
       .module_kind = lan10g_module_da_active_port0, .layers = 0x2000},
      {.name = "SR over LR", .autoc = 0x6000, .autoc2 = 0x10000, .phy_type = lan10g_phy_sfp_unknown,
       .module_kind = lan10g_module_srlr_port0, .comp_10g = kSr | kLr, .comp_1g = kT, .layers = 0x40},
      {.name = "LR", .autoc = 0, .phy_type = lan10g_phy_sfp_oui_b, .module_kind = lan10g_module_srlr_port0,
       .comp_10g = kLr, .comp_1g = kT, .layers = 0x10},
      {.name = "1000BASE-T module", .autoc = 0, .phy_type = lan10g_phy_sfp_oui_c,
       .module_kind = lan10g_module_1g_cu_port0, .comp_1g = kT | kSx, .layers = 0x2},
      {.name = "1000BASE-SX module", .autoc = 0, .phy_type = lan10g_phy_sfp_own_brand,
       .module_kind = lan10g_module_1g_sx_port1, .comp_1g = kSx, .layers = 0x4000},
      {.name = "module of no known code", .autoc = 0, .phy_type = lan10g_phy_sfp_unknown,
       .module_kind = lan10g_module_unknown, .layers = 0},
      {.name = "module gone", .autoc = 0, .phy_type = lan10g_phy_sfp_passive_unknown,
       .module_kind = lan10g_module_not_present, .layers = 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kFiber);
    UseTestPhy();
    hw_.phy.id = 0x1234;
    hw_.phy.type = c.phy_type;  // identified already
    hw_.phy.module_kind = c.module_kind;
    hw_.phy.ops.identify_module = ModuleAsIs;
    hw_.phy.ops.read_i2c_eeprom = TestModuleByte;
    Mac().Set(LAN10G_AUTOC, c.autoc);
    Mac().Set(LAN10G_AUTOC2, c.autoc2);
    Mac().Set(SfpAt(LAN10G_SFF_10GBE_COMP_CODES), c.comp_10g);
    Mac().Set(SfpAt(LAN10G_SFF_1GBE_COMP_CODES), c.comp_1g);
    Mac().Set(PhyAt(1, kPmaExtendedAbility), c.copper_ability);
    EXPECT_EQ(lan10g_get_supported_physical_layer(&hw_), c.layers);
    EXPECT_EQ(Reads().front(), LAN10G_AUTOC);
  }
}

// ---- receive DMA ----------------------------------------------------------------------------

TEST_F(Velnik, ReceiveIsSwitchedWithTheSecurityPathHeld) {
  UseVelnik(kBackplane);
  Mac().Set(LAN10G_SECRXSTAT, LAN10G_SECRXSTAT_READY);
  ASSERT_EQ(lan10g_enable_rx_dma(&hw_, 0x1), LAN10G_SUCCESS);
  EXPECT_EQ(WrittenTo(LAN10G_RXCTRL), std::vector<std::uint32_t>{0x1});
  EXPECT_EQ(WrittenTo(LAN10G_SECRXCTRL), (std::vector<std::uint32_t>{LAN10G_SECRXCTRL_RX_DISABLE, 0}));
  EXPECT_LT(First(LAN10G_SECRXCTRL, true), First(LAN10G_RXCTRL, true));
  EXPECT_GT(Last(LAN10G_SECRXCTRL, true), First(LAN10G_RXCTRL, true));
}

// ---- firmware -------------------------------------------------------------------------------

TEST_F(Velnik, FirmwareVersionIsCheckedOnFiberOnlyThroughTwoPointers) {
  const std::string kFailed = "lan10g_verify_fw_version_velnik: eeprom read at offset ";
  const struct Case {
    const char* name;
    lan10g_media media;
    Nvm words;
    std::int32_t status;
    Lines diagnostics = {};
  } kCases[] = {
      {"copper: no NVM read", lan10g_media_copper, {}, LAN10G_SUCCESS},
      {"backplane: no NVM read", lan10g_media_backplane, {}, LAN10G_SUCCESS},
      {"version 6", lan10g_media_fiber, {{0x0F, 0x100}, {0x104, 0x200}, {0x207, 6}}, LAN10G_SUCCESS},
      {"version 5 is too old", lan10g_media_fiber, {{0x0F, 0x100}, {0x104, 0x200}, {0x207, 5}},
       LAN10G_ERR_FW_TOO_OLD},
      {"no firmware section", lan10g_media_fiber, {{0x0F, 0x0000}}, LAN10G_ERR_FW_TOO_OLD},
      {"firmware section erased", lan10g_media_fiber, {{0x0F, 0xFFFF}}, LAN10G_ERR_FW_TOO_OLD},
      {"no version section", lan10g_media_fiber, {{0x0F, 0x100}, {0x104, 0}}, LAN10G_ERR_FW_TOO_OLD},
      {"version section erased", lan10g_media_fiber, {{0x0F, 0x100}}, LAN10G_ERR_FW_TOO_OLD},
      {"version section past the NVM", lan10g_media_fiber, {{0x0F, 0x100}, {0x104, 0x7FF}}, LAN10G_ERR_FW_TOO_OLD,
       {kFailed + "2054 failed"}},
      {"firmware section at the word space's end", lan10g_media_fiber, {{0x0F, 0xFFFE}}, LAN10G_ERR_FW_TOO_OLD,
       {kFailed + "65538 failed"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kFiber, c.words);
    hw_.phy.media = c.media;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    EXPECT_EQ(lan10g_verify_fw_version_velnik(&hw_), c.status);
    if (c.media != lan10g_media_fiber) EXPECT_TRUE(Accesses().empty());
    Lines diagnostics;
    for (const std::string& line : Diagnostics()) {
      if (line.starts_with("lan10g_verify_fw_version_velnik")) diagnostics.push_back(line);
    }
    EXPECT_EQ(diagnostics, c.diagnostics);
  }
}

TEST_F(Velnik, LinkEstablishmentFirmwareIsFoundThroughTwoPointers) {
  const struct Case {
    const char* name;
    Nvm words;
    std::uint8_t enabled;
  } kCases[] = {
      {"enabled", {{0x0F, 0x100}, {0x102, 0x300}, {0x301, 0x8000}}, 1},
      {"disabled", {{0x0F, 0x100}, {0x102, 0x300}, {0x301, 0x7FFF}}, 0},
      {"no firmware section", {{0x0F, 0}, {0x02, 0x300}, {0x301, 0x8000}}, 0},
      {"no link section", {{0x0F, 0x100}, {0x102, 0xFFFF}}, 0},
      {"link word past the NVM", {{0x0F, 0x100}, {0x102, 0x7FF}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kFiber, c.words);
    EXPECT_EQ(lan10g_verify_lesm_fw_enabled_velnik(&hw_), c.enabled);
  }
}

TEST_F(Velnik, LinkIsStoppedInD3OnlyWhenTheNvmAsksAndNothingKeepsIt) {
  const struct Case {
    const char* name;
    std::uint16_t word1;
    std::uint8_t mng_keeps, d3_keeps;
    std::uint32_t autoc2;
  } kCases[] = {
      {"asked", 0x0002, 0, 0, 0x5000'0001},
      {"not asked", 0xFFFD, 0, 0, 0x1},
      {"firmware keeps it", 0x0002, 1, 0, 0x1},
      {"kept on D3", 0x0002, 0, 1, 0x1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseVelnik(kBackplane, {{0x01, c.word1}});
    Mac().Set(LAN10G_AUTOC2, 0x1);
    hw_.mng_fw_keeps_link = c.mng_keeps;
    hw_.keep_link_on_d3 = c.d3_keeps;
    EXPECT_EQ(lan10g_stop_mac_link_on_d3_velnik(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_AUTOC2), c.autoc2);
  }
  // A word that cannot be read asks for nothing, and says so.
  UseVelnik(kBackplane, {{0x01, 0x0002}}, 1);
  Mac().Set(LAN10G_AUTOC2, 0x1);
  EXPECT_NE(lan10g_stop_mac_link_on_d3_velnik(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_AUTOC2), 0x1u);
}

}  // namespace
}  // namespace lan10g_test
