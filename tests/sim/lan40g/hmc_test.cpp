// The 40-gigabit model's host memory cache as software programs it (object
// registers, segment descriptors, page descriptors in host memory), the
// queue contexts it reads there, and its statistics counters.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/devices/lan40g/lan40g.h"
#include "sim/devices/lan40g/lan40g_contexts.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/pci.h"

namespace {

using sim::Lan40g;

// Sets `width` bits from `lsb` of a context to `value`, bit by bit: the
// packing the model's reading must agree with.
template <std::size_t N>
void Pack(std::array<std::uint8_t, N>& context, unsigned lsb, unsigned width, std::uint64_t value) {
  for (unsigned i = 0; i < width; ++i) {
    const unsigned bit = lsb + i;
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1) {
      context[bit / 8] |= mask;
    } else {
      context[bit / 8] &= static_cast<std::uint8_t>(~mask);
    }
  }
}

// A model on a function whose bus-master accesses reach DMA blocks.
class SimLan40gHmc : public testing::Test {
 public:  // the cases' set-ups reach the fixture
  void SetUp() override {
    function_.bus_memory = &memory_;
    nic_.location = 2;  // PCI function 2: HMC function 2, port 2
    nic_.Attach(function_, 1);
    nic_.SetLogging(false);
  }

  void Write(std::uint32_t offset, std::uint32_t value) { nic_.registers.Write(offset, value, 4); }
  std::uint32_t Read(std::uint32_t offset) { return static_cast<std::uint32_t>(nic_.registers.Read(offset, 4)); }

  sim::DmaBlock Block(std::size_t size) {
    const std::optional<sim::DmaBlock> block = pool_.Allocate(size, 4096);
    EXPECT_TRUE(block.has_value());
    return block.value_or(sim::DmaBlock{});
  }
  // Software programs a segment through a set of SD registers.
  void ProgramSd(std::uint32_t index, std::uint64_t address, bool direct, bool valid = true,
                 const sim::lan40g::HmcSdRegisters& set = sim::lan40g::kPfSdRegisters) {
    Write(set.data_high, static_cast<std::uint32_t>(address >> 32));
    Write(set.data_low, static_cast<std::uint32_t>(address) | 0x800 | (direct ? 2 : 0) | (valid ? 1 : 0));
    Write(set.command, index | sim::lan40g::kSdWrite);
  }
  // 64 transmit contexts from 0, 64 receive contexts from byte 8192.
  void ProgramObjects(std::uint32_t count = 64) {
    Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcTxQueue, 2), 0);
    Write(sim::lan40g::HmcObjectCount(sim::lan40g::kHmcTxQueue, 2), count);
    Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcRxQueue, 2), 8192 / 512);
    Write(sim::lan40g::HmcObjectCount(sim::lan40g::kHmcRxQueue, 2), count);
  }

  // A transmit context and a receive context with every field the model
  // reports set to a value of its own.
  static std::array<std::uint8_t, sim::lan40g::kTxContextBytes> TxContext() {
    std::array<std::uint8_t, sim::lan40g::kTxContextBytes> c{};
    Pack(c, 0, 13, 7);                  // head
    Pack(c, 32, 57, 0x123456789ABull);  // base / 128
    Pack(c, 90, 1, 1);                  // time sync
    Pack(c, 161, 13, 40);               // length
    Pack(c, 160, 1, 1);                 // head write-back
    Pack(c, 192, 64, 0x1122334455667780ull);
    Pack(c, 980, 10, 0x2AB);  // ready list
    return c;
  }
  static std::array<std::uint8_t, sim::lan40g::kRxContextBytes> RxContext() {
    std::array<std::uint8_t, sim::lan40g::kRxContextBytes> c{};
    Pack(c, 0, 13, 3);
    Pack(c, 32, 57, 0xABCDE);
    Pack(c, 89, 13, 64);
    Pack(c, 102, 7, 94);  // buffer size / 128
    Pack(c, 116, 1, 1);   // 32-byte descriptors
    Pack(c, 117, 1, 0);
    Pack(c, 174, 14, 11568);
    return c;
  }
  void ExpectContexts(std::uint32_t queue) {
    const std::optional<sim::Lan40gTransmitContext> tx = nic_.TransmitContext(queue);
    ASSERT_TRUE(tx.has_value());
    EXPECT_EQ(tx->base, 0x123456789ABull * 128);
    EXPECT_EQ(tx->length, 40u);
    EXPECT_EQ(tx->head, 7u);
    EXPECT_TRUE(tx->head_writeback);
    EXPECT_EQ(tx->head_address, 0x1122334455667780ull);
    EXPECT_TRUE(tx->time_sync);
    EXPECT_EQ(tx->ready_list, 0x2AB);
    const std::optional<sim::Lan40gReceiveContext> rx = nic_.ReceiveContext(queue);
    ASSERT_TRUE(rx.has_value());
    EXPECT_EQ(rx->base, 0xABCDEull * 128);
    EXPECT_EQ(rx->length, 64u);
    EXPECT_EQ(rx->head, 3u);
    EXPECT_EQ(rx->buffer_bytes, 94u * 128);
    EXPECT_TRUE(rx->descriptor_32);
    EXPECT_FALSE(rx->crc_strip);
    EXPECT_EQ(rx->max_frame, 11568u);
  }

  sim::Clock clock_;
  sim::PhysicalMemory memory_;
  sim::DmaPool pool_{memory_};
  sim::PciFunction function_;
  Lan40g nic_{clock_};
};

