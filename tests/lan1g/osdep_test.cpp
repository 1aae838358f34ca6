// The OS glue on an open adapter: registers with the oldest MAC's layout,
// I/O-port window, configuration words, the memory-write-invalidate bit and
// the software flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/module0/gbe1_i_registers.h"
#include "hwl_status.h"
#include "lan1g_fixture.h"
#include "sim/hardware/pci.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;
using Offsets = std::vector<std::uint32_t>;

class Lan1gOsdep : public Lan1gAdapterTest {};

TEST(Lan1gKelbinOffsets, MoveOnlyTheirRegisters) {
  EXPECT_EQ(lan1g_translate_register_kelbin(0x2804), 0x114u);
  EXPECT_EQ(lan1g_translate_register_kelbin(0x5400), 0x40u);
  EXPECT_EQ(lan1g_translate_register_kelbin(0x114), 0x114u);  // translating twice changes nothing
  EXPECT_EQ(lan1g_translate_register_kelbin(0x2824), 0x2824u);
  // The first and the last moved register, and those just outside them.
  EXPECT_EQ(lan1g_translate_register_kelbin(0x2160), 0x168u);
  EXPECT_EQ(lan1g_translate_register_kelbin(0x5600), 0x600u);
  EXPECT_EQ(lan1g_translate_register_kelbin(0x215C), 0x215Cu);
  EXPECT_EQ(lan1g_translate_register_kelbin(0x5604), 0x5604u);
}

TEST_F(Lan1gOsdep, RegistersUseTheOldLayoutBelowType2) {
  registers_.Set(0x0040, 0x11111111);
  registers_.Set(LAN1G_RAL0, 0x22222222);
  for (const lan1g_mac_type type : {lan1g_undefined, lan1g_kelbin, lan1g_plimsby}) {
    SCOPED_TRACE(type);
    const bool old_layout = type < lan1g_plimsby;
    const std::uint32_t base = old_layout ? 0x0040 : LAN1G_RAL0;
    hw_.mac.type = type;
    registers_.log.clear();
    EXPECT_EQ(lan1g_read_reg(&hw_, LAN1G_RAL0), old_layout ? 0x11111111u : 0x22222222u);
    lan1g_write_reg_array(&hw_, LAN1G_RAL0, 2, 0xABCD);  // element offset added after the translation
    EXPECT_EQ(lan1g_read_reg_array(&hw_, LAN1G_RAL0, 2), 0xABCDu);
    lan1g_write_flush(&hw_);
    EXPECT_EQ(Accessed(false), (Offsets{base, base + 8, LAN1G_STATUS}));
    EXPECT_EQ(Accessed(true), (Offsets{base + 8}));
  }
}

