// The 100-megabit module's receive list, CB ring and statistics against a
// hostile controller: the device writes anything into the RFDs, the CBs'
// status words, the dump area and the RU status, while the module receives,
// counts, reclaims, transmits and dumps its counters.
//
// Input: byte 0 the settings (bit 0 the adapter counts as not started, so
// the statistics dump nothing; bit 1 the receive unit is started), then
// steps, each an operation byte (modulo 8) and its operands (0 once the
// input has run out):
//   0 the device writes RFD (byte) with 16 bytes of header;
//   1 the device writes the dump area: 16 counters and the completion word;
//   2 the device sets the RU status bits (byte);
//   3 receive into a buffer whose room a byte picks (none, 0, 1, 100, 2048,
//     20000), with or without the end-of-frame output;
//   4 the ready and free counts;
//   5 the statistics into a buffer a byte picks (none, 183 bytes, the 184),
//     the CRC count, and a refresh;
//   6 the device writes the status word of CB (byte);
//   7 transmit a frame (16-bit length).
//
// The lists and the dump area are DMA blocks of their exact sizes, so a
// copy past one is the machine's to catch. Every copied length fits the
// caller's room and the 2048-byte frame area, the received total grows by
// exactly the counts of the frames taken, the ready count fits the list,
// the free count is below the ring, the ring pointers stay on their
// records, and nothing is left allocated, mapped or open.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_txrx.h"
#include "adapters/module1/fe100_txrx_layout.h"
#include "adapters/module1/fe100_txrx_statistics.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "sim/machine.h"
#include "tests/other_modules/support/fe100_played_csr.h"

namespace {

constexpr std::uint32_t kBus = 0x20;
constexpr std::uint32_t kWindow = 0xF0000000;
constexpr std::uint16_t kDeviceId = 0x0D50;
constexpr std::int32_t kCbs = 8;
constexpr std::int32_t kRfds = 16;
constexpr std::uint32_t kRooms[] = {0, 1, 100, 2048, 20000};

using Input = fuzz::Stream;

std::uint8_t* Block(HWL_DEVICE_ADDRESS address) { return reinterpret_cast<std::uint8_t*>(address); }

// The controller opened once for the run with small lists and its dump
// area, and started; each input puts back what it may have changed.
class Device {
 public:
  static Device& Get() {
    static Device* const device = new Device(fuzz::RunMachine::Get());
    return *device;
  }
  HwlAdapter* adapter() const { return adapter_; }
  test::Fe100PlayedCsr& csr() { return csr_; }
  // Puts back what an input may have changed; every 256th input checks
  // that the adapter then answers its counts as at set-up.
  void Reset() {
    kept_.PutBack();
    csr_ = csr_kept_;
    if (++inputs_ % 256 != 0) return;
    std::uint32_t ready = 1;
    std::uint32_t free = 0;
    fuzz::Check(HwlGetReceiveResourceCount(adapter_, &ready) == HWL_SUCCESS && ready == 0, "a frame left ready");
    fuzz::Check(HwlGetTransmitResourceCount(adapter_, &free) == HWL_SUCCESS && free == free_, "CBs left taken");
    kept_.PutBack();
    csr_ = csr_kept_;
  }