// A direct segment (one block for the whole area) and a paged one (a page
// of page descriptors in host memory, one backing page each) both lead to
// the contexts software wrote, through either of the function's SD sets.
TEST_F(SimLan40gHmc, DirectAndPagedSegmentsFindTheContexts) {
  constexpr std::uint32_t kQueue = 5;
  const auto tx = TxContext();
  const auto rx = RxContext();
  struct Case {
    const char* name;
    bool direct;
    sim::lan40g::HmcSdRegisters set;
  };
  for (const Case& c :
       {Case{"direct", true, sim::lan40g::kPfSdRegisters}, Case{"paged", false, sim::lan40g::kPfSdRegisters},
        Case{"direct, own set", true, sim::lan40g::HmcSdRegistersOf(2)}}) {
    SCOPED_TRACE(c.name);
    ProgramObjects();
    const std::uint64_t tx_at = 128 * kQueue, rx_at = 8192 + 32 * kQueue;
    if (c.direct) {
      const sim::DmaBlock area = Block(10240);
      std::memcpy(static_cast<std::uint8_t*>(area.host) + tx_at, tx.data(), tx.size());
      std::memcpy(static_cast<std::uint8_t*>(area.host) + rx_at, rx.data(), rx.size());
      ProgramSd(0, area.physical, true, true, c.set);
      EXPECT_EQ(nic_.HmcObject(sim::lan40g::kHmcRxQueue, kQueue), area.physical + rx_at);
    } else {
      const sim::DmaBlock pds = Block(4096);
      std::vector<sim::DmaBlock> pages;
      for (int page = 0; page < 3; ++page) {
        pages.push_back(Block(4096));
        const std::uint64_t pd = pages.back().physical | sim::lan40g::kPdValid;
        std::memcpy(static_cast<std::uint8_t*>(pds.host) + 8 * page, &pd, 8);
      }
      std::memcpy(static_cast<std::uint8_t*>(pages[0].host) + tx_at, tx.data(), tx.size());
      std::memcpy(static_cast<std::uint8_t*>(pages[2].host) + rx_at % 4096, rx.data(), rx.size());
      ProgramSd(0, pds.physical, false, true, c.set);
      EXPECT_EQ(nic_.HmcObject(sim::lan40g::kHmcRxQueue, kQueue), pages[2].physical + rx_at % 4096);
    }
    EXPECT_EQ(nic_.HmcSegment(0).value_or(0) & (sim::lan40g::kSdValid | sim::lan40g::kSdDirect),
              sim::lan40g::kSdValid | (c.direct ? sim::lan40g::kSdDirect : 0));
    ExpectContexts(kQueue);
    nic_.Reset();  // the table goes with the registers
    EXPECT_FALSE(nic_.TransmitContext(kQueue).has_value());
  }
}

