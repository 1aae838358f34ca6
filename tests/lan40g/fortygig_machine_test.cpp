// The sample 40-gigabit machine (machines/fortygig.toml) end to end, as a
// new user's program goes, through the library's generic API alone: each
// physical function the system lists opens with the NVM flag (the tools'
// admin queue), reads its station address, a register, PHY register 2 and
// an alternate-RAM dword, resets, and closes, and nothing is left behind.
// The function with a flash opens for its NVM and flash: its shadow RAM is
// read whole, written by word and by image with its checksum kept valid,
// and its flash read and updated by module and read whole; the function
// with a blank NVM reads its flash over the serial lines. Opened with the
// library owning the LAN function (bit 31), a function sizes its queues
// and sends frames to its echoing peer and, in MAC loopback, to itself on
// queues 0 and 5, with the counters counting them, through stops, starts
// and a reset. Its link resets and reports its changes, IEEE 1588 stamps
// a looped-back frame, and a virtual function brings up its admin queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hwl.h"
#include "hwl_features.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "adapters/module5/lan40g_vf.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan40g/lan40g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/lan40g_names.h"
#include "support/quilmet_run.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kSampleBus = 2;
constexpr std::uint32_t kAltRamAddress = 0x10;
constexpr std::uint32_t kChecksumWord = 0x3F;

class Lan40gMachine : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  void SetUp() override {
    machine_.KeepRecords(false);
    ASSERT_EQ(test::LoadSampleMachine(machine_, "fortygig.toml"), "");
  }

  // The machine's controller with a flash and a valid NVM, or with a blank
  // NVM; null when the machine has none.
  sim::Lan40g* Controller(bool blank) {
    for (const auto& model : machine_.adapters()) {
      auto* nic = dynamic_cast<sim::Lan40g*>(model.get());
      if (nic != nullptr && nic->flash() != nullptr && nic->nvm_valid != blank) return nic;
    }
    return nullptr;
  }
  void ExpectNothingLeft() {
    EXPECT_TRUE(machine_.allocations.live.empty()) << machine_.allocations.live.size() << " heap blocks left";
    EXPECT_TRUE(machine_.memory.mappings.empty()) << machine_.memory.mappings.size() << " mappings left";
    EXPECT_EQ(machine_.hwl_driver().live(), 0u);
    EXPECT_EQ(machine_.dma.live(), 0u) << "rings, buffers or the cache's pages left";
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
};

// The module's byte offset in the flash, from its pointer word in the
// shadow RAM (bit 15: in 4 KB units).
std::uint32_t ModuleOffset(const sim::Lan40g& nic, std::uint32_t pointer_word) {
  const std::uint16_t word = nic.shadow_ram.at(pointer_word);
  return (word & 0x8000) != 0 ? (word & 0x7FFFu) << 12 : word;
}

// Every word read at once; one written back; the checksum updated and
// valid; an image with two words changed written against the current one.
TEST_F(Lan40gMachine, ShadowRamReadWholeWrittenByWordAndByImage) {
  sim::Lan40g* nic = Controller(false);
  ASSERT_NE(nic, nullptr) << "the machine has a controller with a flash";
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kNvmAndFlash);
  ASSERT_NE(adapter, nullptr);

  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter, &size), HWL_SUCCESS);
  ASSERT_EQ(size, 512u << nic->shadow_size_code);
  std::vector<std::uint16_t> words(size);
  ASSERT_EQ(HwlReadEepromBuffer(adapter, 0, size, words.data()), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(words.begin(), words.end(), nic->shadow_ram.begin())) << "the words are the device's";

  constexpr std::uint32_t kWord = 0x30;
  const auto value = static_cast<std::uint16_t>(~words[kWord]);
  ASSERT_EQ(HwlWriteEeprom16(adapter, kWord, value), HWL_SUCCESS);
  std::uint16_t read = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter, kWord, &read), HWL_SUCCESS);
  EXPECT_EQ(read, value);
  EXPECT_EQ(nic->shadow_ram[kWord], value);

  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter), HWL_SUCCESS);
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);
  EXPECT_EQ(nic->shadow_ram[kChecksumWord], checksum) << "the stored checksum is valid";

  std::vector<std::uint16_t> current(nic->shadow_ram.begin(), nic->shadow_ram.begin() + size);
  std::vector<std::uint16_t> image = current;
  image[0x31] ^= 0x00FF;
  image[0x32] ^= 0xFF00;
  ASSERT_EQ(HwlWriteEepromImage(adapter, image.data(), size, 0, current.data()), HWL_SUCCESS);
  EXPECT_EQ(nic->shadow_ram[0x31], image[0x31]);
  EXPECT_EQ(nic->shadow_ram[0x32], image[0x32]);
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter, &checksum), HWL_SUCCESS);
  EXPECT_EQ(nic->shadow_ram[kChecksumWord], checksum) << "the image write updated the checksum";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

