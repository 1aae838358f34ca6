// Software sequencing on the chipset flash controller: the descriptor, the
// part's identification by read-ID opcodes, cycles and their faults, and
// reads, writes and erases through the operations it installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash.h"
#include "adapters/module0/gbe1_flash_sw_sequencing.h"
#include "adapters/module0/gbe1_polls.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "sim/devices/lan1g/lan1g_flash.h"
#include "support/gbe1_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kOpen = GBE1_INIT_CLAIMED | GBE1_INIT_FLASH;
constexpr std::uint32_t kPartBytes = 0x80000;

// A part that answers only the JEDEC read, with 4 KB sectors and 64 KB blocks.
sim::SpiPartRow JedecPart() { return sim::Lan1gSpiFlashRow(0xEF40, kPartBytes); }

// A part whose status register needs the enable-write-status opcode, found
// by the 90h read.
sim::SpiPartRow WriteStatusPart() {
  sim::SpiPartRow row = JedecPart();
  row.jedec_id = {0xBF, 0x25, 0x8E};
  row.id_90 = std::array<std::uint8_t, 2>{0xBF, 0x8E};
  row.enable_write_status = true;
  return row;
}

// The menu as platform firmware leaves it, before any identification.
void PlatformMenu(sim::ChipsetSpiSetup& setup) {
  setup.opcode_menu = 0xD8209F0504030201;
  setup.prefixes_and_types = 0xFA6F0006;
}

class Gbe1FlashChipset : public Gbe1Test {
 protected:
  // A code 50 controller whose flash controller runs software sequencing
  // on `row` (descriptor bit 14 clear), the flash starting with a
  // descriptor whose component byte is `component`; opened for flash use,
  // the controller mapped.
  void FitChipset(const sim::SpiPartRow& row, std::uint8_t component = 0,
                  const std::function<void(sim::ChipsetSpiSetup&)>& change = {}) {
    Fit(DeviceIdOfCode(50));
    sim::ChipsetSpiSetup setup = sim::Lan1gChipsetFlashSetup({});
    setup.image.resize(kPartBytes, 0xFF);
    sim::WriteFlashDescriptor(setup.image, 3, component);
    setup.descriptor_valid = false;
    setup.part = row;
    if (change) change(setup);
    controller_ = &nic_->UseChipsetFlash(std::move(setup));
    Open(kOpen);
    ASSERT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
    ASSERT_NE(hw_->flash_address, 0u);
  }

  std::vector<std::uint8_t>& Flash() { return controller_->image(); }

  sim::ChipsetSpiController* controller_ = nullptr;
};

