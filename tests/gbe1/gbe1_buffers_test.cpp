// The packet-buffer windows of every layout and the secondary buffer of the
// later generations, on the simulated controller's memories.
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_status.h"
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

using Gbe1Buffers = Gbe1Test;
using sim::Lan1g;

struct Range {
  std::uint32_t kind;
  std::uint32_t start;
  std::uint32_t end;
};

// The writes software made to a register since the log was cleared.
std::vector<std::uint32_t> ValuesWrittenTo(const sim::Lan1g& nic, std::uint32_t offset) {
  std::vector<std::uint32_t> values;
  for (const sim::RegisterAccess& access : nic.registers.log) {
    if (access.write && access.offset == offset) values.push_back(static_cast<std::uint32_t>(access.value));
  }
  return values;
}

void ExpectRanges(HwlAdapter* adapter, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges) {
    std::uint32_t start = 0xDEAD;
    std::uint32_t end = 0xDEAD;
    EXPECT_EQ(HwlGetPacketBufferRange(adapter, r.kind, &start, &end), HWL_SUCCESS) << "kind " << r.kind;
    EXPECT_EQ(start, r.start) << "kind " << r.kind;
    EXPECT_EQ(end, r.end) << "kind " << r.kind;
  }
}

// An offset the buffer does not hold is refused with nothing touched, also
// one whose byte offset wraps to a small number.
void ExpectRefused(Lan1g& nic, HwlAdapter* adapter, std::initializer_list<std::uint32_t> dwords) {
  const std::uint32_t writes = nic.packet_buffer_writes;
  for (std::uint32_t dword : dwords) {
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadPacketBuffer32(adapter, dword, &value), 1u) << std::hex << dword;
    EXPECT_EQ(HwlWritePacketBuffer32(adapter, dword, 0x5A5A5A5A), 1u) << std::hex << dword;
  }
  EXPECT_EQ(nic.packet_buffer_writes, writes);
}

void ExpectRoundTrip(HwlAdapter* adapter, std::uint32_t dword, std::uint32_t value) {
  EXPECT_EQ(HwlWritePacketBuffer32(adapter, dword, value), HWL_SUCCESS) << std::hex << dword;
  std::uint32_t read = 0;
  EXPECT_EQ(HwlReadPacketBuffer32(adapter, dword, &read), HWL_SUCCESS) << std::hex << dword;
  EXPECT_EQ(read, value) << std::hex << dword;
}

TEST_F(Gbe1Buffers, SplitRegisterMapsTheBuffer) {
  Fit(DeviceIdOfCode(20));
  Open();
  nic_->registers.Set(0x1000, 0x00100020);  // 32 KB receive, 16 KB transmit
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 48u * 1024);
  ExpectRanges(adapter_, {{0, 0, 0x2000}, {1, 0x2000, 0x3000}, {7, 0x2000, 0x3000}});
  ExpectRoundTrip(adapter_, 0x2FFF, 0x11223344);
  EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0xBFFC)], 0x11223344u);
  ExpectRefused(*nic_, adapter_, {0x3000, 0x40000001, 0xFFFFFFFF});
  std::uint32_t* none = nullptr;
  EXPECT_EQ(HwlReadPacketBuffer32(adapter_, 0, none), 1u);
  // No such slot below code 64.
  EXPECT_EQ(adapter_->Operations.ReadPacketBufferRegion32, nullptr);
}

TEST_F(Gbe1Buffers, PagedWindowRewritesTheWholeLine) {
  Fit(DeviceIdOfCode(60));
  Open();
  nic_->registers.Set(0x1000, 0x00100020);
  // Dwords 1028-1031 are the line at 0x10 of page 1.
  for (std::uint32_t i = 0; i < 4; ++i) nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x1010 + 4 * i)] = 0xA0 + i;
  nic_->packet_buffer_writes = 0;
  EXPECT_EQ(HwlWritePacketBuffer32(adapter_, 1030, 0xCAFE), HWL_SUCCESS);
  EXPECT_EQ(Register(0x3400), 1u);
  EXPECT_EQ(nic_->packet_buffer_writes, 4u);
  const std::uint32_t expected[] = {0xA0, 0xA1, 0xCAFE, 0xA3};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x1010 + 4 * i)], expected[i]) << i;
  }
  nic_->registers.Set(0x3400, 0);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadPacketBuffer32(adapter_, 1031, &value), HWL_SUCCESS);
  EXPECT_EQ(Register(0x3400), 1u);
  EXPECT_EQ(value, 0xA3u);
  ExpectRefused(*nic_, adapter_, {0x3000, 0x40000406});
}