// Module 1 read from the flash, updated whole and read back, and the whole
// flash read through the NVM flash registers.
TEST_F(Lan40gMachine, FlashReadByModuleUpdatedAndReadWhole) {
  sim::Lan40g* nic = Controller(false);
  ASSERT_NE(nic, nullptr) << "the machine has a controller with a flash";
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kNvmAndFlash);
  ASSERT_NE(adapter, nullptr);
  const std::vector<std::uint8_t>& flash = nic->flash()->memory();

  const std::uint32_t offset = ModuleOffset(*nic, 0x03);
  ASSERT_LE(offset + 4096, flash.size());
  std::vector<std::uint8_t> bytes(100);
  ASSERT_EQ(HwlReadFlashModule(adapter, 1, 0, bytes.data(), 100), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + offset)) << "the module's first bytes";

  std::vector<std::uint8_t> module(4096);
  for (std::size_t i = 0; i < module.size(); ++i) module[i] = static_cast<std::uint8_t>(i * 7 + 3);
  ASSERT_EQ(HwlUpdateFlashModule(adapter, 1, module.data(), 4096), HWL_SUCCESS);
  std::vector<std::uint8_t> back(4096);
  ASSERT_EQ(HwlReadFlashModule(adapter, 1, 0, back.data(), 4096), HWL_SUCCESS);
  EXPECT_EQ(back, module);

  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetFlashSize(adapter, &size), HWL_SUCCESS);
  ASSERT_GT(size, 0u);
  ASSERT_LE(size, flash.size());
  std::vector<std::uint8_t> whole(size);
  std::uint32_t length = size;
  ASSERT_EQ(HwlReadFlashImage(adapter, whole.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), flash.begin())) << "the whole flash";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

