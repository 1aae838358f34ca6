// The early 10-gigabit module's rings, frames and statistics. Register-level
// cases run on the played register file, where the test stands in for the
// controller (head, done bits, counters); traffic runs on the simulated
// controller with its rings programmed as a start leaves them, without the
// EEPROM's initialisation a start would cost.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "adapters/module2/xge10_i_frames.h"
#include "adapters/module2/xge10_i_statistics.h"
#include "adapters/module2/xge10_i_txrx.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/xge10/xge10.h"
#include "sim/hardware/pci.h"
#include "support/statuses.h"
#include "support/xge10_controller.h"

namespace xge10_test {
namespace {

class Xge10Frames : public test::Xge10ControllerTest {
 protected:
  void TearDown() override {
    Xge10ControllerTest::TearDown();
    EXPECT_EQ(machine_.dma.live(), 0u);
  }

  // The simulated controller in place of the played register file.
  sim::Xge10& FitModel(const sim::Xge10Setup& setup) {
    Close();
    ++bus_;
    const std::uint32_t n = bus_ - kFirstBus;
    function_ = &machine_.pci().Add(bus_, 0, 0, 0x7A1C, 0x1A10);
    models_.push_back(std::make_unique<sim::Xge10>(machine_.clock, 0x1A10, setup));
    models_.back()->Attach(*function_, 1);
    models_.back()->Placed(machine_);
    machine_.pci().ConfigWrite(Key(), 0x10, kWindow + n * 0x100000, 4);
    machine_.pci().ConfigWrite(Key(), 0x14, kWindow + n * 0x100000 + 0x80000, 4);
    machine_.pci().ConfigWrite(Key(), 0x18, kPorts + n * 0x40 + 1, 4);
    machine_.pci().ConfigWrite(Key(), 0x04, 0x0007, 2);
    return *models_.back();
  }

  // Both rings allocated and programmed as a start with InitFlags bit 31 leaves them.
  void OpenWithRings(std::int32_t transmit = 0, std::int32_t receive = 0) {
    Open(0);
    ASSERT_EQ(HwlAllocateTransmitResources(adapter_, transmit, 0), HWL_SUCCESS);
    ASSERT_EQ(HwlAllocateReceiveResources(adapter_, receive, 0), HWL_SUCCESS);
    _HwlXge10SetupRings(adapter_);
    _HwlXge10EnableTxRx(adapter_);
  }

  static Xge10Descriptor Read(HWL_DEVICE_ADDRESS ring, std::uint32_t slot) {
    Xge10Descriptor d{};
    HwlCopyFromMappedMemory(&d, ring + slot * XGE10_DESCRIPTOR_BYTES, sizeof(d));
    return d;
  }
  static void Write(HWL_DEVICE_ADDRESS ring, std::uint32_t slot, const Xge10Descriptor& d) {
    HwlCopyToMappedMemory(ring + slot * XGE10_DESCRIPTOR_BYTES, &d, sizeof(d));
  }
  std::vector<std::uint8_t> Buffer(HWL_DEVICE_ADDRESS buffer, std::uint32_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    HwlCopyFromMappedMemory(out.data(), buffer, bytes);
    return out;
  }

