// The PF's side of its virtual functions' traffic: which VFs are attached,
// the per-VF gates (0xC8C receive, 0xC90 transmit), VF frames sent through
// the port, and frames the receive side sorts to the VFs by the pool bits
// of the receive-address entries their destination matches.
//
// Sorting: a frame whose destination matches valid entries carrying pool
// bits (18-25: VFs 0-7) goes to each of those VFs whose receive is on (its
// 0xC8C bit and its queue 0 enabled), and then not to the PF; when none of
// them receives, it stays with the PF (whose own address the enabling may
// mark with VF 0's pool). A broadcast goes to the PF and to every VF whose
// receive is on.
#include <algorithm>
#include <cstdint>
#include <span>

#include "sim/devices/lan1g/lan1g_internal.h"
#include "sim/devices/lan1g/lan1g_vf.h"

namespace sim {
namespace {

constexpr std::uint32_t kTransmitControl = 0x0400;
constexpr std::uint32_t kTransmitEnable = 0x2;
constexpr std::uint32_t kVfReceiveEnables = 0x0C8C;
constexpr std::uint32_t kVfTransmitEnables = 0x0C90;
constexpr std::uint32_t kGoodTransmitted = 0x4080;
constexpr std::uint32_t kTotalTransmitted = 0x40D4;
constexpr std::uint32_t kPoolShift = 18;
constexpr std::uint32_t kPoolMask = 0xFF;  // eight pools
constexpr std::uint32_t kLinkBits = lan1g::kLinkUp | lan1g::kFullDuplex | lan1g::kSpeed100 | lan1g::kSpeed1000;

bool Bit(std::uint64_t value, std::uint32_t bit) { return bit < 32 && (value >> bit & 1) != 0; }

}  // namespace

void Lan1g::AddVfTraffic() {
  // A gate opening lets through what the VFs posted meanwhile.
  const auto release = [this](RegisterFile&, std::uint32_t, std::uint64_t) {
    for (Lan1gVf* vf : state_->vfs) {
      if (vf != nullptr) vf->rings().TransmitAll();
    }
  };
  if (registers.Holds(kVfTransmitEnables)) registers.AlsoOnWrite(kVfTransmitEnables, release);
  if (registers.Holds(kTransmitControl)) registers.AlsoOnWrite(kTransmitControl, release);
}

void Lan1g::AttachVf(Lan1gVf& vf, std::uint32_t number) {
  if (number >= state_->vfs.size()) return;
  if (state_->vfs[number] == &vf) return;
  if (vf.pf_ != nullptr) vf.pf_->DetachVf(vf.number_);
  DetachVf(number);
  vf.Plug(UseMailbox(), number);
  vf.pf_ = this;
  state_->vfs[number] = &vf;
}

void Lan1g::DetachVf(std::uint32_t number) {
  if (number >= state_->vfs.size() || state_->vfs[number] == nullptr) return;
  Lan1gVf* vf = state_->vfs[number];
  state_->vfs[number] = nullptr;
  vf->Unplug();
  vf->pf_ = nullptr;
}

std::uint32_t Lan1g::LinkStatus() {
  UpdateLink();
  return static_cast<std::uint32_t>(registers.Value(lan1g::kStatus)) & kLinkBits;
}

bool Lan1g::VfTransmitAllowed(std::uint32_t number) const {
  return registers.Holds(kVfTransmitEnables) && Bit(registers.Value(kVfTransmitEnables), number) &&
         (registers.Value(kTransmitControl) & kTransmitEnable) != 0;
}

bool Lan1g::VfReceiveAllowed(std::uint32_t number) const {
  return registers.Holds(kVfReceiveEnables) && Bit(registers.Value(kVfReceiveEnables), number);
}

void Lan1g::SendFromVf(std::span<const std::uint8_t> frame) {
  AddCount(kGoodTransmitted, 1);
  AddCount(kTotalTransmitted, 1);
  wire.Send(frame);
}

bool Lan1g::SortToVfs(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info) {
  if (frame.size() < 6 ||
      std::all_of(state_->vfs.begin(), state_->vfs.end(), [](const Lan1gVf* vf) { return vf == nullptr; })) {
    return false;
  }
  const bool broadcast = std::all_of(frame.begin(), frame.begin() + 6, [](std::uint8_t b) { return b == 0xFF; });
  std::uint32_t pools = 0;
  if (broadcast) {
    pools = ~0u;
  } else {
    pools = MatchingAddressEntries(frame).value_or(0) >> kPoolShift & kPoolMask;
  }
  bool taken = false;
  for (std::uint32_t n = 0; n < state_->vfs.size(); ++n) {
    if (Bit(pools, n) && state_->vfs[n] != nullptr && state_->vfs[n]->Take(frame, info)) taken = true;
  }
  return taken && !broadcast;
}

Lan1gVf* Lan1g::vf(std::uint32_t number) const {
  return number < state_->vfs.size() ? state_->vfs[number] : nullptr;
}

}  // namespace sim
