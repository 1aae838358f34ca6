// The 10-gigabit VFs as the PCI platform sees them: the SR-IOV capability
// and the Lan10gVf models that VF enable makes, each attached to its PF.
#include <algorithm>
#include <bit>
#include <memory>

#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan10g/lan10g_internal.h"
#include "sim/devices/lan10g/lan10g_vf.h"
#include "sim/devices/sriov_vfs.h"
#include "sim/machine.h"

namespace sim {
namespace {

constexpr std::uint32_t kSupportedPages = 0x553;  // 4K, 8K, 64K, 256K, 1M, 4M
// The VFs' device IDs by their PF's generation.
constexpr std::uint16_t kVelnikVf = 0x5300;
constexpr std::uint16_t kTessalVf = 0x5500;
constexpr std::uint16_t kOrvikVf = 0x5700;

}  // namespace

void Lan10g::UseSriov(std::uint16_t total_vfs, std::uint32_t page_size, std::uint16_t first_offset,
                      std::uint16_t stride) {
  SriovSettings settings;
  // One pool stays the PF's.
  settings.total_vfs = std::clamp<std::uint16_t>(total_vfs, 1, static_cast<std::uint16_t>(lan10g_vf::kPfVfs - 1));
  settings.first_offset = first_offset;
  settings.stride = stride;
  settings.vf_device_id = personality == Lan10gPersonality::kTessal ? kTessalVf
                          : personality == Lan10gPersonality::kOrvik ? kOrvikVf
                                                                      : kVelnikVf;
  settings.supported_page_sizes = kSupportedPages;
  settings.system_page_size = (page_size & kSupportedPages) != 0 && std::has_single_bit(page_size) ? page_size : 1;
  settings.vf_bar_bytes[0] = static_cast<std::uint32_t>(Lan10gVf::kWindowBytes);
  state_->sriov_settings = settings;
}

void Lan10g::AttachSriov(PciFunction& function) {
  state_->sriov = std::make_unique<Sriov>(function, kSriovCapability, *state_->sriov_settings);
  if (sriov_vf_bar0) function.Set(kSriovCapability + sriov::kVfBar0, *sriov_vf_bar0, 4);
}

void Lan10g::PlaceSriov(Machine& machine) {
  if (!state_->sriov) return;
  UseMailbox();
  for (std::uint32_t n : scripted_vfs) {
    if (n < lan10g_vf::kPfVfs) UseMailboxResponder().script.vfs.push_back(n);
  }
  state_->sriov->Connect(machine.pci(), location, SriovVfModels(machine, *this, state_->sriov_vfs));
}

Sriov* Lan10g::sriov() const { return state_->sriov.get(); }
Lan10gVf* Lan10g::sriov_vf(std::uint32_t n) const {
  return n < state_->sriov_vfs.size() ? state_->sriov_vfs[n] : nullptr;
}

}  // namespace sim