  std::vector<std::unique_ptr<sim::Xge10>> models_;
};

std::vector<std::uint8_t> Frame(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> frame(length);
  std::iota(frame.begin(), frame.end(), seed);
  return frame;
}

// ---- rings ---------------------------------------------------------------------------------

// Counts are raised to a multiple of 8, 0 and all ones ask for 64; a second
// allocation keeps the ring; a count whose ring would pass 4 GB is refused
// rather than wrapped into a small ring, with nothing left behind.
TEST_F(Xge10Frames, AllocationRaisesTheCountAndRefusesWrappingCounts) {
  Fit();
  Open(0);
  const struct {
    std::int32_t asked;
    std::uint32_t count;  // 0: refused
  } kCases[] = {{10, 16},        {0, 64},         {-1, 64},        {8, 8}, {0x10000000, 0},
                {0x10000001, 0}, {0x20000008, 0}, {0x7FFFFFF9, 0}, {-9, 0}};
  for (const auto& c : kCases) {
    const HWL_STATUS status = HwlAllocateTransmitResources(adapter_, c.asked, 0);
    const HWL_STATUS receive = HwlAllocateReceiveResources(adapter_, c.asked, 0);
    EXPECT_EQ(status, c.count != 0 ? HWL_SUCCESS : status::kResourceAllocationFailed) << c.asked;
    EXPECT_EQ(receive, status) << c.asked;
    EXPECT_EQ(context_->tx.count, c.count) << c.asked;
    EXPECT_EQ(context_->tx.buffer_count, c.count) << c.asked;
    EXPECT_EQ(context_->rx.count, c.count) << c.asked;
    EXPECT_EQ(context_->rx.buffer_count, c.count) << c.asked;
    std::uint32_t descriptors = 1;
    ASSERT_EQ(HwlGetTxDescriptorCount(adapter_, &descriptors), HWL_SUCCESS);
    EXPECT_EQ(descriptors, c.count);
    ASSERT_EQ(HwlGetRxDescriptorCount(adapter_, &descriptors), HWL_SUCCESS);
    EXPECT_EQ(descriptors, c.count);
    if (c.count != 0) {
      // A second allocation keeps what is there, whatever it asks.
      const Xge10TxRing kept = context_->tx;
      ASSERT_EQ(HwlAllocateTransmitResources(adapter_, 200, 0), HWL_SUCCESS);
      EXPECT_EQ(context_->tx.ring, kept.ring);
      EXPECT_EQ(context_->tx.buffer, kept.buffer);
      EXPECT_EQ(context_->tx.count, c.count);
    }
    ASSERT_EQ(HwlFreeTransmitResources(adapter_), HWL_SUCCESS);
    ASSERT_EQ(HwlFreeReceiveResources(adapter_), HWL_SUCCESS);
    EXPECT_EQ(context_->tx.count, 0u);
    EXPECT_EQ(context_->tx.ring, 0u);
    EXPECT_EQ(context_->rx.buffer, nullptr);
    EXPECT_EQ(machine_.dma.live(), 0u) << c.asked;
  }
}

// A buffer that cannot be had gives back the ring and every buffer before it.
TEST_F(Xge10Frames, AFailedBufferFreesTheWholeRing) {
  Fit();
  Open(0);
  machine_.dma.fail_nth = 4;  // the ring and two buffers, then a refusal
  EXPECT_EQ(HwlAllocateReceiveResources(adapter_, 8, 0), status::kResourceAllocationFailed);
  EXPECT_EQ(context_->rx.ring, 0u);
  EXPECT_EQ(context_->rx.buffer, nullptr);
  EXPECT_EQ(context_->rx.count, 0u);
  EXPECT_EQ(machine_.dma.live(), 0u);
  ASSERT_EQ(HwlAllocateReceiveResources(adapter_, 8, 0), HWL_SUCCESS);
}

// Start's set-up: the receive ring first, every descriptor on its buffer and
// the tail one short of the ring; the transmit ring empty, head and tail 0;
// then the units as start enables them. The queue records are copies.
TEST_F(Xge10Frames, SetupProgramsBothRingsAndEnablesTheUnits) {
  Fit();
  registers_[XGE10_RCTL] = 0x4;
  registers_[XGE10_CTRL] = 0x1;
  OpenWithRings();
  const Xge10RxRing& rx = context_->rx;
  const Xge10TxRing& tx = context_->tx;
  const std::vector<Access> expected_start = {
      {true, XGE10_RDBAL, static_cast<std::uint32_t>(rx.physical)},
      {true, XGE10_RDBAH, static_cast<std::uint32_t>(rx.physical >> 32)},
      {true, XGE10_RDLEN, 1024},
      {true, XGE10_RDH, 0},
      {true, XGE10_RDT, 63},
      {true, XGE10_TDBAL, static_cast<std::uint32_t>(tx.physical)},
      {true, XGE10_TDBAH, static_cast<std::uint32_t>(tx.physical >> 32)},
      {true, XGE10_TDLEN, 1024},
      {true, XGE10_TDH, 0},
      {true, XGE10_TDT, 0},
  };
  const auto first = std::find(log_.begin(), log_.end(), expected_start[0]);
  ASSERT_NE(first, log_.end());
  EXPECT_EQ(std::vector<Access>(first, first + expected_start.size()), expected_start);
  EXPECT_EQ(registers_[XGE10_TCTL], 5u);
  EXPECT_EQ(registers_[XGE10_RCTL], 0x0403801Cu);
  EXPECT_EQ(registers_[XGE10_CTRL], 0x11u);
  EXPECT_EQ(registers_[0x20], 0xFFFF0000u);
  for (std::uint32_t slot : {0u, 63u}) {
    const Xge10Descriptor d = Read(rx.ring, slot);
    EXPECT_EQ(d.address, rx.buffer_physical[slot]);
    EXPECT_EQ(d.control | d.status, 0u);
  }
  EXPECT_EQ(tx.free_count, 64u);
  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
  EXPECT_EQ(free, 64u);

  Xge10RxRing rx_copy{};
  Xge10TxRing tx_copy{};
  ASSERT_EQ(HwlGetRxQueueInfo(adapter_, &rx_copy), HWL_SUCCESS);
  ASSERT_EQ(HwlGetTxQueueInfo(adapter_, &tx_copy), HWL_SUCCESS);
  EXPECT_EQ(std::memcmp(&rx_copy, &rx, sizeof(rx)), 0);
  EXPECT_EQ(std::memcmp(&tx_copy, &tx, sizeof(tx)), 0);
}

TEST_F(Xge10Frames, UnitsAndInterruptsTouchTheirBitsOnly) {
  Fit();
  Open(0);
  registers_[XGE10_TCTL] = 0x8;
  registers_[XGE10_RCTL] = 0x4;
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_TCTL], 0xAu);
  EXPECT_EQ(registers_[XGE10_RCTL], 0x6u);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 0), HWL_SUCCESS);
  ASSERT_EQ(HwlSetReceiveUnit(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_TCTL], 0x8u);
  EXPECT_EQ(registers_[XGE10_RCTL], 0x4u);
  const struct {
    std::uint8_t enable;
    std::vector<Access> writes;
  } kCases[] = {{1, {{true, XGE10_IMS, 0xFFFFFFFF}}}, {0, {{true, XGE10_IMC, 0xFFFFFFFF}}}, {2, {}}};
  for (const auto& c : kCases) {
    log_.clear();
    ASSERT_EQ(HwlSetInterrupts(adapter_, c.enable), HWL_SUCCESS);
    EXPECT_EQ(log_, c.writes) << int{c.enable};
  }
}