// Every step of the look-up that fails finds nothing: no segment, one
// written invalid, another function's set, a page descriptor without its
// valid bit or in memory no one holds, an index at the count, an object
// past the segment's backing pages, a base in a segment never written.
TEST_F(SimLan40gHmc, LookupsThatFailFindNothing) {
  struct Case {
    const char* name;
    std::function<void(SimLan40gHmc&)> set_up;
    std::uint32_t queue = 1;
    bool addressed = false;  // an address is found, in memory no one holds
  };
  const auto paged = [](SimLan40gHmc& t, std::uint64_t pd) {
    const sim::DmaBlock pds = t.Block(4096);
    std::memcpy(pds.host, &pd, 8);
    t.ProgramSd(0, pds.physical, false);
  };
  const Case cases[] = {
      {"no segment written", [](SimLan40gHmc&) {}},
      {"segment cleared", [](SimLan40gHmc& t) { t.ProgramSd(0, t.Block(10240).physical, true, false); }},
      {"another function's set",
       [](SimLan40gHmc& t) { t.ProgramSd(0, t.Block(10240).physical, true, true, sim::lan40g::HmcSdRegistersOf(3)); }},
      {"page descriptor not valid", [&](SimLan40gHmc& t) { paged(t, t.Block(4096).physical); }},
      {"page descriptor page nowhere", [](SimLan40gHmc& t) { t.ProgramSd(0, 0x7000000000ull, false); }},
      {"backing page nowhere", [&](SimLan40gHmc& t) { paged(t, 0x7000000000ull | sim::lan40g::kPdValid); }, 1, true},
      {"direct page nowhere", [](SimLan40gHmc& t) { t.ProgramSd(0, 0x7000000000ull, true); }, 1, true},
      {"index at the count", [](SimLan40gHmc& t) { t.ProgramSd(0, t.Block(10240).physical, true); }, 64},
      {"past the segment's pages",
       [](SimLan40gHmc& t) {
         t.Write(sim::lan40g::kPfSdRegisters.data_high, 0);
         t.Write(sim::lan40g::kPfSdRegisters.data_low,
                 static_cast<std::uint32_t>(t.Block(10240).physical) | 1 << 2 | 3);
         t.Write(sim::lan40g::kPfSdRegisters.command, sim::lan40g::kSdWrite);
       },
       40},  // byte 5120: the second page of a one-page segment
      {"segment never written",
       [](SimLan40gHmc& t) {
         t.ProgramSd(0, t.Block(10240).physical, true);
         t.Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcTxQueue, 2), 0x200000 / 512);
         t.Write(sim::lan40g::HmcObjectBase(sim::lan40g::kHmcRxQueue, 2), 0x400000 / 512);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nic_.Reset();
    ProgramObjects();
    c.set_up(*this);
    EXPECT_EQ(nic_.HmcObject(sim::lan40g::kHmcTxQueue, c.queue).has_value(), c.addressed);
    EXPECT_FALSE(nic_.TransmitContext(c.queue).has_value());
    EXPECT_FALSE(nic_.ReceiveContext(c.queue).has_value());
  }
  EXPECT_FALSE(nic_.HmcObject(0, 0).has_value()) << "no such object type";
  EXPECT_FALSE(nic_.HmcObject(5, 0).has_value());
}