// ---- I/O-port window -------------------------------------------------------------------
// Through the gigabit module's port pair, as its open sets it.
TEST_F(Lan1gOsdep, IoWindowWritesTheOffsetThenMovesTheData) {
  constexpr std::uint32_t kIoBase = 0xE000;
  std::vector<std::string> accesses;
  sim::PortRegion window;
  window.base = kIoBase;
  window.size = 8;
  window.read = [&accesses](std::uint64_t offset, int) -> std::uint64_t {
    accesses.push_back("in " + std::to_string(offset));
    return 0x5A5A0001;
  };
  window.write = [&accesses](std::uint64_t offset, std::uint64_t value, int) {
    accesses.push_back("out " + std::to_string(offset) + " " + std::to_string(value));
  };
  ASSERT_TRUE(machine_.ports.Add(window));
  adapter_->IoBase = kIoBase;
  hw_.io = {_HwlGbe1ReadMacRegisterIo, _HwlGbe1WriteMacRegisterIo};

  EXPECT_EQ(lan1g_read_reg_io(&hw_, 0x1FFFF), 0x5A5A0001u);
  EXPECT_EQ(lan1g_write_reg_io(&hw_, 0x0100, 7), HWL_SUCCESS);
  EXPECT_EQ(accesses, (Lines{"out 0 131071", "in 4", "out 0 256", "out 4 7"}));

  accesses.clear();
  EXPECT_EQ(lan1g_read_reg_io(&hw_, 0x20000), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(&hw_, 0x20000, 7), HwlStatus(kHwlInvalidMacRegister));
  EXPECT_EQ(lan1g_read_reg_io(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(nullptr, 0, 7), HwlStatus(kHwlAdapterHandleIsInvalid));
  lan1g_hw unbound = hw_;
  unbound.back = nullptr;
  EXPECT_EQ(lan1g_read_reg_io(&unbound, 0), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(&unbound, 0, 7), HwlStatus(kHwlAdapterHandleIsInvalid));
  adapter_->IoBase = 0;
  EXPECT_EQ(lan1g_read_reg_io(&hw_, 0), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(&hw_, 0, 7), HwlStatus(kHwlIoFailure));
  EXPECT_TRUE(accesses.empty());
}

// A context the module gave no port pair has no port window: the answers of
// an adapter without one, and no access.
TEST_F(Lan1gOsdep, IoWindowWithoutAPortPairReachesNoPort) {
  std::vector<std::string> accesses;
  sim::PortRegion window;
  window.base = 0xE000;
  window.size = 8;
  window.read = [&accesses](std::uint64_t offset, int) -> std::uint64_t {
    accesses.push_back("in " + std::to_string(offset));
    return 0;
  };
  window.write = [&accesses](std::uint64_t offset, std::uint64_t, int) {
    accesses.push_back("out " + std::to_string(offset));
  };
  ASSERT_TRUE(machine_.ports.Add(window));
  adapter_->IoBase = window.base;

  EXPECT_EQ(lan1g_read_reg_io(&hw_, 0x100), 0xFFFFFFFFu);
  EXPECT_EQ(lan1g_write_reg_io(&hw_, 0x100, 7), HwlStatus(kHwlIoFailure));
  EXPECT_EQ(accesses, (Lines{}));
}

// ---- configuration words ----------------------------------------------------------------
TEST_F(Lan1gOsdep, ConfigurationWordsComeFromTheirHalfOfTheDword) {
  Function().Set(0x0E, 0x80, 1);  // multi-function
  Function().Set(0xFC, 0xCAFEF00D, 4);
  const struct {
    std::uint32_t offset;
    std::uint16_t word;
  } cases[] = {{0x00, 0x7A1C}, {0x08, 0x0002}, {0x0A, 0x0200}, {0x0E, 0x0080}, {0xFC, 0xF00D}, {0xFE, 0xCAFE}};
  for (const auto& c : cases) {
    std::uint16_t word = 0xBEEF;
    lan1g_read_pci_cfg(&hw_, c.offset, &word);
    EXPECT_EQ(word, c.word) << c.offset;
  }
}

// A word past the 256-byte header is refused before any access: no value
// from a failed read reaches the caller.
TEST_F(Lan1gOsdep, ConfigurationWordsOutsideTheHeaderAreRefused) {
  int reads = 0;
  Function().on_read = [&reads](std::uint32_t, int) -> std::optional<std::uint32_t> {
    ++reads;
    return std::nullopt;
  };
  for (const std::uint32_t offset : {255u, 256u, 0x1000u}) {
    std::uint16_t word = 0xBEEF;
    lan1g_read_pci_cfg(&hw_, offset, &word);
    EXPECT_EQ(word, 0xBEEF) << offset;
  }
  EXPECT_EQ(reads, 0);
  std::uint16_t value = 0x1234;
  EXPECT_EQ(lan1g_write_pci_cfg(&hw_, 256, &value), HWL_INVALID_PARAMETER);
  EXPECT_EQ(lan1g_write_pci_cfg(&hw_, 0x40, &value), HWL_SUCCESS);
  EXPECT_EQ(Function().Get(0x40, 2), 0x1234u);
  EXPECT_EQ(lan1g_read_pcie_capability(&hw_, 0x12, &value), 1);
  EXPECT_EQ(value, 0x1234);
}

TEST_F(Lan1gOsdep, MemoryWriteInvalidateOnlyWithCommandSetUp) {
  std::vector<std::uint32_t> commands;
  Function().on_write = [&commands](sim::PciFunction&, std::uint32_t offset, std::uint32_t value, int width) {
    commands.push_back(offset << 24 | static_cast<std::uint32_t>(width) << 16 | (value & 0xFFFF));
  };
  hw_.bus.pci_cmd_word = 0x0146;
  EXPECT_EQ(lan1g_pci_set_mwi(&hw_), HWL_SUCCESS);
  EXPECT_EQ(lan1g_pci_clear_mwi(&hw_), HWL_SUCCESS);
  EXPECT_TRUE(commands.empty());

  adapter_->InitFlags |= HWL_INIT_PCI_COMMAND;
  EXPECT_EQ(lan1g_pci_set_mwi(&hw_), HWL_SUCCESS);
  hw_.bus.pci_cmd_word = 0x0157;
  EXPECT_EQ(lan1g_pci_clear_mwi(&hw_), HWL_SUCCESS);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{0x04020156, 0x04020147}));  // offset, width, word
  EXPECT_EQ(hw_.bus.pci_cmd_word, 0x0157);
}

