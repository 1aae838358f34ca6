// The register window of the sample gigabit machine's adapters
// (machines/gigabit.toml), in MapToUser and driver mode: it is BAR 0's,
// mapped whole or not used at all. An adapter whose BAR 0 is missing, or
// whose window the driver maps shorter than asked, refuses its open with
// "Adapter initialization failed" and leaves nothing behind, unless its code
// runs on the configuration window alone: then it opens through that window
// and maps nothing beside what it was given. The flash identification never
// calls back into itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_internal.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kFullOpen = GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH | GBE1_INIT_TXRX;

struct Sample {
  std::uint32_t bus;
  std::uint32_t code;
};
// Every physical adapter of the sample machine (its VF is on bus 16).
constexpr Sample kSamples[] = {{3, 1},   {4, 3},   {5, 6},   {6, 7},   {7, 8},   {8, 11},  {9, 20},
                               {10, 30}, {11, 31}, {12, 40}, {13, 68}, {14, 69}, {15, 65}, {17, 62},
                               {18, 50}, {19, 53}, {20, 55}, {21, 13}, {22, 51}, {23, 52}, {24, 54},
                               {25, 60}, {26, 64}, {27, 67}, {28, 68}};

// The sample adapters whose codes run on the configuration window, with the
// words their NVM holds and whether it takes a written word.
struct NvmSample {
  std::uint32_t bus;
  std::uint32_t code;
  std::uint32_t words;
  bool writable;
};
constexpr NvmSample kWindowNvms[] = {{24, 54, 0x800, true}, {20, 55, 0x800, true}, {26, 64, 0x200, true},
                                     {15, 65, 0x200, true}, {27, 67, 0x200, true}, {13, 68, 0x800, true},
                                     {28, 68, 0x800, true}, {14, 69, 0x100, false}};

// The sample machine's description with `key` added to the adapters on `buses`.
std::string SampleWith(const std::vector<std::uint32_t>& buses, const std::string& key) {
  std::ifstream file(test::TestDataPath("../machines/gigabit.toml"));
  std::ostringstream read;
  read << file.rdbuf();
  std::string text = read.str();
  for (const std::uint32_t bus : buses) {
    const std::string head = "bus = " + std::to_string(bus) + "\ndevice = 0\nfunction = 0\n";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << bus;
    if (at != std::string::npos) text.insert(at + head.size(), key + "\n");
  }
  return text;
}

class Gbe1RegisterWindow : public ::testing::Test {
 protected:
  void Load(const std::string& text) {
    ASSERT_EQ(machine_.LoadDescription(text, test::TestDataPath("../machines/gigabit.toml")), "");
  }
  void TearDown() override { HwlResetTraceState(); }

  // Ranges the driver maps for the library, in either mode.
  std::size_t Mapped() const {
    return machine_.hwl_driver().kernel_ranges.size() + machine_.hwl_driver().process_ranges.size();
  }
  std::uint64_t BarZero(std::uint32_t bus) {
    return machine_.pci().ConfigRead(sim::Pci::Key(bus, 0, 0), 0x10, 4) & ~std::uint64_t{0xF};
  }

  // An open that must fail with "Adapter initialization failed": the failed
  // open keeps its record until released, but no context, window or table.
  void ExpectRefused(std::uint32_t bus, std::uint32_t flags = kFullOpen) {
    SCOPED_TRACE(::testing::Message() << "bus " << bus);
    const std::size_t blocks = machine_.allocations.live.size();
    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(test::InitializeAdapterOnBus(bus, flags, &adapter), HWL_ADAPTER_INITIALIZATION_FAILED);
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(Mapped(), 0u) << "nothing left mapped";
    EXPECT_EQ(adapter->ModuleContext, nullptr);
    EXPECT_EQ(adapter->RegisterWindow, 0u);
    EXPECT_EQ(adapter->Operations.ResetAdapter, nullptr) << "no operation reaches the freed context";
    EXPECT_EQ(adapter->Operations.ResetLink, nullptr);
    EXPECT_EQ(HwlResetAdapter(adapter), HWL_NOT_IMPLEMENTED);
    EXPECT_LE(machine_.allocations.live.size(), blocks + 2) << "the library's record and its extension alone";
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(machine_.allocations.live.size(), blocks);
  }