TEST_F(Gbe1Buffers, ThreeRegionsOfCode62) {
  Fit(DeviceIdOfCode(62));
  Open();
  nic_->registers.Set(0x2404, 0x00100010);  // region 0: 32 KB
  nic_->registers.Set(0x3404, 0x00080008);  // region 1: 16 KB
  nic_->registers.Set(0x3004, 0x00040004);  // region 2: 8 KB
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 0xE000u);
  ExpectRanges(adapter_, {{0, 0, 0x2000}, {1, 0x2000, 0x3000}, {2, 0x3000, 0x3800}, {3, 0x2000, 0x3000}});
  const struct {
    std::uint32_t dword;
    std::uint32_t address;  // the address word of the line
    std::uint64_t key;      // where the dword lands
  } cases[] = {
      {0x0007, 0x00000010, Lan1g::PacketBufferKey(0, 0x1C)},
      {0x2005, 0x00080010, Lan1g::PacketBufferKey(1, 0x14)},
      {0x37FF, 0x00101FFC, Lan1g::PacketBufferKey(2, 0x1FFC)},
  };
  for (const auto& c : cases) {
    nic_->registers.log.clear();
    ExpectRoundTrip(adapter_, c.dword, 0x600D0000 + c.dword);
    EXPECT_EQ(nic_->packet_buffer[c.key], 0x600D0000 + c.dword) << std::hex << c.dword;
    const std::vector<std::uint32_t> expected = {c.address | 0x40000000, c.address | 0x80000000,
                                                 c.address | 0x40000000};
    EXPECT_EQ(ValuesWrittenTo(*nic_, 0x3100), expected) << std::hex << c.dword;
  }
  ExpectRefused(*nic_, adapter_, {0x3800, 0x40000001});
}

TEST_F(Gbe1Buffers, FourRegionsOfCodes68AndAbove) {
  Fit(DeviceIdOfCode(68));
  Open();
  nic_->registers.Set(0x2404, 10 | (2 << 6));  // regions 0 and 1: 10 and 2 KB
  nic_->registers.Set(0x3404, 1 | (1 << 6) | (1 << 12) | (1 << 18) | (2 << 24));  // region 2: 4 KB; 3: 2 KB
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 18u * 1024);
  ExpectRanges(adapter_,
               {{0, 0, 0xA00}, {4, 0xA00, 0xC00}, {1, 0xC00, 0x1000}, {3, 0x1000, 0x1200}, {2, 0x1200, 0x1200}});
  ExpectRoundTrip(adapter_, 0x11FF, 0x0BADF00D);
  EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x47FC)], 0x0BADF00Du);
  ExpectRefused(*nic_, adapter_, {0x1200, 0x40000001});
  // The region read asks no size.
  nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x4800)] = 0x77;
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadPacketBufferRegion32(adapter_, 0x1200, 3, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x77u);
}

TEST_F(Gbe1Buffers, SizeCodesOfCodes64To67) {
  // Port 0 reserves 1 KB (word 0x13), port 1 2 KB (word 0x93).
  std::vector<std::uint16_t> image = NvmImage(0x3000, {{0x12, 0x4C13}, {0x13, 0x0300}});
  image.resize(0x200, 0xFFFF);
  image[0x93] = 0x0400;
  Fit(DeviceIdOfCode(64));
  nic_->UseSpi(image, 16, 32);
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_NVM);
  nic_->registers.Set(0x2404, 0);
  nic_->registers.Set(0x3404, 0);
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 0xE000u);
  // Reserved: port 0's 1 KB counts (bit 2), port 1's does not (bit 8 clear).
  nic_->registers.Set(0x5B30, 1u << 2);
  ExpectRanges(adapter_, {{0, 0, 0x2400}, {1, 0x2400, 0x3800}, {4, 0x100, 0x9200}});
  nic_->registers.Set(0x5B30, (1u << 2) | (1u << 8));
  ExpectRanges(adapter_, {{4, 0x300, 0x9200}});
  nic_->registers.Set(0x5B30, 0);
  ExpectRanges(adapter_, {{4, 0, 0x9200}});

  nic_->packet_buffer[Lan1g::PacketBufferKey(1, 0)] = 0x7E57;
  nic_->registers.log.clear();
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadPacketBuffer32(adapter_, 0x2400, &value), HWL_SUCCESS);  // byte 0x9000: transmit, line 0
  EXPECT_EQ(value, 0x7E57u);
  EXPECT_EQ(ValuesWrittenTo(*nic_, 0x3100), std::vector<std::uint32_t>{0x40080000});
  ExpectRoundTrip(adapter_, 0x37FF, 0x12345678);
  EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(1, 0x4FFC)], 0x12345678u);
  ExpectRefused(*nic_, adapter_, {0x3800, 0x40000001});

  // A size code outside the table gives no buffer at all.
  nic_->registers.Set(0x2404, 11);
  nic_->registers.Set(0x3404, 0xFFFFFFFF);
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 0u);
  ExpectRefused(*nic_, adapter_, {0});
}

