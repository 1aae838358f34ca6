// The 10-gigabit module's flash: the mapping and identification at open and
// at each query (sizes, ID, FLOP, the size the NVM configuration allows,
// orvik's flash behind FLSW), the flash writes switch and orvik's
// whole-flash erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_flash.h"
#include "adapters/module3/lan10g_i_polls.h"
#include "eeprom_images.h"
#include "hwl_flash_i.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gFlash = Lan10gControllerTest;

constexpr std::uint32_t kEepromControl = 0x10010;
constexpr std::uint32_t kFlashAccess = 0x1001C;
constexpr std::uint32_t kFlop = 0x1013C;
constexpr std::uint32_t kFlashSizeEarly = 0x110F4;
constexpr std::uint32_t kFlash = LAN10G_INIT_FLASH;
constexpr std::uint32_t kNvmAndFlash = LAN10G_INIT_NVM | LAN10G_INIT_FLASH;
constexpr std::uint64_t kSecond = 1000000000;  // the clock counts nanoseconds

constexpr std::uint16_t kPartId = 0xEF40;  // a family row: the size from the capacity byte

// Bytes that differ from their neighbours, so a read shows where it landed.
std::vector<std::uint8_t> BytePattern(std::uint32_t bytes) {
  std::vector<std::uint8_t> image(bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return image;
}

// The shadow RAM with the firmware module's pointer `word` at 32 KB, and a
// flash of `size` bytes, erased but for patterned bytes there.
constexpr std::uint32_t kModuleAt = 0x8000;
void FirmwareAt32k(sim::Lan10g& nic, std::uint32_t word) {
  Image words = Patterned(0x800);
  words[word] = static_cast<std::uint16_t>(0x8000 | kModuleAt >> 12);
  nic.UseFlash(Checksummed(words));
  nic.registers.log.logging = false;
}
std::vector<std::uint8_t> FlashWithModule(std::uint32_t size) {
  std::vector<std::uint8_t> image(size, 0xFF);
  const std::vector<std::uint8_t> bytes = BytePattern(0x100);
  std::copy(bytes.begin(), bytes.end(), image.begin() + kModuleAt);
  return image;
}

// An SPI part of `size` bytes on FLA's lines, its first bytes patterned;
// the register log off (the lines make it long).
void SpiFlash(sim::Lan10g& nic, std::uint32_t size) {
  nic.UseSpiFlash(sim::CommonSpiPartRow(kPartId, size), BytePattern(0x100));
  nic.registers.log.logging = false;
}

// The writes to EEPROM control and FLA, as "EEC value" and "FLA value", in order.
std::vector<std::string> WriteLines(const sim::RegisterLog& log) {
  std::vector<std::string> writes;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write || (access.offset != kEepromControl && access.offset != kFlashAccess)) continue;
    char line[32];
    std::snprintf(line, sizeof line, "%s %08X", access.offset == kEepromControl ? "EEC" : "FLA",
                  static_cast<std::uint32_t>(access.value));
    writes.push_back(line);
  }
  return writes;
}

// EEPROM control bits 5-4: 10 enabled, 01 disabled; its other bits kept.
TEST_F(Lan10gFlash, WritesAreSwitchedByEepromControlBitsFourAndFive) {
  for (const std::uint16_t device_id : {0x5100, 0x5600}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    const std::uint32_t others = Register(kEepromControl) & ~0x30u;
    EXPECT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(kEepromControl), others | 0x20);
    EXPECT_EQ(HwlDisableFlashWrites(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Register(kEepromControl), others | 0x10);
    Close();
  }
}

// The erase clears the write bits, starts with FLA bit 31 and waits for bit
// 30 to clear, 1 ms apart; EEPROM control is put back on either road.
TEST_F(Lan10gFlash, OrvikEraseWaitsForBusyAndRestoresEepromControl) {
  Fit(0x5600);
  Open();
  nic_->flash_switches.erase_ms = 2;  // bit 30 set this long
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  const std::uint32_t saved = Register(kEepromControl);
  nic_->registers.log.clear();
  std::uint64_t start = machine_.clock.Now();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  const std::vector<std::string> writes = WriteLines(nic_->registers.log);
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[1], "FLA 80000000");
  char line[32];
  std::snprintf(line, sizeof line, "EEC %08X", saved & ~0x30u);
  EXPECT_EQ(writes[0], line);
  std::snprintf(line, sizeof line, "EEC %08X", saved);
  EXPECT_EQ(writes[2], line);
  EXPECT_EQ(Register(kEepromControl), saved);
  const std::uint64_t took = machine_.clock.Now() - start;
  EXPECT_GE(took, 2 * kSecond / 1000) << "polled until the erase ends";
  EXPECT_LT(took, 4 * kSecond / 1000) << "1 ms apart";
  EXPECT_EQ(nic_->fla_erases(), 1u);

  // Busy for ever: every poll at full length, then "Flash write failed".
  nic_->flash_switches.erase_never = true;
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  start = machine_.clock.Now();
  nic_->registers.log.logging = false;
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kFlashWriteFailed);
  EXPECT_GE(machine_.clock.Now() - start, std::uint64_t{gLan10gModulePolls.FlashErase - 1} * kSecond / 1000);
  EXPECT_EQ(Register(kEepromControl), saved);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
    return line.find("Erase did not succeed.") != std::string::npos;
  }));
  HwlSetDebugMask(0);
  Close();

  // The other generations erase through the core's serial erase, which
  // refuses a part it has not identified.
  Fit(0x5400);
  Open();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kFlashIdIsUnknown);
}