  // An adapter opened through the configuration window: it starts, resets,
  // loops a frame in MAC loopback, answers for its flash and is released.
  // Opened for less than transmit/receive use it reads its registers.
  void ExpectConfigurationWindowRound(std::uint32_t bus, std::uint64_t physical, std::uint32_t flags = kFullOpen) {
    SCOPED_TRACE(::testing::Message() << "bus " << bus);
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(test::InitializeAdapterOnBus(bus, flags, &adapter), HWL_SUCCESS);
    EXPECT_EQ(adapter->InitFlags & 0x3, GBE1_INIT_CSR_WINDOW);
    EXPECT_EQ(adapter->RegisterWindow, 0u);
    EXPECT_EQ(adapter->RegisterWindowPhysical, physical);
    EXPECT_EQ(Gbe1Hw(adapter)->hw_addr, 0u);
    // Beside the MSI-X table the open maps nothing.
    for (const auto* ranges : {&machine_.hwl_driver().kernel_ranges, &machine_.hwl_driver().process_ranges}) {
      for (const auto& [address, range] : *ranges) {
        EXPECT_EQ(range.physical, adapter->MsixWindowPhysical);
        EXPECT_EQ(range.size, 0x4000u);
      }
    }
    if ((flags & GBE1_INIT_TXRX) == 0) {
      std::uint32_t status = 0;
      EXPECT_EQ(HwlReadMacRegister32(adapter, 0x8, &status), HWL_SUCCESS);
      EXPECT_NE(status, 0xFFFFFFFFu);
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
      EXPECT_EQ(Mapped(), 0u);
      return;
    }
    EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(HwlSetTransmitUnit(adapter, 1), HWL_SUCCESS);
    EXPECT_EQ(HwlSetReceiveUnit(adapter, 1), HWL_SUCCESS);
    HwlLinkSettings settings{};
    settings.Size = sizeof(settings);
    EXPECT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
    settings.LoopbackMode = 1;
    HwlLinkState state{};
    state.Size = sizeof(state);
    const HWL_STATUS linked = HwlResetLink(adapter, &settings, &state);
    EXPECT_TRUE(linked == HWL_SUCCESS || linked == HWL_ADAPTER_HAS_NO_LINK) << std::hex << linked;
    std::vector<std::uint8_t> frame(60, 0xFF);
    for (std::size_t i = 6; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), 60, 100, nullptr), HWL_SUCCESS);
    std::vector<std::uint8_t> back(128);
    auto got = static_cast<std::uint32_t>(back.size());
    EXPECT_EQ(HwlReceiveData(adapter, back.data(), &got, nullptr), HWL_SUCCESS);
    EXPECT_EQ(got, 60u);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), back.begin()));
    // The flash answers whatever it has; identification returns, and a
    // flash inside BAR 0 is not looked for without BAR 0's address.
    std::uint32_t size = 0;
    (void)HwlGetFlashSize(adapter, &size);  // a board without one says so
    if (physical == 0) {
      EXPECT_EQ(adapter->FlashInfo.WindowPhysical, 0u);
    }
    std::uint8_t byte = 0;
    if (size == 0) {
      EXPECT_NE(HwlReadFlash8(adapter, 0, &byte), HWL_SUCCESS);
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_EQ(Mapped(), 0u);
  }

  // Every sample adapter opened with `flags`, in both modes, its memory
  // window missing or mapped short: codes 64 up go on through the
  // configuration window, the others refuse.
  void ExpectEverySampleFallsBack(bool short_window, std::uint32_t flags) {
    SCOPED_TRACE(::testing::Message() << "InitFlags 0x" << std::hex << flags);
    machine_.KeepRecords(false);  // no check reads them, and every round would grow them
    for (const test::AccessMode& mode : test::kAccessModes) {
      SCOPED_TRACE(mode.name);
      driver_.SetMode(mode.map_to_user);
      for (const Sample& sample : kSamples) {
        SCOPED_TRACE(::testing::Message() << "MAC code " << sample.code);
        if (sample.code < 64) {
          ExpectRefused(sample.bus, flags);
        } else {
          ExpectConfigurationWindowRound(sample.bus, short_window ? BarZero(sample.bus) : 0, flags);
        }
      }
      ExpectNothingHeld();
    }
  }

  // What the EEPROM calls answer on the adapter on `bus`: its size, each
  // word, its checksum, and a word written (then put back) and read again.
  struct NvmAnswers {
    std::uint32_t words = 0;
    std::vector<std::uint64_t> reads;  // status << 16 | value
    HWL_STATUS checksum = 0;
    HWL_STATUS write = 0;
    std::uint16_t written = 0;
    std::uint16_t read_back = 0;
  };
  NvmAnswers NvmAnswersOf(std::uint32_t bus, std::uint32_t flags) {
    NvmAnswers answers;
    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(test::InitializeAdapterOnBus(bus, flags, &adapter), HWL_SUCCESS);
    if (adapter == nullptr) return answers;
    EXPECT_EQ(HwlGetEepromSize(adapter, &answers.words), HWL_SUCCESS);
    for (std::uint32_t index = 0; index < answers.words; ++index) {
      std::uint16_t value = 0;
      const HWL_STATUS status = HwlReadEeprom16(adapter, index, &value);
      answers.reads.push_back(std::uint64_t{status} << 16 | value);
    }
    answers.checksum = HwlValidateEepromChecksum(adapter);
    std::uint16_t old = 0;
    EXPECT_EQ(HwlReadEeprom16(adapter, 0x30, &old), HWL_SUCCESS);
    answers.written = static_cast<std::uint16_t>(old ^ 0x5A5A);
    answers.write = HwlWriteEeprom16(adapter, 0x30, answers.written);
    EXPECT_EQ(HwlReadEeprom16(adapter, 0x30, &answers.read_back), HWL_SUCCESS);
    if (answers.read_back != old) EXPECT_EQ(HwlWriteEeprom16(adapter, 0x30, old), HWL_SUCCESS);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    return answers;
  }

  // The EEPROM answers on the configuration window as `reference`, BAR 0's.
  void ExpectEepromAsThroughBarZero(const NvmAnswers& reference, std::uint32_t bus, std::uint32_t flags) {
    SCOPED_TRACE(::testing::Message() << "bus " << bus << ", InitFlags 0x" << std::hex << flags);
    const NvmAnswers answers = NvmAnswersOf(bus, flags);
    EXPECT_EQ(answers.words, reference.words);
    const auto [ours, theirs] = std::mismatch(answers.reads.begin(), answers.reads.end(), reference.reads.begin(),
                                              reference.reads.end());
    if (ours != answers.reads.end() || theirs != reference.reads.end()) {
      ADD_FAILURE() << "word 0x" << std::hex << (ours - answers.reads.begin()) << " answers 0x"
                    << (ours != answers.reads.end() ? *ours : 0) << " (status << 16 | value) for 0x"
                    << (theirs != reference.reads.end() ? *theirs : 0);
    }
    EXPECT_EQ(answers.checksum, reference.checksum);
    EXPECT_EQ(answers.write, reference.write);
    EXPECT_EQ(answers.read_back == answers.written, reference.read_back == reference.written) << "the word written";
  }

  // Between opens: no mapping, DMA block, driver context or heap block.
  void ExpectNothingHeld() {
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
    EXPECT_TRUE(machine_.memory.mappings.empty());
    EXPECT_EQ(machine_.dma.live(), 0u);
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks";
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// Without BAR 0 the first memory resource is the flash's (the ombrey on bus
// 10) or the MSI-X table's (the trevant on bus 26), never a register window:
// the ombrey refuses as the lomrey on bus 6 does; the trevant, and the
// fennick on bus 13 whose flash sits in BAR 0 after the registers, run on
// the configuration window.
TEST_F(Gbe1RegisterWindow, AnotherBarIsNeverTakenForTheRegisterWindow) {
  Load(SampleWith({6, 10, 13, 26}, "memory = false"));
  machine_.KeepRecords(false);  // no check reads them
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    ExpectRefused(6);
    ExpectRefused(10);
    ExpectConfigurationWindowRound(13, 0);
    ExpectConfigurationWindowRound(26, 0);
    ExpectNothingHeld();
  }
}

