// The server family's virtual functions as the PCI platform sees them: the
// SR-IOV capability, the space BAR 1 holds for the VFs' windows, and the
// Lan1gVf models that VF enable makes.
#include <algorithm>
#include <bit>
#include <memory>

#include "sim/devices/lan1g/lan1g_internal.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/devices/sriov_vfs.h"
#include "sim/machine.h"

namespace sim {
namespace {

constexpr std::uint32_t kSupportedPages = 0x553;  // 4K, 8K, 64K, 256K, 1M, 4M
constexpr std::uint32_t kVfMsixBytes = 0x8000;    // per VF: its MSI-X window and as much again
// The VFs' device IDs: MAC types 32 (of type 26) and 33 (of 28 and 29).
constexpr std::uint16_t kCalbrinVf = 0x1200;
constexpr std::uint16_t kTamsinVf = 0x1210;

}  // namespace

void Lan1g::UseSriov(std::uint16_t total_vfs, std::uint32_t page_size) {
  SriovSettings settings;
  settings.total_vfs = std::clamp<std::uint16_t>(total_vfs, 1, static_cast<std::uint16_t>(lan1g_vf::kPfVfs - 1));
  settings.first_offset = 0x80;
  settings.stride = 2;
  settings.vf_device_id = state_->mac_type == 26 ? kCalbrinVf : kTamsinVf;
  settings.supported_page_sizes = kSupportedPages;
  settings.system_page_size = (page_size & kSupportedPages) != 0 && std::has_single_bit(page_size) ? page_size : 1;
  settings.vf_bar_bytes[0] = static_cast<std::uint32_t>(Lan1gVf::kWindowBytes);
  settings.vf_bar_bytes[3] = kVfMsixBytes;
  state_->sriov_settings = settings;
}

// BAR 1 takes, while the VFs are off, room for every VF's register window
// and twice that for their MSI-X windows at the page size it starts with;
// software moves it into VF BAR 0 before it enables them. It answers
// nothing itself.
void Lan1g::AttachSriov(PciFunction& function) {
  state_->sriov = std::make_unique<Sriov>(function, kSriovCapability, *state_->sriov_settings);
  if (function.bars[1]) return;  // a flash has it: software finds another place
  const std::uint64_t window = std::max<std::uint64_t>(Lan1gVf::kWindowBytes, state_->sriov->PageBytes());
  const std::uint64_t bytes = std::bit_ceil(3 * state_->sriov_settings->total_vfs * window);
  DeviceAccess room;
  room.read = [](std::uint64_t, int width) { return WidthMask(width); };
  room.write = [](std::uint64_t, std::uint64_t, int) {};
  function.DeclareBar(1, BarKind::kMemory32, std::min<std::uint64_t>(bytes, 0x80000000u), false, std::move(room));
}

void Lan1g::Placed(Machine& machine) {
  if (!state_->sriov) return;
  state_->sriov->Connect(machine.pci(), location, SriovVfModels(machine, *this, state_->sriov_vfs));
}

Sriov* Lan1g::sriov() const { return state_->sriov.get(); }
Lan1gVf* Lan1g::sriov_vf(std::uint32_t n) const {
  return n < state_->sriov_vfs.size() ? state_->sriov_vfs[n] : nullptr;
}

}  // namespace sim