// A blank NVM: the adapter says so, and reads its flash's bytes over the
// serial lines.
TEST_F(Lan40gMachine, BlankNvmReadsItsFlashOverTheSerialLines) {
  sim::Lan40g* nic = Controller(true);
  ASSERT_NE(nic, nullptr) << "the machine has a controller with a blank NVM";
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kNvmAndFlash);
  ASSERT_NE(adapter, nullptr);
  EXPECT_EQ(HwlGetNvmType(adapter), 1u);
  const std::vector<std::uint8_t>& flash = nic->flash()->memory();
  for (std::uint32_t offset = 0; offset < 3; ++offset) {
    std::uint8_t byte = 0;
    ASSERT_EQ(HwlReadFlash8(adapter, offset, &byte), HWL_SUCCESS);
    EXPECT_EQ(byte, flash.at(offset)) << offset;
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

TEST_P(Lan40gMachine, OpensReadsItsAddressRegistersPhyAndAltRamResetsAndCloses) {
  const std::uint32_t function = GetParam();
  auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, function));
  ASSERT_NE(nic, nullptr);
  nic->firmware().alt_ram[kAltRamAddress] = 0x5EED0000 | function;

  std::array<HWL_DEVICE_LOCATION, 16> locations{};
  auto count = static_cast<std::uint32_t>(locations.size());
  ASSERT_EQ(HwlGetDeviceLocations(locations.data(), &count), HWL_SUCCESS);
  const auto* location = std::find_if(locations.begin(), locations.begin() + count, [&](const HWL_DEVICE_LOCATION& at) {
    return at.packed == (kSampleBus | function << 13);
  });
  ASSERT_NE(location, locations.begin() + count) << "the system lists the function";
  EXPECT_EQ(HwlGetModuleNumberForLocation(&*location), 5);

  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(*location, nullptr, &adapter, HWL_INIT_EEPROM), HWL_SUCCESS);
  EXPECT_EQ(HwlGetMacType(adapter), 0x50001u);

  std::array<std::uint8_t, 6> address{};
  EXPECT_EQ(HwlReadAdapterMacAddress(adapter, address.data()), HWL_SUCCESS);
  EXPECT_EQ(address, nic->firmware().settings.mac);

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter, sim::lan40g::kQueueAllocation, &value), HWL_SUCCESS);
  EXPECT_EQ(value, nic->registers.Value(sim::lan40g::kQueueAllocation));

  std::uint16_t phy = 0;
  EXPECT_EQ(HwlReadPhyRegister16(adapter, 2, &phy), HWL_SUCCESS);
  EXPECT_NE(phy, 0xFFFF) << "the PHY answered";

  EXPECT_EQ(HwlReadAltRam32(adapter, kAltRamAddress, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x5EED0000 | function);

  EXPECT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
  EXPECT_EQ(nic->pf_resets, 1u);
  EXPECT_EQ(HwlReadAltRam32(adapter, kAltRamAddress, &value), HWL_SUCCESS) << "the queue is back after the reset";

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

// ---- the LAN function owned by the library (InitFlags bit 31) ------------------------------

constexpr std::uint32_t kLanFlags = 0x80000000;
constexpr std::uint32_t kConfigureFlag = 0x01000000;  // with bit 31: the hardware configured at open
constexpr std::uint16_t kRxQueuesCapability = 0x0041;
constexpr std::uint16_t kTxQueuesCapability = 0x0042;
constexpr std::uint32_t kHashFilters = 3u << 18;  // the filter control's bits the open sets
constexpr std::uint32_t kMacConfiguration = 0x1E2000;
constexpr std::uint32_t kMacLoopback = 1u << 15;
constexpr std::uint32_t kMacLoopbackOff = 1u << 19;  // set, it keeps bit 15 from looping frames back
constexpr std::uint32_t kFrameBytes = 60;
constexpr std::uint32_t kPolls = 100;  // a transmit's completion polls, a microsecond apart

// The statistics block: 83 counters, among them the port's octets and
// broadcasts each way.
using Counters = std::array<std::uint64_t, 83>;
constexpr std::size_t kRxOctets = 1;
constexpr std::size_t kRxBroadcasts = 4;
constexpr std::size_t kTxOctets = 8;
constexpr std::size_t kTxBroadcasts = 11;

Counters Statistics(HwlAdapter* adapter) {
  Counters counters{};
  EXPECT_EQ(HwlGetStatistics(adapter, counters.data(), sizeof counters), HWL_SUCCESS);
  return counters;
}

bool TracedLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

using StationAddress = std::array<std::uint8_t, 6>;
constexpr StationAddress kEveryone = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// A 60-byte frame to everyone (or to `to`), a pattern after the addresses.
std::vector<std::uint8_t> TestFrame(std::uint8_t seed, const StationAddress& to = kEveryone) {
  std::vector<std::uint8_t> frame(kFrameBytes);
  for (std::uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(i < 6 ? to[i] : seed + i * 7);
  return frame;
}

// A frame sent on the current queue and waited for comes back on the
// current receive queue: the same bytes, a whole frame.
void ExpectFrameBack(HwlAdapter* adapter, std::uint8_t seed) {
  std::vector<std::uint8_t> frame = TestFrame(seed);
  const std::vector<std::uint8_t> sent = frame;
  ASSERT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), kFrameBytes, kPolls, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(2 * kFrameBytes);
  auto length = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter, back.data(), &length, &flags), HWL_SUCCESS);
  EXPECT_EQ(flags, 1u) << "a whole frame, no error";
  ASSERT_EQ(length, kFrameBytes);
  back.resize(length);
  EXPECT_EQ(back, sent);
}