// Identified on FLA's lines at open, the part is recorded and mapped past
// the registers (dorran: its own BAR): its bytes read through the window;
// FLOP gets the chip erase and the sector (tessal, orvik) or block erase.
TEST_F(Lan10gFlash, OpenIdentifiesMapsAndRecordsThePart) {
  const struct {
    std::uint16_t device_id;
    std::uint64_t past_registers;  // 0: a BAR of its own
    std::uint32_t flop;
    std::uint32_t flsw_control;
  } kCases[] = {
      {kDorran, 0, 0xC7D8, 0},
      {kVelnik, 0x20000, 0xC7D8, 0},
      {kTessal, 0x20000, 0xC720, 0},
      {kOrvik, 0x40000, 0xC720, 0x15F48},
  };
  HwlSetDebugMask(0x80000);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id);
    Fit(c.device_id, [](sim::Lan10g& nic) { SpiFlash(nic, 0x10000); });
    (void)TakeTrace();
    Open(kFlash);
    EXPECT_TRUE(Traced(TakeTrace(), "Flash ID: EF40 Size: 00010000"));
    EXPECT_EQ(Register(kFlop), c.flop);

    HwlFlashInfo info{};
    EXPECT_EQ(HwlGetFlashInfo(adapter_, &info), HWL_SUCCESS);
    EXPECT_EQ(info.FlashId, kPartId);
    EXPECT_EQ(info.FlashSize, 0x10000u);
    EXPECT_EQ(info.SerialFlashSize, 0x10000u);
    EXPECT_EQ(info.SpiControlRegister, kFlashAccess);
    EXPECT_EQ(info.SpiDataRegister, kFlashAccess);
    EXPECT_EQ(info.SpiClockMask | info.SpiSelectMask << 4 | info.SpiDataOutMask << 8 | info.SpiDataInMask << 12,
              0x8421u);
    EXPECT_EQ(info.SpiDataInShift, 3);
    EXPECT_EQ(info.FlswControlRegister, c.flsw_control);
    EXPECT_EQ(info.FlswCountRegister, c.flsw_control == 0 ? 0 : c.flsw_control + 8);

    HWL_DEVICE_ADDRESS mapping = 0;
    std::uint64_t physical = 0;
    ASSERT_EQ(HwlGetFlashAddress(adapter_, &mapping, &physical), HWL_SUCCESS);
    EXPECT_NE(mapping, 0u);
    if (c.past_registers != 0) {
      EXPECT_EQ(physical, adapter_->RegisterWindowPhysical + c.past_registers);
    }
    std::uint32_t size = 0;
    std::uint16_t id = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, 0x10000u);
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, kPartId);
    std::uint32_t dword = 0;
    EXPECT_EQ(HwlReadFlash32(adapter_, 0x10, &dword), HWL_SUCCESS);
    const std::vector<std::uint8_t> bytes = BytePattern(0x14);
    EXPECT_EQ(dword, bytes[0x10] | bytes[0x11] << 8 | bytes[0x12] << 16 | std::uint32_t{bytes[0x13]} << 24);
    EXPECT_EQ(Register(kFlashAccess) & 0x10, 0u) << "the lines given back";
    Close();
  }
}

// FLOP is written only when it does not already hold the part's opcodes.
TEST_F(Lan10gFlash, FlopIsWrittenOnlyWhenItDiffers) {
  const struct {
    std::uint32_t before;
    std::size_t writes;
  } kCases[] = {{0x0000, 1}, {0xC720, 0}};
  HwlSetDebugMask(0x80000);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.before);
    Fit(kTessal, [](sim::Lan10g& nic) { SpiFlash(nic, 0x10000); });
    nic_->registers.Set(kFlop, c.before);
    nic_->registers.log.logging = true;
    (void)TakeTrace();
    Open(kFlash);
    const std::size_t writes = static_cast<std::size_t>(std::count_if(
        nic_->registers.log.begin(), nic_->registers.log.end(),
        [](const sim::RegisterAccess& access) { return access.write && access.offset == kFlop; }));
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(Traced(TakeTrace(), "Wrote C720 to FLOP register"), c.writes != 0);
    EXPECT_EQ(Register(kFlop), 0xC720u);
    Close();
  }
}