// ---- transmit on the played registers ------------------------------------------------------

// Free descriptors from head and tail; a head past the ring counts at most
// the ring, and below 3 free nothing is written.
TEST_F(Xge10Frames, FreeDescriptorsComeFromHeadAndTail) {
  Fit();
  OpenWithRings();
  const struct {
    std::uint32_t head, tail, free;
  } kCases[] = {{0, 0, 64}, {5, 2, 3}, {2, 5, 61}, {0, 63, 1}, {6, 4, 2}, {500, 0, 64}, {500, 3, 64}};
  auto frame = Frame(60, 1);
  for (const auto& c : kCases) {
    registers_[XGE10_TDH] = c.head;
    registers_[XGE10_TDT] = c.tail;
    std::uint32_t free = 0;
    ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
    EXPECT_EQ(free, c.free) << c.head << " " << c.tail;
    if (c.free >= 3) continue;
    log_.clear();
    const std::uint32_t next = context_->tx.next_to_use;
    EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), status::kResourceIsUnavailable);
    EXPECT_EQ(context_->tx.free_count, c.free);
    EXPECT_EQ(context_->tx.next_to_use, next);
    EXPECT_EQ(Read(context_->tx.ring, next).control, 0u);
    EXPECT_TRUE(std::none_of(log_.begin(), log_.end(), [](const Access& a) { return a.write; }));
  }
  EXPECT_EQ(HwlGetTransmitResourceCount(adapter_, nullptr), 1u);
}