// The same on queue `q` named in the calls, with the receive descriptor's
// write-back: done, end of packet, the frame's length.
void ExpectFrameBackOnQueue(HwlAdapter* adapter, std::uint32_t q, std::uint8_t seed,
                            const StationAddress& to = kEveryone) {
  std::vector<std::uint8_t> frame = TestFrame(seed, to);
  const std::vector<std::uint8_t> sent = frame;
  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter, q, frame.data(), kFrameBytes, kPolls, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(2 * kFrameBytes);
  auto length = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  std::array<std::uint8_t, 32> descriptor{};
  ASSERT_EQ(HwlReceiveDataAndDescriptorOnQueue(adapter, q, back.data(), &length, &flags, descriptor.data()),
            HWL_SUCCESS);
  EXPECT_EQ(flags, 1u) << "a whole frame, no error";
  ASSERT_EQ(length, kFrameBytes);
  back.resize(length);
  EXPECT_EQ(back, sent);
  std::uint64_t writeback = 0;
  std::memcpy(&writeback, descriptor.data() + 8, sizeof writeback);
  EXPECT_EQ(writeback & 0x3, 0x3u) << "done, end of packet";
  EXPECT_EQ((writeback >> 38) & 0x3FFF, kFrameBytes);
}

void SetMacLoopback(HwlAdapter* adapter, bool on) {
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadMacRegister32(adapter, kMacConfiguration, &value), HWL_SUCCESS);
  value = on ? (value | kMacLoopback) & ~kMacLoopbackOff : value & ~kMacLoopback;
  ASSERT_EQ(HwlWriteMacRegister32(adapter, kMacConfiguration, value), HWL_SUCCESS);
}

// The first function, opened owning the LAN function and started; null
// (the failure recorded) when it is not there or does not open.
HwlAdapter* OpenStartedFirstFunction(sim::Machine& machine, sim::Lan40g** nic) {
  *nic = machine.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, 0));
  if (*nic == nullptr) {
    ADD_FAILURE() << "no function at " << kSampleBus << ":00.0";
    return nullptr;
  }
  HwlAdapter* adapter = test::OpenAdapterAt((*nic)->location, kLanFlags);
  if (adapter == nullptr) {
    ADD_FAILURE() << "the function did not open";
    return nullptr;
  }
  EXPECT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
  return adapter;
}