// A part larger than the NVM configuration allows is used up to the limit:
// velnik's code 4 with bit 13 clear gives 1 MB less 128 KB; the identified
// size stays on record.
TEST_F(Lan10gFlash, VelnikUsesWhatTheFlashSizeRegisterAllows) {
  Fit(kVelnik, [](sim::Lan10g& nic) { SpiFlash(nic, 0x800000); });
  nic_->registers.Set(kFlashSizeEarly, 4 << 8);
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  Open(kFlash);
  EXPECT_TRUE(Traced(TakeTrace(),
                     "Physical flash size is larger than EEPROM setting - setting flash size to 917504"));
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0xE0000u);
  EXPECT_EQ(adapter_->FlashInfo.SerialFlashSize, 0x800000u);
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 0xDFFFF, &byte), HWL_SUCCESS) << "the last byte mapped";
  EXPECT_NE(HwlReadFlash8(adapter_, 0xE0000, &byte), HWL_SUCCESS);
}

// Dorran's limit is the code in bits 8-10 of the word 7 into the section
// word 6 points at, when the NVM's checksum holds; else 64 KB.
TEST_F(Lan10gFlash, DorranTakesItsLimitFromTheNvm) {
  constexpr std::uint16_t kSection = 0x30;
  const struct {
    const char* name;
    std::uint16_t pointer;
    bool checksummed;
    std::uint32_t size;
  } kCases[] = {
      {"code 2", kSection, true, 0x40000},
      {"checksum wrong", kSection, false, 0x10000},
      {"no section", 0xFFFF, true, 0x10000},
      {"pointer 0 is no section either", 0, true, 0x10000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Image words = Patterned(64);
    words[0x06] = c.pointer;
    words[kSection] = 8;  // the section's length
    words[kSection + 7] = 0x0200;
    words[0 + 7] = 0x0300;  // what a pointer of 0 would reach
    SetChecksum(words);
    if (!c.checksummed) ++words[0x3F];
    Fit(kDorran, [&](sim::Lan10g& nic) {
      nic.UseSpi(words, 8, 16);
      SpiFlash(nic, 0x100000);
    });
    Open(kNvmAndFlash);
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(adapter_->FlashInfo.SerialFlashSize, 0x100000u);
    Close();
  }
}

// Orvik's flash of NVM type 0 is the part-table row 0xFAFA, sized by FLA
// bits 17-19 (12-14 when those read 0); it keeps no window: reads go by
// FLSW and the module operations are there.
TEST_F(Lan10gFlash, OrvikFlswFlashIsReachedThroughFlsw) {
  const struct {
    std::array<std::uint8_t, 2> codes;  // FLA bits 12-14 and 17-19
    std::uint32_t size;
  } kCases[] = {{{0, 2}, 0x40000}, {{2, 0}, 0x40000}, {{1, 2}, 0x40000}, {{0, 0}, 0x10000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << int{c.codes[0]} << "/" << int{c.codes[1]});
    Fit(kOrvik, [&](sim::Lan10g& nic) {
      FirmwareAt32k(nic, 0x3A);
      nic.UseFlswFlash(0x40000, FlashWithModule(0x40000));
    });
    nic_->flash_switches.size_codes = c.codes;
    Open(kFlash);
    std::uint16_t id = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, 0xFAFA);
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(adapter_->FlashInfo.WindowVirtual, 0u);
    HWL_DEVICE_ADDRESS mapping = 0;
    EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, nullptr), status::kFlashDoesNotExist);

    std::uint8_t byte = 0;
    EXPECT_EQ(HwlReadFlash8(adapter_, kModuleAt + 5, &byte), HWL_SUCCESS);
    EXPECT_EQ(byte, BytePattern(6)[5]);
    EXPECT_TRUE(HwlIsFlashModuleSupported(adapter_, 9));
    std::uint32_t module = 0;
    EXPECT_EQ(HwlGetFlashModuleSize(adapter_, 9, &module), HWL_SUCCESS);
    std::vector<std::uint8_t> read(8);
    EXPECT_EQ(HwlReadFlashModule(adapter_, 9, 2, read.data(), 8), HWL_SUCCESS);
    const std::vector<std::uint8_t> bytes = BytePattern(10);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 2));
    EXPECT_EQ(adapter_->Operations.ReadFlash8, _HwlFlswReadFlash8);
    EXPECT_EQ(adapter_->Operations.EnableFlashWrites, _HwlFlswEnableFlashWrites);
    Close();
  }
}

