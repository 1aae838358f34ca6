// The PF's side of its virtual functions' traffic (velnik and later): the
// VFs' counters it keeps, the frames the pools sort to a VF's first queue,
// the frames a VF's queues send, and the registers the enabling of VFs
// writes: kept as written, the indirect window onto per-VF registers, and
// the aliases of the first 16 receive queues' split control and ordering
// inside their queue blocks (where a VF's window puts them).
//
// Sorting: while multiple-queue control has bits 1 and 3 set (the pools'
// mode), a frame taken past the address filters whose destination a valid
// receive-address entry holds goes to the lowest pool of those entries'
// pool bits (0xA600 + 8i: pools 0-31, + 4: 32-63) whose VF is attached and
// whose first queue (4n) is enabled, counted in that VF's counters; none:
// the PF's own queues take it as they would without the pools.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/devices/blocks/receive_filter/receive_filter.h"
#include "sim/devices/lan10g/lan10g_internal.h"
#include "sim/devices/lan10g/lan10g_vf.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr std::uint32_t kPoolsMode = 0xA;  // multiple-queue control bits 1 and 3
constexpr std::uint32_t kIndirectControl = 0x11088;
constexpr std::uint32_t kIndirectData = 0x1108C;
constexpr std::uint32_t kIndirectOn = 0x80000000;
constexpr std::uint32_t kVirtualisationMisc = 0x00898;
// Receive queues whose split control and ordering live outside their block.
constexpr std::uint32_t kAliasedQueues = 16;
constexpr std::uint32_t kBlockSplitControl = 0x14;
constexpr std::uint32_t kBlockOrdering = 0x0C;

bool Broadcast(std::span<const std::uint8_t> frame) {
  for (std::size_t i = 0; i < 6; ++i) {
    if (frame[i] != 0xFF) return false;
  }
  return true;
}

}  // namespace

void AddLan10gVfTrafficRows(std::vector<Register>& rows) {
  AddPlainRow(rows, "PFVTMISC", kVirtualisationMisc);
  AddPlainRow(rows, "PCIE_COMPLETION", kCompletionControl);
  AddPlainRow(rows, "PFVFINDIRECT", kIndirectControl);
  AddPlainRow(rows, "PFVFINDIRECT_DATA", kIndirectData);
  for (std::uint32_t q = 0; q < kAliasedQueues; ++q) {
    AddPlainRow(rows, "SRRCTL", ReceiveQueue(q) + kBlockSplitControl);
    AddPlainRow(rows, "DCA_RXCTRL", ReceiveQueue(q) + kBlockOrdering);
  }
}

void Lan10g::AddVfTraffic() {
  // The indirect window: while its control has bit 31, the data register is
  // the word the control's other bits name (VF << 16 | register << 2);
  // otherwise a word of its own.
  const auto word = [this](RegisterFile& file) -> std::uint32_t& {
    const auto control = static_cast<std::uint32_t>(file.Value(kIndirectControl));
    return state_->vf_indirect[(control & kIndirectOn) != 0 ? control & ~kIndirectOn : kIndirectOn];
  };
  registers.OnRead(kIndirectData, [word](RegisterFile& file, std::uint32_t offset) { file.Set(offset, word(file)); });
  registers.OnWrite(kIndirectData, [word](RegisterFile& file, std::uint32_t, std::uint64_t written) {
    word(file) = static_cast<std::uint32_t>(written);
  });
  for (std::uint32_t q = 0; q < kAliasedQueues; ++q) {
    for (const auto& [alias, at] : {std::pair{ReceiveQueue(q) + kBlockSplitControl, SplitReceiveControl(q)},
                                    std::pair{ReceiveQueue(q) + kBlockOrdering, ReceiveOrdering(q)}}) {
      registers.OnRead(alias, [at](RegisterFile& file, std::uint32_t offset) { file.Set(offset, file.Value(at)); });
      registers.OnWrite(alias, [at](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
        file.Set(at, written);
        file.Set(offset, written);
      });
    }
  }
}

std::optional<std::uint32_t> Lan10g::VfPoolOf(std::span<const std::uint8_t> frame) const {
  if (personality == Lan10gPersonality::kDorran ||
      (registers.Value(kMultipleQueueControl) & kPoolsMode) != kPoolsMode) {
    return std::nullopt;
  }
  const ReceiveAddressEntries entries{.count = receive_addresses(), .low_word = ReceiveAddress};
  const std::uint64_t pools = MatchReceivePools(registers, entries, frame, [this](std::uint32_t i) {
    return (registers.Value(kPoolBits + 8 * i) & 0xFFFFFFFF) | registers.Value(kPoolBits + 8 * i + 4) << 32;
  });
  for (std::uint32_t n = 0; n < lan10g_vf::kPfVfs; ++n) {
    const std::uint32_t queue = lan10g_vf::kQueuesEach * n;
    if ((pools >> n & 1) != 0 && state_->vfs[n] != nullptr && queue < receive_queues() &&
        state_->rings->Enabled(false, queue)) {
      return n;
    }
  }
  return std::nullopt;
}

void Lan10g::VfReceived(std::uint32_t n, std::span<const std::uint8_t> frame) {
  CountVf(n, lan10g_vf::kPacketsReceived, 1);
  CountVf(n, lan10g_vf::kOctetsReceived, static_cast<std::uint32_t>(frame.size()));
  if ((frame[0] & 1) != 0 && !Broadcast(frame)) CountVf(n, lan10g_vf::kMulticastReceived, 1);
}

// A frame of an attached VF's queue (VF 0's are the PF's first four).
void Lan10g::VfSent(std::uint32_t queue, std::span<const std::uint8_t> frame) {
  const std::uint32_t n = queue / lan10g_vf::kQueuesEach;
  if (personality == Lan10gPersonality::kDorran || n >= lan10g_vf::kPfVfs || state_->vfs[n] == nullptr) return;
  CountVf(n, lan10g_vf::kPacketsTransmitted, 1);
  CountVf(n, lan10g_vf::kOctetsTransmitted, static_cast<std::uint32_t>(frame.size()));
}

void Lan10g::CountVf(std::uint32_t n, std::uint32_t counter, std::uint32_t by) {
  SetVfCounter(n, counter, VfCounter(n, counter) + by);  // wraps like the hardware's
}

std::uint32_t Lan10g::VfCounter(std::uint32_t n, std::uint32_t counter) const {
  const std::optional<std::uint32_t> at = lan10g_vf::PfOffset(counter, n);
  return at && registers.Holds(*at) ? static_cast<std::uint32_t>(registers.Value(*at)) : 0;
}

void Lan10g::SetVfCounter(std::uint32_t n, std::uint32_t counter, std::uint32_t value) {
  const std::optional<std::uint32_t> at = lan10g_vf::PfOffset(counter, n);
  if (at && registers.Holds(*at)) registers.Set(*at, value);
}

}  // namespace sim