// The open sizes the queues from the function capabilities when they name
// transmit queues, else from the queue allocation's first and last queue
// (none when the last is below the first), and sets up the LAN function:
// the filter enable, the filter control's two hash bits, the time-sync
// clock period; with bit 24 it configures the hardware first.
TEST_F(Lan40gMachine, OpenSizesTheQueuesAndSetsUpTheLanFunction) {
  struct Case {
    const char* name;
    std::uint32_t tx_capability;  // 0: the capabilities name no queues
    std::uint32_t rx_capability;
    std::uint32_t allocation;
    std::uint32_t flags;
    std::uint32_t tx;
    std::uint32_t rx;
  };
  constexpr std::uint32_t kValid = sim::lan40g::kQueueValid;
  const Case kCases[] = {
      {"allocation 16..79", 0, 0, kValid | 79u << 16 | 16u, kLanFlags, 64, 64},
      {"the capabilities win", 24, 16, kValid | 79u << 16 | 16u, kLanFlags | kConfigureFlag, 24, 16},
      {"last below first", 0, 0, kValid | 16u << 16 | 79u, kLanFlags, 0, 0},
  };
  auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, 0));
  ASSERT_NE(nic, nullptr);
  machine_.process.debugger_bound = sim::Process::kDebuggerBound;  // the open's trace lines are read
  HwlSetDebugMask(0xFFFFFFFF);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto& caps = nic->firmware().settings.function_caps;
    std::erase_if(caps, [](const sim::Lan40gCapability& cap) {
      return cap.id == kRxQueuesCapability || cap.id == kTxQueuesCapability;
    });
    if (c.tx_capability != 0) {
      caps.push_back({.id = kTxQueuesCapability, .number = c.tx_capability, .logical = 0, .physical = 16});
      caps.push_back({.id = kRxQueuesCapability, .number = c.rx_capability, .logical = 0, .physical = 16});
    }
    nic->registers.Set(sim::lan40g::kQueueAllocation, c.allocation);
    nic->registers.Set(sim::lan40g::kFilterEnable, 0);
    (void)test::TakeTraceLines(machine_);

    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, c.flags);
    ASSERT_NE(adapter, nullptr);
    const std::vector<std::string> trace = test::TakeTraceLines(machine_);
    const std::string counts = "Queue Counts: Tx = " + std::to_string(c.tx) + ", Rx = " + std::to_string(c.rx);
    EXPECT_TRUE(TracedLine(trace, counts)) << counts;
    EXPECT_EQ(HwlGetTxQueueCount(adapter), c.tx);
    EXPECT_EQ(HwlGetRxQueueCount(adapter), c.rx);
    EXPECT_EQ(TracedLine(trace, "Configure HW and MFP"), (c.flags & kConfigureFlag) != 0);

    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter, sim::lan40g::kFilterEnable, &value), HWL_SUCCESS);
    EXPECT_EQ(value, 0x80000000u);
    EXPECT_EQ(HwlReadMacRegister32(adapter, sim::lan40g::kFilterControl, &value), HWL_SUCCESS);
    EXPECT_EQ(value & kHashFilters, kHashFilters);
    HwlTimeSyncConfiguration time_sync{};
    EXPECT_EQ(HwlGetTimeSyncConfiguration(adapter, &time_sync), HWL_SUCCESS);
    EXPECT_EQ(time_sync.Period.Mantissa, 1600u);
    EXPECT_EQ(time_sync.Period.Exponent, 1);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  }
  HwlResetTraceState();
  ExpectNothingLeft();
}

// Owned and started, the first function sends a frame to its echoing
// peer and gets it back; in MAC loopback a frame comes back on queue 0 and,
// once queue 5 is the current one of each kind, on queue 5; the counters
// count them. It stops, starts and sends again, resets and sends again, and
// its release leaves nothing: no ring, buffer, cache page or record. All of
// it in MapToUser mode and again in driver mode, where every ring, buffer
// and head word is the kernel's and reached through the driver.
TEST_F(Lan40gMachine, FramesGoToThePeerAndLoopBackOnQueuesZeroAndFive) {
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, 0));
    ASSERT_NE(nic, nullptr);
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kLanFlags);
    ASSERT_NE(adapter, nullptr);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    const Counters before = Statistics(adapter);
    {
      SCOPED_TRACE("the echo peer");
      ExpectFrameBack(adapter, 1);
    }
    {
      SCOPED_TRACE("MAC loopback, queue 0");
      SetMacLoopback(adapter, true);
      ExpectFrameBackOnQueue(adapter, 0, 2);
    }
    {
      SCOPED_TRACE("MAC loopback, queue 5");
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 5), HWL_SUCCESS);
      EXPECT_EQ(HwlSetCurrentRxQueue(adapter, 5), HWL_SUCCESS);
      EXPECT_EQ(HwlGetCurrentTxQueue(adapter), 5u);
      EXPECT_EQ(HwlGetCurrentRxQueue(adapter), 5u);
      ExpectFrameBackOnQueue(adapter, 5, 3);
    }
    const Counters after = Statistics(adapter);
    // Three broadcasts of 60 bytes, 64 with their check sequence, each way.
    EXPECT_EQ(after[kTxOctets] - before[kTxOctets], 3u * 64);
    EXPECT_EQ(after[kTxBroadcasts] - before[kTxBroadcasts], 3u);
    EXPECT_EQ(after[kRxOctets] - before[kRxOctets], 3u * 64);
    EXPECT_EQ(after[kRxBroadcasts] - before[kRxBroadcasts], 3u);
    SetMacLoopback(adapter, false);

    {
      SCOPED_TRACE("stopped and started again");
      ASSERT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
      ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
      ExpectFrameBackOnQueue(adapter, 0, 4);
    }
    {
      SCOPED_TRACE("reset");
      ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
      EXPECT_EQ(HwlGetCurrentTxQueue(adapter), 0u);
      ExpectFrameBack(adapter, 5);
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    ExpectNothingLeft();
  }
}