// The descriptor a frame goes out in: the slot's buffer holds the frame,
// the second word carries the command by the options; a caller's descriptor
// of type 0 goes out as it is, and no data is copied for it.
TEST_F(Xge10Frames, TransmitFillsTheNextDescriptorAndMovesTheTail) {
  Fit();
  OpenWithRings();
  auto frame = Frame(100, 7);
  std::uint32_t no_status = 0;
  std::uint32_t status_bit = 1;
  const struct {
    std::uint32_t* options;
    std::uint32_t control;
  } kCases[] = {{nullptr, 0x09100000 | 100}, {&status_bit, 0x09100000 | 100}, {&no_status, 0x08100000 | 100}};
  std::uint32_t slot = 0;
  for (const auto& c : kCases) {
    log_.clear();
    ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 100, c.options), HWL_SUCCESS);
    // Three register accesses a frame: tail and head for the free count, the new tail.
    EXPECT_EQ(log_,
              (std::vector<Access>{{false, XGE10_TDT, slot}, {false, XGE10_TDH, 0}, {true, XGE10_TDT, slot + 1}}));
    const Xge10Descriptor d = Read(context_->tx.ring, slot);
    EXPECT_EQ(d.control, c.control);
    EXPECT_EQ(d.address, context_->tx.buffer_physical[slot]);
    EXPECT_EQ(Buffer(context_->tx.buffer[slot], 100), frame);
    EXPECT_EQ(registers_[XGE10_TDT], slot + 1);
    ++slot;
  }
  const Xge10Descriptor own = {0x1234, 0x08000000 | 40, 0};
  ASSERT_EQ(HwlTransmitDataAndDescriptor(adapter_, frame.data(), 40, nullptr, const_cast<Xge10Descriptor*>(&own)),
            HWL_SUCCESS);
  const Xge10Descriptor d = Read(context_->tx.ring, slot);
  EXPECT_EQ(std::memcmp(&d, &own, sizeof(d)), 0);
  EXPECT_EQ(Buffer(context_->tx.buffer[slot], 4), std::vector<std::uint8_t>(4, 0));
  EXPECT_EQ(HwlTransmitDescriptor(adapter_, nullptr), 1u);
  // The last slot's successor is slot 0.
  registers_[XGE10_TDH] = 63;
  registers_[XGE10_TDT] = 63;
  context_->tx.next_to_use = 63;
  ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 60, nullptr), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_TDT], 0u);
  EXPECT_EQ(context_->tx.next_to_use, 0u);
}

// A frame longer than the slot's buffer (or than the length field) is
// refused and writes nothing, not the buffer's neighbour nor the command bits.
TEST_F(Xge10Frames, AFrameLongerThanTheBufferIsRefused) {
  Fit();
  OpenWithRings();
  const std::uint32_t room = _HwlXge10BufferBytes();
  ASSERT_EQ(room, 0x4000u);
  std::vector<std::uint8_t> frame(0x100001, 0xAB);
  for (const std::uint32_t length : {room + 1, 0x100000u, 0x100001u}) {
    log_.clear();
    EXPECT_EQ(HwlTransmitData(adapter_, frame.data(), length, nullptr), status::kThePacketSizeIsTooLargeForThisAdapter)
        << length;
    EXPECT_EQ(context_->tx.next_to_use, 0u);
    EXPECT_EQ(Read(context_->tx.ring, 0).control, 0u);
    EXPECT_TRUE(std::none_of(log_.begin(), log_.end(), [](const Access& a) { return a.write; }));
  }
  std::uint32_t count = 2;
  EXPECT_EQ(_HwlXge10LoadPackets(adapter_, 0, frame.data(), 2 * (room + 1), room + 1, &count),
            status::kThePacketSizeIsTooLargeForThisAdapter);
  EXPECT_EQ(Read(context_->tx.ring, 0).control, 0u);
  ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), room, nullptr), HWL_SUCCESS);
  EXPECT_EQ(Read(context_->tx.ring, 0).control, 0x09100000u | room);
}

// The wait polls the descriptor just written, a microsecond apart; a
// descriptor never done times out and stays queued.
TEST_F(Xge10Frames, TransmitAndWaitTimesOutOnADescriptorNeverDone) {
  Fit();
  OpenWithRings();
  auto frame = Frame(60, 3);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), 60, 25, nullptr), status::kTransmitPacketTimedOut);
  const std::uint64_t waited = machine_.clock.Now() - before;  // the polls and the accesses around them
  EXPECT_GE(waited, 25 * sim::kMicrosecond);
  EXPECT_LT(waited, 50 * sim::kMicrosecond);
  EXPECT_EQ(registers_[XGE10_TDT], 1u);
  EXPECT_EQ(Read(context_->tx.ring, 0).control, 0x09100000u | 60);
}

// ---- traffic on the simulated controller --------------------------------------------------

sim::Xge10Setup EchoPeer() {
  sim::Xge10Setup setup;
  setup.flash.reset();
  setup.wire.end = sim::WireEnd::kEcho;
  return setup;
}