 private:
  explicit Device(fuzz::RunMachine& run) : plugged_(run.machine, kBus, 0, 0, 0x7A1C, kDeviceId) {
    // The controller addresses its lists and dump area in 32 bits.
    run.machine.dma.window_base = 0x40000000;
    (*plugged_).SetDword(0x08, 0x02000008);
    (*plugged_).DeclareBar(0, sim::BarKind::kMemory32, 64, false, csr_.Access());
    const std::uint32_t key = sim::Pci::Key(kBus, 0, 0);
    run.machine.pci().ConfigWrite(key, 0x10, kWindow, 4);
    run.machine.pci().ConfigWrite(key, 0x04, 0x0007, 2);
    fuzz::Check(fuzz::OpenOnBus(kBus, 0, adapter_) == HWL_SUCCESS, "the adapter did not open");
    fuzz::Check(HwlAllocateTransmitResources(adapter_, kCbs, 0) == HWL_SUCCESS, "no CB ring");
    fuzz::Check(HwlAllocateReceiveResources(adapter_, kRfds, 0) == HWL_SUCCESS, "no RFD list");
    fuzz::Check(_HwlFe100AllocateStatsMemory(adapter_) == HWL_SUCCESS, "no dump area");
    fuzz::Check(HwlStartAdapter(adapter_) == HWL_SUCCESS, "the adapter did not start");
    Fe100Context* context = Fe100Ctx(adapter_);
    // The start's CBs are reclaimed before the blocks are kept.
    std::uint32_t reclaimed = 0;
    (void)HwlGetTransmitResourceCount(adapter_, &reclaimed);
    kept_.Keep(adapter_, sizeof(*adapter_));
    kept_.Keep(context, sizeof(*context));
    kept_.Keep(context->cb_head, context->cb_count * sizeof(Fe100CbRingEntry));
    kept_.Keep(context->rfd_head, context->rfd_count * sizeof(Fe100RfdRingEntry));
    for (std::uint32_t i = 0; i < context->cb_count; ++i) kept_.Keep(Block(context->cb_head[i].cb), FE100_CB_BYTES);
    for (std::uint32_t i = 0; i < context->rfd_count; ++i) {
      kept_.Keep(Block(context->rfd_head[i].rfd), FE100_RFD_BYTES);
    }
    kept_.Keep(Block(context->statistics), FE100_STATISTICS_BYTES);
    csr_.commands.clear();
    csr_kept_ = csr_;
    fuzz::Check(HwlGetTransmitResourceCount(adapter_, &free_) == HWL_SUCCESS, "no free count");
    run.Keep();
  }