// Receive queues other than 0 of the function with a valid NVM, opened
// owning the LAN function and its NVM: queues 3 and 5, each selected for
// both kinds, take frames to the station address back from the echoing
// peer, and again once selected after a stop and a start and after a reset,
// as their rings are set up again with the host memory cache each start
// builds. Buffers moved onto a queue while the adapter is stopped are set up
// by the next start, and so by a reset's. Both access modes.
TEST_F(Lan40gMachine, ReceiveQueuesPastZeroComeBackWithEveryStart) {
  constexpr std::uint32_t kQueues[] = {3, 5};
  for (const test::AccessMode& mode : test::kAccessModes) {
    SCOPED_TRACE(mode.name);
    driver_.SetMode(mode.map_to_user);
    auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, 2));
    ASSERT_NE(nic, nullptr);
    HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kLanFlags | HWL_INIT_EEPROM);
    ASSERT_NE(adapter, nullptr);
    StationAddress station{};
    ASSERT_EQ(HwlReadAdapterMacAddress(adapter, station.data()), HWL_SUCCESS);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    std::uint8_t seed = 0;
    const auto select_each = [&](const char* when) {
      SCOPED_TRACE(when);
      for (const std::uint32_t q : kQueues) {
        SCOPED_TRACE(testing::Message() << "queue " << q);
        EXPECT_EQ(HwlSetCurrentTxQueue(adapter, q), HWL_SUCCESS);
        EXPECT_EQ(HwlSetCurrentRxQueue(adapter, q), HWL_SUCCESS);
        for (int i = 0; i < 3; ++i) ExpectFrameBackOnQueue(adapter, q, ++seed, station);
      }
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, 0), HWL_SUCCESS);
      EXPECT_EQ(HwlSetCurrentRxQueue(adapter, 0), HWL_SUCCESS);
    };
    select_each("started");
    ASSERT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
    ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);
    select_each("stopped and started");
    ASSERT_EQ(HwlResetAdapter(adapter), HWL_SUCCESS);
    select_each("reset");

    // Queue 0's ring and buffers moved to a stopped queue: its set-up waits
    // for the start, which makes queue 0 a new ring.
    const struct {
      const char* name;
      std::uint32_t q;
      bool reset;
    } kMoves[] = {{"moved, then started", 4, false}, {"moved, then reset", 6, true}};
    for (const auto& move : kMoves) {
      SCOPED_TRACE(move.name);
      ASSERT_EQ(HwlStopAdapter(adapter), HWL_SUCCESS);
      ASSERT_EQ(HwlAllocateReceiveResourcesPerQueue(adapter, move.q, 0), HWL_SUCCESS);
      ASSERT_EQ(move.reset ? HwlResetAdapter(adapter) : HwlStartAdapter(adapter), HWL_SUCCESS);
      EXPECT_EQ(HwlSetCurrentTxQueue(adapter, move.q), HWL_SUCCESS);
      EXPECT_EQ(HwlSetCurrentRxQueue(adapter, move.q), HWL_SUCCESS);
      for (int i = 0; i < 3; ++i) ExpectFrameBackOnQueue(adapter, move.q, ++seed, station);
      ExpectFrameBackOnQueue(adapter, 0, ++seed, station);
    }
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    ExpectNothingLeft();
  }
}