// The port's part of the buffer lies past the other ports' parts, beyond
// 64 KB when the receive part is 72 KB: reads must reach it as writes do.
TEST_F(Gbe1Buffers, SecondPortReachesItsOwnPart) {
  Fit(DeviceIdOfCode(64), [](Lan1g& nic) { nic.bus.lan_function = 1; });
  Open();
  ASSERT_EQ(hw_->bus.func, 1);
  adapter_->Operations.GetLanFunction = [](HwlAdapter* adapter) -> std::uint32_t { return Gbe1Hw(adapter)->bus.func; };
  nic_->registers.Set(0x2404, 1);  // 0x12000 receive, 0xA000 transmit
  nic_->registers.Set(0x3404, 1);
  ExpectRoundTrip(adapter_, 0x0005, 0x0000AAAA);
  EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x12014)], 0x0000AAAAu);
  ExpectRoundTrip(adapter_, 0x4800, 0x0000BBBB);
  EXPECT_EQ(nic_->packet_buffer[Lan1g::PacketBufferKey(1, 0xA000)], 0x0000BBBBu);

  // Region 4 reads the shared part, whatever the port.
  nic_->packet_buffer[Lan1g::PacketBufferKey(0, 0x20)] = 0x4444;
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadPacketBufferRegion32(adapter_, 8, 4, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x4444u);
  // A region number never reaches the command bits: a read stays a read.
  nic_->registers.Set(0x3110, 0xDEAD);
  const std::uint32_t writes = nic_->packet_buffer_writes;
  EXPECT_EQ(HwlReadPacketBufferRegion32(adapter_, 0x4800, 0x1000, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0000BBBBu);
  EXPECT_EQ(nic_->packet_buffer_writes, writes);
}

TEST_F(Gbe1Buffers, SecondaryBufferPagesAndPorts) {
  const struct {
    std::uint32_t code;
    std::uint32_t lan_function;
    std::uint32_t size;
    std::uint32_t dword;
    std::uint32_t part;  // 0 receive, 1 transmit
    std::uint32_t page;
    std::uint32_t page_dword;
  } cases[] = {
      {64, 1, 5120, 0, 0, 0, 0x300},       // port 1's receive part starts 0x300 dwords in
      {64, 1, 5120, 0x200, 1, 0, 0x300},   // and its transmit part
      {64, 0, 5120, 0x4FF, 1, 0, 0x2FF},
      {60, 0, 8192, 0x400, 1, 0, 0},       // 4 + 4 queues of 1 KB
      {62, 0, 16384, 1500, 0, 1, 476},     // 16 queues of 512 bytes: a second page
  };
  for (const auto& c : cases) {
    Fit(DeviceIdOfCode(c.code), [&c](Lan1g& nic) { nic.bus.lan_function = static_cast<std::uint8_t>(c.lan_function); });
    Open();
    adapter_->Operations.GetLanFunction = [](HwlAdapter* adapter) -> std::uint32_t {
      return Gbe1Hw(adapter)->bus.func;
    };
    EXPECT_EQ(HwlGetSecondaryBufferSize(adapter_), c.size) << "code " << c.code;
    std::uint32_t start = 0;
    std::uint32_t receive_end = 0;
    std::uint32_t end = 0;
    EXPECT_EQ(HwlGetSecondaryBufferRange(adapter_, 0, &start, &receive_end), HWL_SUCCESS);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(HwlGetSecondaryBufferRange(adapter_, 1, &start, &end), HWL_SUCCESS);
    EXPECT_EQ(start, receive_end) << "code " << c.code;
    EXPECT_EQ(end, c.size / 4) << "code " << c.code;

    const std::uint32_t page_register = c.part == 0 ? 0x25FC : 0x35FC;
    nic_->registers.Set(page_register, 0xF3);  // bits above the page stay
    nic_->secondary_buffer[c.part][c.page * 1024 + c.page_dword] = 0x5EC0 + c.code;
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, c.dword, &value), HWL_SUCCESS) << "code " << c.code;
    EXPECT_EQ(value, 0x5EC0 + c.code) << "code " << c.code << " dword " << c.dword;
    EXPECT_EQ(Register(page_register), 0xF0 | c.page) << "code " << c.code;
    EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, c.size / 4, &value), 1u) << "code " << c.code;
    EXPECT_EQ(HwlReadSecondaryBuffer32(adapter_, 0x40000000, &value), 1u) << "code " << c.code;
  }
}

TEST_F(Gbe1Buffers, NoSecondaryBufferBeforeCode60) {
  Fit(DeviceIdOfCode(20));
  Open();
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  EXPECT_EQ(HwlGetSecondaryBufferSize(adapter_), 0u);
  EXPECT_EQ(HwlGetSecondaryBufferRange(adapter_, 0, &start, &end), HwlStatus(kHwlNotImplemented));
}

}  // namespace
}  // namespace gbe1_test