  fuzz::PluggedFunction plugged_;
  test::Fe100PlayedCsr csr_;
  test::Fe100PlayedCsr csr_kept_;
  HwlAdapter* adapter_ = nullptr;
  fuzz::KeptBytes kept_;
  std::uint32_t free_ = 0;  // the free CBs at set-up
  std::uint32_t inputs_ = 0;
};

template <typename Entry>
bool OnRing(const Entry* entry, const Entry* head, std::uint32_t count) {
  return entry != nullptr && entry >= head && entry < head + count;
}

void CheckRings(const Fe100Context* context) {
  fuzz::Check(OnRing(context->rfd_next, context->rfd_head, context->rfd_count), "the next RFD left the list");
  fuzz::Check(OnRing(context->cb_send, context->cb_head, context->cb_count), "the CB to send left the ring");
  fuzz::Check(OnRing(context->cb_clean, context->cb_head, context->cb_count), "the CB to clean left the ring");
}

void Receive(HwlAdapter* adapter, Input& in, std::uint64_t& expected_received) {
  Fe100Context* context = Fe100Ctx(adapter);
  const std::uint8_t pick = in.Byte();
  const bool with_buffer = pick % (std::size(kRooms) + 1) != 0;
  const std::uint32_t room = with_buffer ? kRooms[pick % (std::size(kRooms) + 1) - 1] : 0;
  std::vector<std::uint8_t> buffer(room);
  std::uint32_t length = room;
  std::uint32_t end = 0;
  Fe100RfdHeader header{};
  std::memcpy(&header, Block(context->rfd_next->rfd), sizeof(header));
  const HWL_STATUS status =
      HwlReceiveData(adapter, with_buffer ? buffer.data() : nullptr, &length, (pick & 0x80) != 0 ? nullptr : &end);
  const bool taken = (header.status & FE100_CB_COMPLETE) != 0;
  fuzz::Check(taken == (status != HWL_NO_RECEIVE_IS_PENDING), "a frame taken or left against its status");
  if (taken) expected_received += header.actual_count & 0x3FFF;
  fuzz::Check(length <= room, "more received than the caller's room");
  if (taken && room != 0) fuzz::Check(length <= FE100_FRAME_AREA_BYTES, "more received than the frame area");
}

void Counts(HwlAdapter* adapter) {
  const Fe100Context* context = Fe100Ctx(adapter);
  std::uint32_t count = 0;
  if (HwlGetReceiveResourceCount(adapter, &count) == HWL_SUCCESS) {
    fuzz::Check(count <= context->rfd_count, "a ready count above the list");
  }
  count = 0;
  if (HwlGetTransmitResourceCount(adapter, &count) == HWL_SUCCESS) {
    fuzz::Check(count < context->cb_count, "a free count of the whole ring");
  }
}

void Statistics(HwlAdapter* adapter, Input& in) {
  const Fe100Context* context = Fe100Ctx(adapter);
  std::uint64_t before[FE100_STATISTICS_TOTALS];
  std::memcpy(before, context->totals, sizeof(before));
  const std::uint8_t pick = in.Byte() % 3;
  std::vector<std::uint8_t> buffer(pick == 1 ? FE100_STATISTICS_BYTES - 1 : FE100_STATISTICS_BYTES);
  (void)HwlGetStatistics(adapter, pick == 0 ? nullptr : buffer.data(), static_cast<std::uint32_t>(buffer.size()));
  (void)HwlGetCrcErrorCount(adapter);
  (void)HwlUpdateTotalPacketCounts(adapter, 1, 1);
  for (std::uint32_t i = 0; i < FE100_STATISTICS_TOTALS; ++i) {
    fuzz::Check(i < FE100_DUMPED_COUNTERS || context->totals[i] == before[i], "a total not dumped changed");
  }
}

void Run(Device& device, Input& in) {
  HwlAdapter* adapter = device.adapter();
  Fe100Context* context = Fe100Ctx(adapter);
  std::uint64_t expected_received = context->totals[FE100_TOTAL_RX_BYTES];
  while (in.more()) {
    switch (in.Byte() % 8) {
      case 0: {
        const std::uint8_t index = in.Byte();
        std::uint8_t header[16];
        for (std::uint8_t& b : header) b = in.Byte();
        std::memcpy(Block(context->rfd_head[index % context->rfd_count].rfd), header, sizeof(header));
        break;
      }
      case 1: {
        std::uint32_t dump[FE100_DUMPED_COUNTERS + 1];
        for (std::uint32_t& word : dump) word = in.Word();
        std::memcpy(Block(context->statistics), dump, sizeof(dump));
        break;
      }
      case 2:
        device.csr().ru_status = in.Byte();
        break;
      case 3:
        Receive(adapter, in, expected_received);
        break;
      case 4:
        Counts(adapter);
        break;
      case 5:
        Statistics(adapter, in);
        break;
      case 6: {
        const std::uint8_t index = in.Byte();
        const std::uint16_t status = in.Half();
        std::memcpy(Block(context->cb_head[index % context->cb_count].cb), &status, sizeof(status));
        break;
      }
      default: {
        const std::uint32_t length = in.Half() % 1700;
        std::vector<std::uint8_t> frame(std::max<std::uint32_t>(length, 1), 0x5A);
        (void)HwlTransmitData(adapter, frame.data(), length, nullptr);
        break;
      }
    }
    CheckRings(context);
    fuzz::Check(context->totals[FE100_TOTAL_RX_BYTES] == expected_received,
                "the received total is not the counts taken");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Device& device = Device::Get();
  fuzz::RunMachine::Get().BeginInput();
  Fe100Context* context = Fe100Ctx(device.adapter());
  if ((data[0] & 1) != 0) context->started = 0;
  context->receive_started = (data[0] & 2) != 0 ? 1 : 0;
  Input in(data + 1, size - 1);
  Run(device, in);
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