// A link reset into MAC loopback keeps the frames inside the controller;
// one back to mode 0 puts them on the wire to the echoing peer again.
TEST_F(Lan40gMachine, ALinkResetBackToModeZeroLeavesMacLoopback) {
  sim::Lan40g* nic = nullptr;
  HwlAdapter* adapter = OpenStartedFirstFunction(machine_, &nic);
  ASSERT_NE(adapter, nullptr);
  nic->wire.sent.logging = true;
  const struct {
    std::uint32_t mode;
    sim::WireRoute route;
  } kCases[] = {{1, sim::WireRoute::kMacLoopback}, {0, sim::WireRoute::kEcho}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "loopback mode " << c.mode);
    HwlLinkSettings settings{};
    ASSERT_EQ(HwlGetLinkSettings(adapter, &settings), HWL_SUCCESS);
    settings.LoopbackMode = c.mode;
    ASSERT_EQ(HwlResetLink(adapter, &settings, nullptr), HWL_SUCCESS);
    nic->wire.sent.clear();
    ExpectFrameBack(adapter, static_cast<std::uint8_t>(c.mode + 1));
    ASSERT_EQ(nic->wire.sent.size(), 1u);
    EXPECT_EQ(nic->wire.sent.back().route, c.route);
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

// On a started function the receive descriptors change size under the
// running queue: frames keep arriving, in 32-byte descriptors and again in
// 16-byte ones.
TEST_F(Lan40gMachine, FramesArriveAfterTheReceiveDescriptorsChangeSize) {
  sim::Lan40g* nic = nullptr;
  HwlAdapter* adapter = OpenStartedFirstFunction(machine_, &nic);
  ASSERT_NE(adapter, nullptr);
  ExpectFrameBackOnQueue(adapter, 0, 1);
  for (const std::uint32_t type : {1u, 0u}) {
    SCOPED_TRACE(testing::Message() << "descriptor type " << type);
    ASSERT_EQ(HwlSetRxDescriptorType(adapter, type), HWL_SUCCESS);
    EXPECT_EQ(HwlGetRxDescriptorType(adapter), type);
    EXPECT_TRUE(HwlIsQueueEnabled(adapter, 0, 0));
    for (std::uint8_t seed = 2; seed < 5; ++seed) ExpectFrameBackOnQueue(adapter, 0, seed);
  }
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

// The firmware's link commands as the admin queue took them.
constexpr std::uint16_t kPhyConfigOpcode = 0x0601;
constexpr std::uint16_t kRestartLinkOpcode = 0x0605;
constexpr std::uint32_t kTimeSyncFeature = 0x10000;

// A 1588 event frame (EtherType 0x88F7) to everyone.
std::vector<std::uint8_t> PtpTestFrame() {
  std::vector<std::uint8_t> frame = TestFrame(9);
  frame[12] = 0x88;
  frame[13] = 0xF7;
  return frame;
}

// A user's round on the owned function: the link reset to auto-negotiate
// 100 Mb/s and 1 Gb/s with the MAC looped back, its state, a change the
// firmware reports seen once; time sync switched on and a 1588 frame that
// comes back stamped both ways; virtual function 3 created through the
// extension table with its admin queue, and released.
TEST_F(Lan40gMachine, LinkTimeStampsAndAVirtualFunction) {
  auto* nic = machine_.adapter<sim::Lan40g>(sim::Pci::Key(kSampleBus, 0, 0));
  ASSERT_NE(nic, nullptr);
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, kLanFlags);
  ASSERT_NE(adapter, nullptr);
  ASSERT_EQ(HwlStartAdapter(adapter), HWL_SUCCESS);

  sim::AdminQueue& queue = nic->primary_queue();
  queue.logging = true;
  queue.log.clear();
  HwlLinkSettings settings{};
  settings.Size = sizeof settings;
  settings.AutoNegEnabled = 1;
  settings.AutoNegAdvertisedSpeedDuplex = 0x0028;
  settings.LoopbackMode = 1;
  HwlLinkState state{};
  ASSERT_EQ(HwlResetLink(adapter, &settings, &state), HWL_SUCCESS);
  const auto config = std::ranges::find(queue.log, kPhyConfigOpcode, &sim::AdminQueueEntry::opcode);
  ASSERT_NE(config, queue.log.end());
  EXPECT_EQ(config->params[4], 0x02) << "the 100 Mb/s row comes first";
  EXPECT_EQ(config->params[5] & 0x02, 0x02) << "auto-negotiation";
  ASSERT_NE(config + 1, queue.log.end());
  EXPECT_EQ(config[1].opcode, kRestartLinkOpcode);
  EXPECT_EQ(state.LinkEstablished, 1);
  HwlLinkState again{};
  ASSERT_EQ(HwlGetLinkState(adapter, &again), HWL_SUCCESS);
  EXPECT_EQ(again.LinkEstablished, 1);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter));
  sim::Lan40gLinkBytes link = nic->firmware().settings.link;
  link.info ^= 0x40;  // the media comes or goes
  nic->SetLink(link);
  EXPECT_TRUE(HwlHasLinkStateChanged(adapter));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter)) << "seen once";

  ASSERT_EQ(HwlSetEnabledFeatures(adapter, HwlGetEnabledFeatures(adapter) | kTimeSyncFeature), HWL_SUCCESS);
  std::uint64_t before = 0;
  ASSERT_EQ(HwlGetSystemTime(adapter, &before), HWL_SUCCESS);
  std::vector<std::uint8_t> frame = PtpTestFrame();
  ASSERT_EQ(HwlTransmitDataAndWait(adapter, frame.data(), kFrameBytes, kPolls, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(2 * kFrameBytes);
  auto length = static_cast<std::uint32_t>(back.size());
  std::uint32_t flags = 0;
  ASSERT_EQ(HwlReceiveData(adapter, back.data(), &length, &flags), HWL_SUCCESS) << "looped back at the MAC";
  EXPECT_EQ(length, kFrameBytes);
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  EXPECT_EQ(HwlReadTxTimestamp(adapter, &sent), HWL_SUCCESS);
  EXPECT_EQ(HwlReadRxTimestamp(adapter, &received), HWL_SUCCESS);
  EXPECT_GT(sent, before) << "the clock runs";
  EXPECT_GE(received, sent);

  ASSERT_NE(adapter->ExtensionTable, nullptr);
  const auto create = reinterpret_cast<Lan40gVfInitializeAdapterOperation>(
      adapter->ExtensionTable[LAN40G_VF_INITIALIZE_ADAPTER]);
  const auto release =
      reinterpret_cast<Lan40gVfReleaseAdapterOperation>(adapter->ExtensionTable[LAN40G_VF_RELEASE_ADAPTER]);
  constexpr std::uint32_t kVf = 3;
  Lan40gVfAdapter* vf = nullptr;
  ASSERT_EQ(create(adapter, kVf, &vf, 1), HWL_SUCCESS);
  ASSERT_NE(vf, nullptr);
  ASSERT_NE(nic->vf_queue(kVf), nullptr);
  EXPECT_TRUE(nic->vf_queue(kVf)->Running());
  EXPECT_EQ(release(vf), HWL_SUCCESS);
  EXPECT_FALSE(nic->vf_queue(kVf)->Running());

  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(EachFunction, Lan40gMachine, ::testing::Values(0u, 1u));

}  // namespace
}  // namespace lan40g_test
