// The gigabit module's packet-buffer split and the maximum packet size it
// allows.
#include <algorithm>

#include "gbe1_i_fifo.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr std::uint32_t kPacketBufferSplit = 0x01000;  // bits 0-9 receive KB; 16-31 transmit KB (hardware's)
constexpr std::uint32_t kEarlyReceive = 0x02008;
constexpr std::uint32_t kEarlyReceiveThreshold = 0x1FFF;
constexpr std::uint32_t kEarlyReceiveValue = 0x100;

constexpr std::uint32_t kReceiveMinimumKb = 8;
constexpr std::uint32_t kPacketLimit = 16367;
constexpr std::uint32_t kFrameOverhead = 17;
constexpr std::uint32_t kJumboLimit = 9216;
constexpr std::uint32_t kVexaLimit = 1500;
constexpr std::uint32_t kBaltreelan2Limit = 0x5800;

// The split of mode 0 by MAC code.
struct SplitRow {
  std::uint32_t first;  // MAC codes
  std::uint32_t last;
  std::uint32_t receive_kb;
  bool needs_io_base = false;  // written only on an adapter with an I/O base
  bool early_receive = false;  // the early receive threshold first
  const char* trace = "";
};
constexpr SplitRow kSplits[] = {
    {.first = GBE1_CODE_PLIMSBY, .last = GBE1_CODE_PLIMSBY, .receive_kb = 40,
     .trace = "Setting PBA to 40k Rx, 24k TX.\n"},
    {.first = GBE1_CODE_COBBET, .last = GBE1_CODE_LOMREY, .receive_kb = 40,
     .trace = "Setting PBA to 40k Rx, 24k TX.\n"},
    {.first = GBE1_CODE_FENLOW, .last = GBE1_CODE_FENLOW, .receive_kb = 40, .needs_io_base = true,
     .trace = "Setting PBA to 40k Rx, 24k TX.\n"},
    {.first = GBE1_CODE_SARROW, .last = GBE1_CODE_SARROW, .receive_kb = 40,
     .trace = "Setting PBA to 40k Rx, 24k TX.\n"},
    {.first = GBE1_CODE_NESSIL, .last = GBE1_CODE_NESSIL, .receive_kb = 24,
     .trace = "Setting PBA to 24k Rx, 16k TX.\n"},
    {.first = GBE1_CODE_DUNVICK, .last = GBE1_CODE_DUNVICK, .receive_kb = 32,
     .trace = "Setting PBA to 32k Rx, 16k TX.\n"},
    {.first = GBE1_CODE_PRATTONLAN, .last = GBE1_CODE_PRATTONLAN, .receive_kb = 32,
     .trace = "Setting PBA to 32k Rx, 16k TX.\n"},
    {.first = GBE1_CODE_PELLAM, .last = GBE1_CODE_PELLAM, .receive_kb = 32,
     .trace = "Setting PBA to 32k Rx, 16k TX.\n"},
    {.first = GBE1_CODE_OMBREY, .last = GBE1_CODE_OMBREY, .receive_kb = 16,
     .trace = "Setting PBA to 16k Rx, 16k TX.\n"},
    {.first = GBE1_CODE_RALVO, .last = GBE1_CODE_RALVO, .receive_kb = 20, .trace = "Setting PBA to 20k Rx, 20k TX.\n"},
    {.first = GBE1_CODE_BALTREELAN, .last = GBE1_CODE_BALTREELAN, .receive_kb = 10,
     .trace = "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
    {.first = GBE1_CODE_BALTREELAN_2, .last = GBE1_CODE_TOLLANDLAN, .receive_kb = 6, .early_receive = true,
     .trace = "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
    {.first = GBE1_CODE_STRELL2LAN, .last = GBE1_CODE_STRELL_YORVEL, .receive_kb = 18,
     .trace = "Setting PBA to 18k Rx, 14k TX.\n"},
};

const SplitRow* SplitOf(std::uint32_t code) {
  for (const SplitRow& row : kSplits) {
    if (code >= row.first && code <= row.last) return &row;
  }
  return nullptr;
}

void WriteSplit(HwlAdapter* adapter, std::uint32_t receive_kb) {
  WriteMac(adapter, kPacketBufferSplit, receive_kb);  // the split is read back below
}

void SetSplitForCode(HwlAdapter* adapter) {
  const SplitRow* row = SplitOf(Gbe1MacCode(adapter));
  if (row == nullptr) {
    HwlDebugPrint(GBE1_TRACE_INIT, "PBA no match for mactype, leaving at default.\n");
    return;
  }
  if (row->needs_io_base && adapter->IoBase == 0) return;
  if (row->early_receive) WriteMac(adapter, kEarlyReceive, kEarlyReceiveValue);
  WriteSplit(adapter, row->receive_kb);
  HwlDebugPrint(GBE1_TRACE_INIT, "%s", row->trace);
}

// The two shares of the split register in bytes, each as the 16-bit number
// the hardware's fields give.
struct Shares {
  std::uint16_t receive;
  std::uint16_t transmit;
};
Shares ReadShares(HwlAdapter* adapter) {
  std::uint32_t split = 0;
  if (HwlReadMacRegister32(adapter, kPacketBufferSplit, &split) != HWL_SUCCESS) split = 0;
  return {.receive = static_cast<std::uint16_t>((split & 0x3FF) * 1024),
          .transmit = static_cast<std::uint16_t>((split >> 16) * 1024)};
}

}  // namespace

HWL_STATUS HwlGbe1GetFifoSize(HwlAdapter* adapter, std::uint32_t mode) {
  if (!Gbe1Hw(adapter)->mac.fpga_platform && !Gbe1IsCalbrinOrLater(Gbe1MacCode(adapter))) {
    if (mode == 1) {
      HwlDebugPrint(GBE1_TRACE_INIT, "Setting PBA to 0x%08x RX Min\n", kReceiveMinimumKb);
      WriteSplit(adapter, kReceiveMinimumKb);
    } else if (mode == 2) {
      const std::uint32_t size = HwlGetPacketBufferSize(adapter);
      HwlDebugPrint(GBE1_TRACE_INIT, "Part has a 0x%08x sized FIFO\n", size);
      if (size == 0) {
        HwlDebugPrint(GBE1_TRACE_INIT, "ERROR: FIFO Size not set in HwlGbe1GetFifoSize, not changing PBA\n");
      } else {
        const std::uint32_t receive_kb = (size >> 10) - kReceiveMinimumKb;
        HwlDebugPrint(GBE1_TRACE_INIT, "Setting PBA to 0x%08x RX Max\n", receive_kb);
        WriteSplit(adapter, receive_kb);
      }
    } else {
      SetSplitForCode(adapter);
    }
  }
  (void)HwlGbe1GetMaxPacketSize(adapter, nullptr);  // it only refreshes the adapter's field
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetMaxPacketSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  const std::uint32_t limit = std::min(HwlGetMaximumDmaAllocationSize(), kPacketLimit);
  adapter->MaxPacketSize = limit;

  bool early_receive = false;
  if (Gbe1IsChipset(code)) {
    std::uint32_t threshold = 0;
    early_receive = HwlReadMacRegister32(adapter, kEarlyReceive, &threshold) == HWL_SUCCESS &&
                    (threshold & kEarlyReceiveThreshold) != 0;
  }
  if (!Gbe1IsCalbrinOrLater(code)) {
    const Shares shares = ReadShares(adapter);
    HwlDebugPrint(GBE1_TRACE_INIT, "RxPba is 0x%x, TxPba is 0x%x\n", shares.receive, shares.transmit);
    const std::uint32_t share = early_receive ? shares.transmit : std::min(shares.receive, shares.transmit);
    // A share too small for the frame overhead leaves no room for a packet.
    if (share < adapter->MaxPacketSize) adapter->MaxPacketSize = share > kFrameOverhead ? share - kFrameOverhead : 0;
  }
  if (code >= GBE1_CODE_BALTREELAN) adapter->MaxPacketSize = std::min(adapter->MaxPacketSize, kJumboLimit);
  if (Gbe1IsChipset(code) && Gbe1Hw(adapter)->phy.type == lan1g_phy_vexa) {
    adapter->MaxPacketSize = std::min(adapter->MaxPacketSize, kVexaLimit);
  }
  if (size != nullptr) *size = limit;
  return HWL_SUCCESS;
}

std::uint32_t _HwlGbe1GetPacketBufferSize(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return 0;
  const Shares shares = ReadShares(adapter);
  const std::uint32_t size = std::uint32_t{shares.receive} + shares.transmit;
  if (Gbe1Hw(adapter)->mac.type == lan1g_baltreelan_2) return std::min(size, kBaltreelan2Limit);
  return size;
}

std::uint32_t _HwlGbe1GetPacketBufferReceiveBytes(HwlAdapter* adapter) { return ReadShares(adapter).receive; }
std::uint32_t _HwlGbe1GetPacketBufferTransmitBytes(HwlAdapter* adapter) { return ReadShares(adapter).transmit; }