// Each read-ID opcode in turn until one gives an ID the part table does
// not reject; the row found programs the erase entries, the prefix pair
// and, when it has no size, the 64 KB default.
TEST_F(Gbe1FlashChipset, IdentificationTriesTheReadIdOpcodesInTurn) {
  struct Case {
    const char* name;
    sim::SpiPartRow row;
    std::uint8_t opcodes_tried;  // the last opcode sent
    std::uint16_t record_id;
    std::uint16_t prefix;
    std::vector<std::string> trace;  // in order, among the flash traces
  };
  sim::SpiPartRow repeated = JedecPart();
  repeated.id_ab = std::array<std::uint8_t, 2>{0xC2, 0xC2};
  const Case cases[] = {
      {"found by 90h", WriteStatusPart(), 0x90, 0xBF8E, 0x5006,
       {"Flash 0xbf8e not in table, setting size to 64k default\n"}},
      {"found by 9Fh", JedecPart(), 0x9F, 0xEF40, 0x0006,
       {"FlashId 0xffff is not recognized, trying another method to ID\n",
        "FlashId 0xffff is not recognized, trying another method to ID\n",
        "FlashId 0xffff is not recognized, trying another method to ID\n",
        "Flash 0xef40 not in table, setting size to 64k default\n"}},
      {"a repeated device byte", repeated, 0xAB, 0xFDFD, 0x0006,
       {"FlashId 0xffff is not recognized, trying another method to ID\n",
        "Flash 0xefc2 not in table, setting size to 64k default\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitChipset(c.row);
    (void)TakeTrace();
    HwlSetDebugMask(0x80000);
    ASSERT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), HWL_SUCCESS);
    HwlSetDebugMask(0);
    const HwlFlashInfo& flash = adapter_->FlashInfo;
    EXPECT_EQ(flash.FlashId, c.record_id);
    EXPECT_EQ(flash.SerialIdentified, 1);
    // A row with a size is applied with none: every part takes the default.
    EXPECT_EQ(flash.Part.Size, 0x10000u);
    EXPECT_EQ(flash.SerialFlashSize, 0x10000u);
    const sim::RegisterFile& page = controller_->registers();
    EXPECT_EQ(page.Value(sim::spi::kOpcodeMenuLow), 0x04030201u);
    EXPECT_EQ(page.Value(sim::spi::kOpcodeMenuHigh),
              0x05u | std::uint32_t{c.opcodes_tried} << 8 | std::uint32_t{flash.Part.SectorEraseOpcode} << 16 |
                  std::uint32_t{flash.Part.BlockEraseOpcode} << 24);
    EXPECT_EQ(page.Value(sim::spi::kPrefixOpcodes), 0xFA6F0000u | c.prefix);
    ASSERT_FALSE(controller_->software_cycles.empty());
    EXPECT_EQ(controller_->software_cycles.back(),
              (sim::SpiSoftwareCycle{.prefix = 0, .opcode = c.opcodes_tried, .address = 0, .bytes = 3}));
    std::vector<std::string> traced;
    for (const std::string& line : TakeTrace()) {
      // The identification's own lines (applying a row may also run the serial unprotect).
      if (line.rfind("00080000 Flash", 0) == 0) traced.push_back(line.substr(9));
    }
    EXPECT_EQ(traced, c.trace);
    Close();
  }
}

// A device byte answered twice reads as a 0xEF part; the answers that mean
// no part stay as they are.
TEST_F(Gbe1FlashChipset, RepeatedBytesReadAsAnEfIdUnlessTheyMeanNoPart) {
  struct Case {
    std::optional<std::array<std::uint8_t, 2>> answer;  // none: the part does not answer 90h
    std::uint16_t id;
  };
  const Case cases[] = {
      {std::array<std::uint8_t, 2>{0xC2, 0xC2}, 0xEFC2},
      {std::array<std::uint8_t, 2>{0xC2, 0x20}, 0xC220},
      {std::nullopt, 0xFFFF},
      {std::array<std::uint8_t, 2>{0x90, 0x90}, 0x9090},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    sim::SpiPartRow row = JedecPart();
    row.id_90 = c.answer;
    FitChipset(row);
    const std::uint8_t menu[GBE1_SWSEQ_MENU_ENTRIES] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x90, 0x20, 0xD8};
    ASSERT_EQ(_HwlGbe1SwSeqSetOpcodeMenu(adapter_, menu), HWL_SUCCESS);
    ASSERT_EQ(_HwlGbe1SwSeqSetOpcodeTypes(adapter_, 0xFA6F), HWL_SUCCESS);
    std::uint16_t id = 0;
    ASSERT_EQ(_HwlGbe1SwSeqReadFlashId(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, c.id);
    Close();
  }
}