// ---- the software flag ----------------------------------------------------------------------
struct SwflagCase {
  const char* name;
  std::uint32_t held_by_firmware;  // read-only bits of the register
  std::uint32_t reset;
  std::uint64_t milliseconds;
  Lines trace;
  Offsets writes;  // by acquire and release together
  std::uint32_t left;
};

TEST_F(Lan1gOsdep, SoftwareFlagIsClearedOnlyWhenItWasTaken) {
  const SwflagCase cases[] = {
      {"free", 0, 0x0001, 0, {}, {LAN1G_EXTCNF_CTRL, LAN1G_EXTCNF_CTRL}, 0x0001},
      {"kept by firmware", LAN1G_EXTCNF_CTRL_SWFLAG, LAN1G_EXTCNF_CTRL_SWFLAG | 0x0001, 100,
       {"00000040 lan1g_acquire_swflag_baltreelan_jx: SW/FW/HW has locked the resource for too long, ignoring. "
        "Flag is set, leaving it set.\n"},
       {},
       LAN1G_EXTCNF_CTRL_SWFLAG | 0x0001},
      {"never reads back", LAN1G_EXTCNF_CTRL_SWFLAG, 0x0001, 200,
       {"00000040 lan1g_acquire_swflag_baltreelan_jx: Failed to acquire the semaphore. Ignoring anyway\n"},
       {LAN1G_EXTCNF_CTRL},
       0x0001},
  };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  for (const SwflagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::Register flag[] = {{"extended configuration", LAN1G_EXTCNF_CTRL, 4, c.reset, c.held_by_firmware}};
    sim::RegisterFile file(machine_.clock, 0x1000, flag);
    UseRegisters(file);
    ClearTrace();
    const std::uint64_t start = Milliseconds();

    EXPECT_EQ(lan1g_acquire_swflag_baltreelan_jx(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Milliseconds() - start, c.milliseconds);
    lan1g_release_swflag_baltreelan_jx(&hw_);

    Offsets writes;
    for (const sim::RegisterAccess& access : file.log) {
      if (access.write) writes.push_back(access.offset);
    }
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(file.Value(LAN1G_EXTCNF_CTRL), c.left);
    EXPECT_EQ(Trace(), c.trace);
    UseRegisters(registers_);
  }
}

TEST_F(Lan1gOsdep, SoftwareFlagTracesEntry) {
  HwlSetDebugMask(LAN1G_TRACE_ENTRY);
  EXPECT_EQ(lan1g_acquire_swflag_baltreelan_jx(&hw_), LAN1G_SUCCESS);
  lan1g_release_swflag_baltreelan_jx(&hw_);
  EXPECT_EQ(Trace(), (Lines{"00010000 Entering lan1g_acquire_swflag_baltreelan_jx\n",
                            "00010000 Entering lan1g_release_swflag_baltreelan_jx\n"}));
  EXPECT_EQ(registers_.Value(LAN1G_EXTCNF_CTRL), 0u);
}

}  // namespace
}  // namespace lan1g_test