// Forced through the configuration window, the open knows no BAR 0: the
// fennicks' flash, which sits in BAR 0 after the registers, is not looked
// for at the registers' offset alone (physical 0x20000), and their flash
// registers still name the part.
TEST_F(Gbe1RegisterWindow, AForcedWindowLooksForNoFlashAtTheRegistersOffset) {
  Load(SampleWith({}, ""));
  for (const std::uint32_t bus : {13u, 28u}) {
    SCOPED_TRACE(::testing::Message() << "bus " << bus);
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(test::InitializeAdapterOnBus(bus, GBE1_INIT_CSR_WINDOW | kFullOpen, &adapter), HWL_SUCCESS);
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter, &size), HWL_SUCCESS);
    EXPECT_EQ(size, bus == 13 ? 0x100000u : 0x200000u);
    EXPECT_EQ(adapter->FlashInfo.WindowPhysical, 0u);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    ExpectNothingHeld();
  }
}

// A flash that answers an ID no part has: identification finds no size to
// map, and its first-read workaround's size check must not start it again.
// Each query identifies once and answers; a read has nothing to read.
TEST_F(Gbe1RegisterWindow, FlashIdentificationNeverCallsItself) {
  Load(SampleWith({26}, "flash = {kind = \"spi\", part = 0x6666, size = 0x10000}"));
  HwlSetDebugMask(0x80000 | 0x10000);
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    HwlAdapter* adapter = nullptr;
    ASSERT_EQ(test::InitializeAdapterOnBus(26, kFullOpen, &adapter), HWL_SUCCESS);
    machine_.process.debugger_output.clear();
    std::uint32_t size = 1;
    (void)HwlGetFlashSize(adapter, &size);  // the part's name decides the status
    EXPECT_EQ(size, 0u);
    const auto identifications = std::count_if(
        machine_.process.debugger_output.begin(), machine_.process.debugger_output.end(),
        [](const std::string& line) { return line.find("Entering HwlGbe1MapAndIdFlash") != std::string::npos; });
    EXPECT_EQ(identifications, 1);
    EXPECT_TRUE(std::any_of(
        machine_.process.debugger_output.begin(), machine_.process.debugger_output.end(),
        [](const std::string& line) { return line.find("Workaround for first FLASH read") != std::string::npos; }))
        << "the workaround's read was made";
    std::uint8_t byte = 0;
    EXPECT_EQ(HwlReadFlash8(adapter, 0, &byte), HWL_INVALID_PARAMETER);
    EXPECT_EQ(adapter->FlashInfo.WindowVirtual, 0u);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    ExpectNothingHeld();
  }
  HwlSetDebugMask(0);
}