// Orvik keeps no flash ownership of its own: its FLSW erases and writes run
// without taking any, rather than fail on the ownership it does not keep.
TEST_F(Lan10gFlash, OrvikFlswFlashErasesAndWritesWithoutOwnership) {
  Fit(kOrvik, [&](sim::Lan10g& nic) {
    FirmwareAt32k(nic, 0x3A);
    nic.UseFlswFlash(0x40000, FlashWithModule(0x40000));
  });
  nic_->flash_switches.size_codes = {0, 2};
  Open(kFlash);
  const std::vector<std::uint8_t> bytes = BytePattern(0x106);
  EXPECT_EQ(HwlWriteFlashRegion(adapter_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), kModuleAt, nullptr),
            HWL_SUCCESS);
  const std::vector<std::uint8_t>& flash = nic_->flsw()->memory();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + kModuleAt));
  // A single byte only clears bits: the byte's own upper half stays.
  const std::uint8_t upper = flash[kModuleAt + 0x1000] & 0xF0;
  EXPECT_EQ(HwlWriteFlash8(adapter_, kModuleAt + 0x1000, upper), HWL_SUCCESS);
  EXPECT_EQ(flash[kModuleAt + 0x1000], upper);
  EXPECT_EQ(adapter_->FlashInfo.WriteOwnership, 0);
  Close();
}

// A module read on an adapter whose flash needs no ownership taken reads
// the window all the same (tessal; orvik's FLSW flash above).
TEST_F(Lan10gFlash, TessalReadsAModuleThroughTheWindow) {
  Fit(kTessal, [](sim::Lan10g& nic) {
    FirmwareAt32k(nic, 0x0F);
    nic.UseSpiFlash(sim::CommonSpiPartRow(kPartId, 0x10000), FlashWithModule(0x10000));
    nic.registers.log.logging = false;
  });
  Open(kNvmAndFlash);
  std::vector<std::uint8_t> read(7);
  ASSERT_EQ(HwlReadFlashModule(adapter_, 9, 3, read.data(), 7), HWL_SUCCESS);
  const std::vector<std::uint8_t> bytes = BytePattern(10);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 3));
}

// A grant that never comes: every poll, 100 us apart, then the lines are
// given back; no part answered, so nothing is mapped.
TEST_F(Lan10gFlash, AGrantThatNeverComesLeavesThePartUnknown) {
  const test::ScopedRestore<Lan10gModulePollCounts> polls(gLan10gModulePolls);
  gLan10gModulePolls.FlashGrant = 50;
  Fit(kTessal, [](sim::Lan10g& nic) {
    SpiFlash(nic, 0x10000);
    nic.flash_switches.grant_after_reads.reset();
  });
  nic_->registers.Set(kFlop, 0xC720);  // as an earlier driver left it
  const std::uint64_t start = machine_.clock.Now();
  Open(kFlash);
  EXPECT_GE(machine_.clock.Now() - start, 50 * 100 * kSecond / 1000000);
  EXPECT_EQ(Register(kFlashAccess) & 0x10, 0u);
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);  // an ID no row holds: the generic part
  EXPECT_EQ(id, 0xFDFD);
  EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0u);
  EXPECT_EQ(adapter_->FlashInfo.WindowVirtual, 0u);
  EXPECT_EQ(Register(kFlop), 0xC720u) << "no opcodes of an unknown part";
}

// Each road to "Flash does not exist": no flag (sizes 0, ID 0xFFFF), no
// flash located, a part no row holds (nothing mapped), orvik's FLSW flash
// (no window).
TEST_F(Lan10gFlash, FlashAddressAnswersFlashDoesNotExist) {
  const struct {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t flags;
    std::function<void(sim::Lan10g&)> prepare;
    std::uint16_t id;
    HWL_STATUS id_status;
  } kCases[] = {
      {"flag clear", kVelnik, 0, [](sim::Lan10g& nic) { SpiFlash(nic, 0x10000); }, 0xFFFF,
       status::kFlashDoesNotExist},
      {"no flash", kTessal, kFlash, {}, 0, status::kFlashDoesNotExist},
      {"unknown part", kVelnik, kFlash,
       [](sim::Lan10g& nic) {
         nic.UseSpiFlash(sim::CommonSpiPartRow(0x4242, 0x10000));
         nic.registers.log.logging = false;
       },
       0xFDFD, HWL_SUCCESS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, c.prepare);
    Open(c.flags);
    HWL_DEVICE_ADDRESS mapping = 0;
    std::uint64_t physical = 0;
    EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, &physical), status::kFlashDoesNotExist);
    std::uint32_t size = 0xABCD;
    std::uint16_t id = 0;
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), c.id_status);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), c.id_status);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(adapter_->FlashInfo.SerialFlashSize, 0u);
    Close();
  }
}

}  // namespace
}  // namespace lan10g_test