TEST_F(Gbe1FlashChipset, IdentificationFailures) {
  struct Case {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> change;
    std::uint32_t flags;
    std::uint32_t status;
    std::size_t cycles;
  };
  sim::SpiPartRow silent = JedecPart();
  silent.jedec_id = {0xFF, 0xFF, 0xFF};
  const Case cases[] = {
      {"no opcode answers", [&](sim::ChipsetSpiSetup& s) { s.part = silent; }, kOpen, status::kFlashImageIsBad, 4},
      {"a cycle error", [](sim::ChipsetSpiSetup& s) { s.cycle_error = true; }, kOpen, status::kHardwareFailure, 1},
      {"the controller not mapped", {}, GBE1_INIT_CLAIMED, status::kFlashImageIsBad, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(DeviceIdOfCode(50));
    sim::ChipsetSpiSetup setup = sim::Lan1gChipsetFlashSetup({});
    setup.descriptor_valid = false;
    setup.part = JedecPart();
    if (c.change) c.change(setup);
    controller_ = &nic_->UseChipsetFlash(std::move(setup));
    Open(c.flags);
    if (c.flags == kOpen) {
      ASSERT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
    }
    EXPECT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), c.status);
    EXPECT_EQ(controller_->software_cycles.size(), c.cycles);
    EXPECT_EQ(adapter_->FlashInfo.SerialIdentified, 0);
    Close();
  }
  // Not a chipset-integrated controller.
  Fit(DeviceIdOfCode(60));
  Open();
  EXPECT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), status::kFlashImageIsBad);
}

// The cycle polls its status up to its count: done on the last poll is
// done, one poll more is a time-out; a controller that never becomes idle
// times the wait out before any cycle starts.
// The last of the 5000 polls is tried at the figure itself; the give-ups
// with the polls shortened to 50.
TEST_F(Gbe1FlashChipset, CyclePollsEndOnDoneErrorOrTimeOut) {
  const test::ScopedRestore<Gbe1PollCounts> polls(gGbe1Polls);
  struct Case {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> change;
    std::uint32_t status;
    std::uint32_t polls;  // of the cycle and of the idle wait
  };
  const Case cases[] = {
      {"done on the 5000th poll", [](sim::ChipsetSpiSetup& s) { s.busy_polls = 4999; }, HWL_SUCCESS, 5000},
      {"done on the 50th poll", [](sim::ChipsetSpiSetup& s) { s.busy_polls = 49; }, HWL_SUCCESS, 50},
      {"not done in 50 polls", [](sim::ChipsetSpiSetup& s) { s.busy_polls = 50; }, status::kTimeoutError, 50},
      {"never done", [](sim::ChipsetSpiSetup& s) { s.never_finishes = true; }, status::kTimeoutError, 50},
      {"a cycle error", [](sim::ChipsetSpiSetup& s) { s.error_cycles = 1; }, status::kHardwareFailure, 50},
      {"never idle", [](sim::ChipsetSpiSetup& s) { s.always_busy = true; }, status::kTimeoutError, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gGbe1Polls.SwSeqShortCycle = gGbe1Polls.SwSeqIdle = c.polls;
    FitChipset(JedecPart(), 0, c.change);
    Flash()[0x1234] = 0x5A;
    const std::uint8_t menu[GBE1_SWSEQ_MENU_ENTRIES] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x9F, 0x20, 0xD8};
    ASSERT_EQ(_HwlGbe1SwSeqSetOpcodeMenu(adapter_, menu), HWL_SUCCESS);
    ASSERT_EQ(_HwlGbe1SwSeqSetOpcodeTypes(adapter_, 0xFA6F), HWL_SUCCESS);
    std::uint8_t byte = 0;
    EXPECT_EQ(_HwlGbe1SwSeqReadFlash8(adapter_, 0x1234, &byte), c.status);
    if (c.status == HWL_SUCCESS) {
      EXPECT_EQ(byte, 0x5A);
    }
    Close();
  }
}