// A frame goes to the echoing peer and comes back into the first receive
// descriptor: it is cut to the caller's room, the slot is recycled (its
// index the new tail) either way, and an empty ring answers unavailable.
TEST_F(Xge10Frames, AnEchoedFrameIsReceivedCutToTheCallersBuffer) {
  FitModel(EchoPeer());
  OpenWithRings();
  auto frame = Frame(200, 9);
  ASSERT_EQ(HwlTransmitDataAndWait(adapter_, frame.data(), 200, 5, nullptr), HWL_SUCCESS);
  ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 120, nullptr), HWL_SUCCESS);
  std::uint32_t completed = 0;
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &completed), HWL_SUCCESS);
  EXPECT_EQ(completed, 2u);
  EXPECT_EQ(context_->rx.completed, 2u);

  std::vector<std::uint8_t> room(64, 0xEE);
  std::uint32_t length = 64;
  std::uint32_t end = 0;
  Xge10Descriptor seen{};
  ASSERT_EQ(HwlReceiveDataAndDescriptor(adapter_, room.data(), &length, &end, &seen), HWL_SUCCESS);
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(room, std::vector<std::uint8_t>(frame.begin(), frame.begin() + 64));
  EXPECT_EQ(seen.control & 0xFFFF, 200u);
  EXPECT_EQ(seen.status & 0x3, 0x3u);
  EXPECT_EQ(models_.back()->registers.Value(XGE10_RDT), 0u);
  const Xge10Descriptor recycled = Read(context_->rx.ring, 0);
  EXPECT_EQ(recycled.address, context_->rx.buffer_physical[0]);
  EXPECT_EQ(recycled.control | recycled.status, 0u);

  room.assign(1000, 0);
  length = 1000;
  ASSERT_EQ(HwlReceiveData(adapter_, room.data(), &length, &end), HWL_SUCCESS);
  EXPECT_EQ(length, 120u);
  EXPECT_EQ(std::vector<std::uint8_t>(room.begin(), room.begin() + 120),
            std::vector<std::uint8_t>(frame.begin(), frame.begin() + 120));
  EXPECT_EQ(models_.back()->registers.Value(XGE10_RDT), 1u);
  EXPECT_EQ(HwlReceiveData(adapter_, room.data(), &length, &end), status::kResourceIsUnavailable);
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &completed), HWL_SUCCESS);
  EXPECT_EQ(completed, 0u);
}

// The received length is the device's word: past the slot's buffer it is
// not believed, and no more than the buffer is copied into a large room.
TEST_F(Xge10Frames, AReceivedLengthPastTheSlotBufferCopiesTheBufferOnly) {
  FitModel(EchoPeer());
  OpenWithRings();
  const std::uint32_t slot = context_->rx.next_to_clean;
  Write(context_->rx.ring, slot, {context_->rx.buffer_physical[slot], 0xFFFF, 0x3});
  std::vector<std::uint8_t> room(0x10000, 0);
  std::uint32_t length = 0x10000;
  std::uint32_t end = 0;
  ASSERT_EQ(HwlReceiveData(adapter_, room.data(), &length, &end), HWL_SUCCESS);
  EXPECT_EQ(length, _HwlXge10BufferBytes());
  EXPECT_EQ(context_->rx.next_to_clean, slot + 1);
}

// A loaded burst of a whole ring goes out one short (a full ring would read
// as empty); the peer's echoes and the sent frames show in the statistics,
// received in counter 0 and sent in counter 17 of the 336-byte form.
TEST_F(Xge10Frames, ALoadedBurstOfTheRingSendsOneLessAndIsCounted) {
  FitModel(EchoPeer());
  OpenWithRings();
  std::vector<std::uint8_t> data(4 * 60);
  std::iota(data.begin(), data.end(), 0);
  std::uint32_t free = 0;
  ASSERT_EQ(HwlGetTransmitResourceCount(adapter_, &free), HWL_SUCCESS);
  ASSERT_EQ(free, 64u);
  std::uint32_t count = 64;
  ASSERT_EQ(
      HwlTransmitLoadedPackets(adapter_, 0, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data.data())),
                               static_cast<std::uint32_t>(data.size()), 60, &count),
      HWL_SUCCESS);
  EXPECT_EQ(count, 63u);
  EXPECT_EQ(context_->tx.next_to_use, 63u);
  // The data repeats every fourth packet.
  EXPECT_EQ(Buffer(context_->tx.buffer[5], 60), std::vector<std::uint8_t>(data.begin() + 60, data.begin() + 120));
  EXPECT_EQ(Read(context_->tx.ring, 62).control & 0xFFFFF, 60u);
  EXPECT_EQ(models_.back()->registers.Value(XGE10_TDT), 63u);

  std::vector<std::uint64_t> counters(XGE10_STATISTICS);
  ASSERT_EQ(HwlGetStatistics(adapter_, counters.data(), 336), HWL_SUCCESS);
  EXPECT_EQ(counters[XGE10_STAT_TRANSMITTED], 63u);
  EXPECT_EQ(counters[XGE10_STAT_RECEIVED], 63u);  // the receive ring holds 63 up to its tail
  EXPECT_EQ(counters[XGE10_STAT_CRC_ERRORS], 0u);
  std::vector<std::uint64_t> raw(XGE10_RAW_STATISTICS);
  ASSERT_EQ(HwlGetStatistics(adapter_, raw.data(), 480), HWL_SUCCESS);
  EXPECT_EQ(raw[0], 63u);
  EXPECT_EQ(raw[26], 63u);
}