// The reading of a whole context into the host record: each field at its
// place and size, a field split across bytes joined, the record's bytes of
// no field left as they were.
TEST(SimLan40gContexts, DecodePutsEachFieldAtItsHostPlace) {
  std::array<std::uint8_t, sim::lan40g::kRxContextBytes> rx{};
  rx[24] = 0x40;  // bits 198-200 = 0b101: byte 24 bits 6-7, byte 25 bit 0
  rx[25] = 0x01;
  Pack(rx, 174, 14, 0x3FFF);
  std::array<std::uint8_t, sim::lan40g::kRxHostBytes> host;
  host.fill(0xEE);
  sim::Lan40gDecodeRxContext(rx, host);
  EXPECT_EQ(host[34], 5);
  EXPECT_EQ(host[28] | host[29] << 8, 0x3FFF);
  EXPECT_EQ(host[0], 0);
  EXPECT_EQ(host[3], 0xEE) << "between fields";
  EXPECT_EQ(host[35], 0xEE);

  std::array<std::uint8_t, sim::lan40g::kTxContextBytes> tx{};
  tx[122] = 0xF0;  // bits 980-989: byte 122 bits 4-7, byte 123 bits 0-5
  tx[123] = 0x3F;
  Pack(tx, 928, 52, 0xFFFFFFFFFFFFFull);
  Pack(tx, 399, 16, 0xBEEF);  // from bit 7 of byte 49 through byte 51
  std::array<std::uint8_t, sim::lan40g::kTxHostBytes> tx_host;
  tx_host.fill(0xEE);
  sim::Lan40gDecodeTxContext(tx, tx_host);
  EXPECT_EQ(tx_host[44] | tx_host[45] << 8, 0x3FF);
  EXPECT_EQ(tx_host[58] | tx_host[59] << 8, 0xBEEF);
  std::uint64_t wide = 0;
  std::memcpy(&wide, &tx_host[136], 8);
  EXPECT_EQ(wide, 0xFFFFFFFFFFFFFull) << "the 52 bits, the host field's other bits zero";
  for (const std::size_t gap : {3u, 4u, 5u, 6u, 7u, 66u, 67u}) EXPECT_EQ(tx_host[gap], 0xEE) << gap;

  // A record too short for a field keeps its bytes.
  std::array<std::uint8_t, 4> short_host{0xEE, 0xEE, 0xEE, 0xEE};
  sim::Lan40gDecodeTxContext(tx, short_host);
  EXPECT_EQ(short_host[3], 0xEE);
}

// The counters at their offset + 8 × port: traffic moves the function's
// own port's, a test sets them, each wraps at its width.
TEST_F(SimLan40gHmc, CountersWrapAtTheirWidthOnTheFunctionsPort) {
  EXPECT_EQ(Read(sim::lan40g::kPortNumber), 2u);
  const std::array<std::uint8_t, 60> unicast{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01};
  std::array<std::uint8_t, 60> broadcast{};
  std::fill_n(broadcast.begin(), 6, 0xFF);

  nic_.SetCounter(sim::lan40g::kTxOctets, (std::uint64_t{1} << 48) - 10);
  nic_.SetCounter(sim::lan40g::kRxBroadcast, 0xFFFFFFFF);
  nic_.CountSent(unicast);
  nic_.CountReceived(broadcast);
  nic_.CountCrcError();
  EXPECT_EQ(nic_.Counter(sim::lan40g::kTxOctets), 54u) << "64 octets past 2^48 - 10";
  EXPECT_EQ(Read(sim::lan40g::kTxOctets + 16), 54u);
  EXPECT_EQ(Read(sim::lan40g::kTxOctets + 16 + 4), 0u);
  EXPECT_EQ(Read(sim::lan40g::kRxBroadcast + 16), 0u) << "32 bits wrap";
  EXPECT_EQ(Read(sim::lan40g::kTxUnicast + 16), 1u);
  EXPECT_EQ(Read(sim::lan40g::kRxOctets + 16), 64u);
  EXPECT_EQ(Read(sim::lan40g::kCrcErrors + 16), 1u);
  EXPECT_EQ(Read(sim::lan40g::kTxOctets), 0u) << "port 0's stay";

  nic_.SetCounter(sim::lan40g::kRxUnicast, 0x123456789ABCDEFull);
  EXPECT_EQ(Read(sim::lan40g::kRxUnicast + 16), 0x89ABCDEFu);
  EXPECT_EQ(Read(sim::lan40g::kRxUnicast + 16 + 4), 0x4567u) << "the high dword's 16 bits";
  Write(sim::lan40g::kRxUnicast + 16, 0);
  EXPECT_EQ(Read(sim::lan40g::kRxUnicast + 16), 0x89ABCDEFu) << "read-only";
  EXPECT_EQ(Read(sim::lan40g::kRxUnicast + 16), 0x89ABCDEFu) << "not cleared by a read";
  nic_.SetCounter(0x300004, 5);  // no counter there
  EXPECT_EQ(nic_.Counter(0x300004), 0u);
}

}  // namespace