// The descriptor names the flash's density; with bit 14 clear the read goes
// through the software-sequencing operations it installs (on the menu the
// platform programmed).
TEST_F(Gbe1FlashChipset, DescriptorGivesTheFlashSize) {
  struct Case {
    const char* name;
    std::uint8_t component;
    bool signature;
    std::uint32_t status;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"density 3", 0x03, true, HWL_SUCCESS, 0x400000},
      {"only bits 2:0 count", 0xFB, true, HWL_SUCCESS, 0x400000},
      {"density 0", 0x00, true, HWL_SUCCESS, 0x80000},
      {"no signature", 0x03, false, status::kFlashImageIsBad, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitChipset(JedecPart(), c.component, PlatformMenu);
    if (!c.signature) Flash()[3] = 0x0E;
    const HwlFlashInfo before = adapter_->FlashInfo;
    EXPECT_EQ(_HwlGbe1ReadFlashDescriptor(adapter_), c.status);
    EXPECT_EQ(adapter_->Operations.ReadFlash8, &_HwlGbe1SwSeqReadFlash8);
    EXPECT_EQ(adapter_->Operations.EraseFlashRegion, &_HwlGbe1SwSeqEraseFlashRegion);
    // Without a signature the record stays as the controller's mapping left it.
    EXPECT_EQ(adapter_->FlashInfo.FlashSize, c.size != 0 ? c.size : before.FlashSize);
    EXPECT_EQ(adapter_->FlashInfo.SerialFlashSize, c.size != 0 ? c.size : before.SerialFlashSize);
    EXPECT_EQ(adapter_->FlashInfo.Part.Size, c.size != 0 ? c.size : before.Part.Size);
    // Signature bytes 0-3, then byte 4, byte 5 and the component byte at 0x30.
    std::vector<std::uint32_t> addresses;
    for (const sim::SpiSoftwareCycle& cycle : controller_->software_cycles) addresses.push_back(*cycle.address);
    const std::vector<std::uint32_t> read =
        c.signature ? std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 0x30} : std::vector<std::uint32_t>{0, 1, 2, 3};
    EXPECT_EQ(addresses, read);
    Close();
  }
}

TEST_F(Gbe1FlashChipset, HardwareSequencingKeepsTheOperations) {
  FitChipset(JedecPart(), 0, [](sim::ChipsetSpiSetup& s) { s.descriptor_valid = true; });
  const auto before = adapter_->Operations.ReadFlash8;
  (void)_HwlGbe1ReadFlashDescriptor(adapter_);
  EXPECT_EQ(adapter_->Operations.ReadFlash8, before);
  EXPECT_NE(adapter_->Operations.WriteFlash8, &_HwlGbe1SwSeqWriteFlash8);
  EXPECT_TRUE(controller_->software_cycles.empty());
}

// Identified and sized, the flash is erased, written and read back through
// the generic API; the region erase first clears the part's protection.
TEST_F(Gbe1FlashChipset, ImageWrittenAndReadBackThroughTheGenericApi) {
  for (const bool write_status : {false, true}) {
    SCOPED_TRACE(write_status ? "a part that needs the status write" : "a part found by its JEDEC ID");
    FitChipset(write_status ? WriteStatusPart() : JedecPart());
    if (write_status) controller_->part()->set_status(sim::spi_part::kBlockProtect);
    std::fill(Flash().begin() + 0x10000, Flash().begin() + 0x12000, std::uint8_t{0x00});  // two sectors
    Flash()[0x7FFFF] = 0x00;
    ASSERT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), HWL_SUCCESS);
    ASSERT_EQ(_HwlGbe1ReadFlashDescriptor(adapter_), HWL_SUCCESS);
    ASSERT_EQ(adapter_->FlashInfo.Part.Size, kPartBytes);

    ASSERT_EQ(HwlEraseFlashRegion(adapter_, 0x10000, 0x2000), HWL_SUCCESS);
    EXPECT_EQ(controller_->part()->status() & sim::spi_part::kBlockProtect, 0);
    EXPECT_TRUE(std::all_of(Flash().begin() + 0x10000, Flash().begin() + 0x12000, [](auto b) { return b == 0xFF; }));
    std::vector<std::uint8_t> image(0x1000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
    for (std::uint32_t i = 0; i < image.size(); ++i) ASSERT_EQ(HwlWriteFlash8(adapter_, 0x10000 + i, image[i]), 0u);
    ASSERT_EQ(HwlDisableFlashWrites(adapter_), HWL_SUCCESS);
    // Each byte went as a write-enabled program; disabling sent 04h.
    const auto& cycles = controller_->software_cycles;
    EXPECT_EQ(cycles[cycles.size() - 2],
              (sim::SpiSoftwareCycle{.prefix = 0x06, .opcode = 0x02, .address = 0x10FFF, .bytes = 1}));
    EXPECT_EQ(cycles.back(), (sim::SpiSoftwareCycle{.prefix = 0, .opcode = 0x04, .address = std::nullopt, .bytes = 0}));
    for (std::uint32_t i = 0; i < image.size(); ++i) {
      std::uint8_t byte = 0;
      ASSERT_EQ(HwlReadFlash8(adapter_, 0x10000 + i, &byte), 0u);
      ASSERT_EQ(byte, image[i]) << i;
    }
    EXPECT_TRUE(std::equal(image.begin(), image.end(), Flash().begin() + 0x10000));

    if (!write_status) {
      // Block by block over the whole part.
      ASSERT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
      EXPECT_TRUE(std::all_of(Flash().begin(), Flash().end(), [](auto b) { return b == 0xFF; }));
    }
    Close();
  }
}