// A ring the controller holds is taken from it before its memory goes back:
// its unit stopped and its registers cleared, so a frame that arrives or a
// tail moved afterwards reaches no memory the library gave back.
TEST_F(Xge10Frames, FreeingARingTakesItFromTheControllerFirst) {
  const struct {
    const char* name;
    HWL_STATUS (*free)(HwlAdapter*);
    std::uint32_t control;
    std::uint32_t registers[5];
  } kRings[] = {
      {"receive", HwlFreeReceiveResources, XGE10_RCTL,
       {XGE10_RDBAL, XGE10_RDBAH, XGE10_RDLEN, XGE10_RDH, XGE10_RDT}},
      {"transmit", HwlFreeTransmitResources, XGE10_TCTL,
       {XGE10_TDBAL, XGE10_TDBAH, XGE10_TDLEN, XGE10_TDH, XGE10_TDT}},
  };
  sim::Xge10& model = FitModel(EchoPeer());
  OpenWithRings();
  context_->hw.adapter_stopped = 0;  // as a start leaves it
  for (const auto& ring : kRings) {
    SCOPED_TRACE(ring.name);
    model.registers.SetBits(ring.control, 0x2);
    ASSERT_EQ(ring.free(adapter_), HWL_SUCCESS);
    EXPECT_EQ(model.registers.Value(ring.control) & 0x2, 0u) << "the unit stopped";
    for (const std::uint32_t reg : ring.registers) EXPECT_EQ(model.registers.Value(reg), 0u) << reg;
  }
  EXPECT_FALSE(model.rings().Receive(Frame(100, 1)));
  model.registers.Write(XGE10_TDT, 8, 4);
  EXPECT_EQ(model.rings().counters.dma_faults, 0u);
  EXPECT_EQ(model.rings().counters.frames_sent, 0u);
  EXPECT_EQ(context_->hw.adapter_stopped, 1) << "the next start sets the rings up again";
}

// Echoes with a bad check sequence are counted as CRC errors, not received.
TEST_F(Xge10Frames, BadEchoesCountAsCrcErrors) {
  sim::Xge10Setup setup = EchoPeer();
  setup.wire.crc_errors = true;
  FitModel(setup);
  OpenWithRings();
  auto frame = Frame(64, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 64, nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 2u);
  std::vector<std::uint64_t> counters(XGE10_STATISTICS);
  ASSERT_EQ(HwlGetStatistics(adapter_, counters.data(), 336), HWL_SUCCESS);
  EXPECT_EQ(counters[XGE10_STAT_CRC_ERRORS], 2u);
  EXPECT_EQ(counters[XGE10_STAT_TRANSMITTED], 2u);
  EXPECT_EQ(counters[XGE10_STAT_RECEIVED], 0u);
}

// A statistics reset clears what the controller still counts, also while
// the shared code takes the adapter as stopped (as after open or any stop).
TEST_F(Xge10Frames, ResetStatisticsClearsTheControllersCountsOfAStoppedAdapter) {
  FitModel(EchoPeer());
  OpenWithRings();
  ASSERT_NE(context_->hw.adapter_stopped, 0);
  auto frame = Frame(64, 0);
  for (int i = 0; i < 2; ++i) ASSERT_EQ(HwlTransmitData(adapter_, frame.data(), 64, nullptr), HWL_SUCCESS);
  ASSERT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  EXPECT_NE(context_->hw.adapter_stopped, 0);
  std::vector<std::uint64_t> counters(XGE10_STATISTICS);
  ASSERT_EQ(HwlGetStatistics(adapter_, counters.data(), 336), HWL_SUCCESS);
  EXPECT_EQ(counters[XGE10_STAT_TRANSMITTED], 0u);
  EXPECT_EQ(counters[XGE10_STAT_RECEIVED], 0u);
}