// A driver that maps at most 64 KB: every adapter's 128 KB window is refused
// whole. The codes that need their memory window refuse the open and leave
// nothing; those from 64, which run on the configuration window alone, open
// through it and never touch the window they were refused.
TEST_F(Gbe1RegisterWindow, AWindowMappedShorterThanAskedIsNeverUsed) {
  Load(SampleWith({}, ""));
  machine_.hwl_driver().map_limit = 0x10000;
  ExpectEverySampleFallsBack(true, kFullOpen);
  machine_.hwl_driver().map_limit.reset();
}

// InitFlags 0x2 asks for the I/O port pair beside BAR 0's window, which the
// shared code takes for its register base. Without that window (no BAR 0,
// or a driver that maps 64 KB at most) the open goes on as without 0x2:
// codes 64 up through the configuration window alone, the others refuse and
// leave nothing. No register is read through the window that is not there.
TEST_F(Gbe1RegisterWindow, APortPairOpenWithoutBarZeroTakesTheConfigurationWindow) {
  std::vector<std::uint32_t> buses;
  for (const Sample& sample : kSamples) buses.push_back(sample.bus);
  Load(SampleWith(buses, "memory = false"));
  for (const std::uint32_t flags : {GBE1_INIT_PORT_IO, kFullOpen | GBE1_INIT_PORT_IO}) {
    ExpectEverySampleFallsBack(false, flags);
  }
}

TEST_F(Gbe1RegisterWindow, APortPairOpenWithAShortWindowTakesTheConfigurationWindow) {
  Load(SampleWith({}, ""));
  machine_.hwl_driver().map_limit = 0x10000;
  for (const std::uint32_t flags : {GBE1_INIT_PORT_IO, kFullOpen | GBE1_INIT_PORT_IO}) {
    ExpectEverySampleFallsBack(true, flags);
  }
  machine_.hwl_driver().map_limit.reset();
}