TEST_F(Gbe1FlashChipset, EraseFailures) {
  // A part record without a block erase cannot be erased block by block.
  FitChipset(JedecPart());
  ASSERT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), HWL_SUCCESS);
  adapter_->FlashInfo.Part.BlockSize = 0;
  EXPECT_EQ(_HwlGbe1SwSeqEraseFlashImage(adapter_), status::kFlashCouldNotBeErased);
  EXPECT_EQ(controller_->software_cycles.size(), 4u) << "only the identification's reads";
  Close();

  // The region erase stops at the first sector that fails.
  FitChipset(JedecPart());
  ASSERT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), HWL_SUCCESS);
  controller_->FailCycles(1);
  EXPECT_EQ(_HwlGbe1SwSeqEraseFlashRegion(adapter_, 0, 0x3000), status::kHardwareFailure);
  EXPECT_EQ(controller_->software_cycles.back().opcode, 0x01) << "the status write failed, no sector was erased";
  Close();

  // A region reaching past the top of the address space ends there.
  FitChipset(JedecPart());
  ASSERT_EQ(_HwlGbe1SwSeqIdentifyFlash(adapter_), HWL_SUCCESS);
  const std::size_t before = controller_->software_cycles.size();
  EXPECT_EQ(_HwlGbe1SwSeqEraseFlashRegion(adapter_, 0xFFFFF000, 0x2000), HWL_SUCCESS);
  EXPECT_EQ(controller_->software_cycles.size(), before + 2) << "the status write and one sector";
}

// Opened without flash or NVM use, the controller is not mapped: there is
// nothing to reach.
TEST_F(Gbe1FlashChipset, UnmappedControllerIsNoFlash) {
  Fit(DeviceIdOfCode(50));
  Open();
  ASSERT_EQ(hw_->flash_address, 0u);
  std::uint8_t byte = 0;
  std::uint16_t id = 0;
  EXPECT_EQ(_HwlGbe1SwSeqReadFlash8(adapter_, 0, &byte), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_HwlGbe1SwSeqWriteFlash8(adapter_, 0, 0), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_HwlGbe1SwSeqReadFlashId(adapter_, &id), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_HwlGbe1SwSeqEraseFlashRegion(adapter_, 0, 0x1000), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_HwlGbe1SwSeqDisableFlashWrites(adapter_), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(_HwlGbe1ReadFlashDescriptor(adapter_), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_EQ(adapter_->Operations.ReadFlash8 == &_HwlGbe1SwSeqReadFlash8, false);
}

TEST_F(Gbe1FlashChipset, InvalidHandle) {
  HwlAdapter* bad = reinterpret_cast<HwlAdapter*>(0x1234);
  std::uint8_t byte = 0;
  std::uint16_t id = 0;
  EXPECT_EQ(_HwlGbe1SwSeqReadFlash8(bad, 0, &byte), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1SwSeqReadFlashId(bad, &id), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1SwSeqWaitIdle(bad), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1ReadFlashDescriptor(bad), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1SwSeqIdentifyFlash(nullptr), status::kAdapterHandleIsInvalid);
}

}  // namespace
}  // namespace gbe1_test