// ---- statistics on the played registers -----------------------------------------------------

// The packet totals first, then the CRC errors, then the rest in table
// order; each read adds to its raw accumulator and, high words shifted, to
// its combined counter; a wrong size fails after the update.
TEST_F(Xge10Frames, StatisticsReadEveryRegisterOnceAndAccumulate) {
  Fit();
  Open(0);
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t o = 0x2000; o <= 0x2044; o += 4) offsets.push_back(o);
  for (std::uint32_t o = 0x2048; o <= 0x2080; o += 8) offsets.push_back(o);
  for (std::uint32_t o = 0x2100; o <= 0x2144; o += 4) offsets.push_back(o);
  offsets.push_back(0x2148);
  offsets.push_back(0x2150);
  for (std::uint32_t o = 0x2170; o <= 0x21D8; o += 8) offsets.push_back(o);
  ASSERT_EQ(offsets.size(), 60u);
  for (std::uint32_t i = 0; i < offsets.size(); ++i) registers_[offsets[i]] = i + 1;

  log_.clear();
  std::vector<std::uint64_t> counters(XGE10_STATISTICS);
  EXPECT_EQ(HwlGetStatistics(adapter_, counters.data(), 100), status::kNotEnoughSpace);
  std::vector<std::uint32_t> order = {0x2100, 0x2104, 0x2000, 0x2004, 0x2068};
  for (const std::uint32_t o : offsets) {
    if (std::find(order.begin(), order.end(), o) == order.end()) order.push_back(o);
  }
  std::vector<std::uint32_t> read;
  for (const Access& a : log_) {
    EXPECT_FALSE(a.write);
    read.push_back(a.offset);
  }
  EXPECT_EQ(read, order);

  ASSERT_EQ(HwlGetStatistics(adapter_, counters.data(), 336), HWL_SUCCESS);
  EXPECT_EQ(counters[0], 2 * (std::uint64_t{2} << 32 | 1));  // 0x2004:0x2000, twice
  EXPECT_EQ(counters[9], 2 * 19u);                           // 0x2048
  EXPECT_EQ(counters[13], 2 * 23u);                          // 0x2068
  EXPECT_EQ(counters[17], 2 * (std::uint64_t{28} << 32 | 27));
  EXPECT_EQ(counters[26], 2 * 45u);  // 0x2148
  EXPECT_EQ(counters[41], 2 * 60u);  // 0x21D8
  EXPECT_EQ(HwlGetCrcErrorCount(adapter_), 3 * 23u);
  std::vector<std::uint64_t> raw(XGE10_RAW_STATISTICS);
  ASSERT_EQ(HwlGetStatistics(adapter_, raw.data(), 480), HWL_SUCCESS);
  for (std::uint32_t i = 0; i < 60; ++i) EXPECT_EQ(raw[i], (offsets[i] == 0x2068 ? 4 : 3) * (i + 1u)) << i;

  // A reset clears the controller's counters by reading them and zeroes both arrays.
  ASSERT_EQ(HwlResetStatistics(adapter_), HWL_SUCCESS);
  for (const std::uint32_t o : offsets) registers_[o] = 0;
  ASSERT_EQ(HwlGetStatistics(adapter_, raw.data(), 480), HWL_SUCCESS);
  EXPECT_EQ(raw, std::vector<std::uint64_t>(60, 0));
}

// Completed receives are counted from the next slot to clean, at most the ring.
TEST_F(Xge10Frames, CompletedReceivesAreCountedAtMostTheRing) {
  Fit();
  OpenWithRings(8, 8);
  context_->rx.next_to_clean = 6;
  for (const std::uint32_t slot : {6u, 7u, 0u}) Write(context_->rx.ring, slot, {0, 60, 1});
  std::uint32_t completed = 0;
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &completed), HWL_SUCCESS);
  EXPECT_EQ(completed, 3u);
  for (std::uint32_t slot = 0; slot < 8; ++slot) Write(context_->rx.ring, slot, {0, 60, 1});
  ASSERT_EQ(HwlGetReceiveResourceCount(adapter_, &completed), HWL_SUCCESS);
  EXPECT_EQ(completed, 8u);
}

}  // namespace
}  // namespace xge10_test