// The sample description with a twin of the adapter on each of `buses` at
// bus + kTwinBuses, without memory BAR 0.
constexpr std::uint32_t kTwinBuses = 40;
std::string SampleWithTwinsWithoutBarZero(const std::vector<std::uint32_t>& buses) {
  std::string text = SampleWith({}, "");
  for (const std::uint32_t bus : buses) {
    const std::string head = "[[adapter]]\nbus = " + std::to_string(bus) + "\ndevice = 0\nfunction = 0\n";
    const std::size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << bus;
    if (at == std::string::npos) continue;
    const std::size_t end = text.find("\n[", at + head.size());
    const std::string body = text.substr(at + head.size(), end == std::string::npos ? end : end - at - head.size());
    text += "\n[[adapter]]\nbus = " + std::to_string(bus + kTwinBuses) + "\ndevice = 0\nfunction = 0\nmemory = false\n" +
            body.substr(0, body.find("\n\n")) + "\n";
  }
  return text;
}

// The EEPROM calls reach the part through the configuration window as
// through BAR 0 (the reference, each adapter opened with NVM set-up): forced
// with InitFlags 0x1, also on a twin without BAR 0 (where the chipset
// family's flash controller is the first memory BAR), and for codes 64 up
// on that twin without the flag too, with and without transmit/receive use,
// in both modes. A word written lands and reads back.
TEST_F(Gbe1RegisterWindow, TheEepromAnswersOnTheConfigurationWindowAsThroughBarZero) {
  std::vector<std::uint32_t> buses;
  for (const NvmSample& sample : kWindowNvms) buses.push_back(sample.bus);
  Load(SampleWithTwinsWithoutBarZero(buses));
  machine_.KeepRecords(false);  // every word read, many times over
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    for (const NvmSample& sample : kWindowNvms) {
      SCOPED_TRACE(::testing::Message() << "MAC code " << sample.code);
      const NvmAnswers reference = NvmAnswersOf(sample.bus, GBE1_INIT_NVM);
      EXPECT_EQ(reference.words, sample.words);
      EXPECT_EQ(std::count_if(reference.reads.begin(), reference.reads.end(),
                              [](std::uint64_t read) { return (read >> 16) != HWL_SUCCESS; }),
                0);
      EXPECT_EQ(reference.checksum, HWL_SUCCESS);
      if (sample.writable) {
        EXPECT_EQ(reference.write, HWL_SUCCESS);
        EXPECT_EQ(reference.read_back, reference.written);
      }
      for (const std::uint32_t flags : {GBE1_INIT_NVM, GBE1_INIT_TXRX | GBE1_INIT_NVM}) {
        ExpectEepromAsThroughBarZero(reference, sample.bus, flags | GBE1_INIT_CSR_WINDOW);
        ExpectEepromAsThroughBarZero(reference, sample.bus + kTwinBuses, flags | GBE1_INIT_CSR_WINDOW);
        if (sample.code >= 64) ExpectEepromAsThroughBarZero(reference, sample.bus + kTwinBuses, flags);
      }
    }
    ExpectNothingHeld();
  }
}

// Re-choosing the register access on an adapter without BAR 0's window:
// the memory window's road (type 2) keeps the configuration window, as the
// open does, and the port pair's (type 1) takes the I/O BAR; the registers
// and the EEPROM answer on each.
TEST_F(Gbe1RegisterWindow, ReChoosingTheRegisterAccessWithoutBarZeroKeepsAWayToTheRegisters) {
  Load(SampleWith({13, 26}, "memory = false"));
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    for (const std::uint32_t bus : {13u, 26u}) {
      SCOPED_TRACE(::testing::Message() << "bus " << bus);
      HwlAdapter* adapter = nullptr;
      ASSERT_EQ(test::InitializeAdapterOnBus(bus, GBE1_INIT_NVM, &adapter), HWL_SUCCESS);
      std::uint16_t first = 0;
      EXPECT_EQ(HwlReadEeprom16(adapter, 0, &first), HWL_SUCCESS);
      for (const std::uint32_t type : {2u, 1u, 2u}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        EXPECT_EQ(HwlSetRegisterAccessMethod(adapter, type, 0), HWL_SUCCESS);
        std::uint32_t status = 0xFFFFFFFF;
        EXPECT_EQ(HwlReadMacRegister32(adapter, 0x8, &status), HWL_SUCCESS);
        EXPECT_NE(status, 0xFFFFFFFFu);
        std::uint16_t word = 0;
        EXPECT_EQ(HwlReadEeprom16(adapter, 0, &word), HWL_SUCCESS);
        EXPECT_EQ(word, first);
      }
      EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    }
    ExpectNothingHeld();
  }
}

}  // namespace
