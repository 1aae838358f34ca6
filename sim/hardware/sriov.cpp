#include "sim/hardware/sriov.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "sim/core/fault.h"

namespace sim {

using namespace sriov;

Sriov::Sriov(PciFunction& pf, std::uint32_t offset, const SriovSettings& settings)
    : pf_(pf), offset_(offset), settings_(settings) {
  if (offset % 4 != 0 || offset < 0x100 || offset + kSize > pf.config.size()) {
    MachineFault("a device model places an SR-IOV capability at " + std::to_string(offset) +
                 ", outside the extended configuration space");
  }
  const std::uint32_t at = offset;
  pf.Set(at + kHeader,
         kCapabilityId | (settings.version & 0xFu) << 16 | static_cast<std::uint32_t>(settings.next & 0xFFF) << 20, 4);
  pf.Set(at + kCapabilities, 0, 4);
  pf.Set(at + kControl, 0, 4);  // control and status
  pf.Set(at + kInitialVfs, settings.initial_vfs != 0 ? settings.initial_vfs : settings.total_vfs, 2);
  pf.Set(at + kTotalVfs, settings.total_vfs, 2);
  pf.Set(at + kNumVfs, 0, 4);  // NumVFs and the function dependency link
  pf.Set(at + kFirstOffset, settings.first_offset, 2);
  pf.Set(at + kStride, settings.stride, 2);
  pf.Set(at + kVfDeviceId - 2, static_cast<std::uint32_t>(settings.vf_device_id) << 16, 4);
  pf.Set(at + kSupportedPageSizes, settings.supported_page_sizes, 4);
  pf.Set(at + kSystemPageSize, settings.system_page_size, 4);
  for (std::uint32_t reg = 0; reg < kSize; reg += 4) pf.SetMasks(at + reg, 4, 0);
  pf.SetMasks(at + kControl, 2, kWritableControl);
  pf.SetMasks(at + kNumVfs, 2, 0xFFFF);
  pf.SetMasks(at + kSystemPageSize, 4, settings.supported_page_sizes);
  for (std::uint32_t bar = 0; bar < 6; ++bar) {
    // 32-bit memory BARs: the type bits read 0 and stay so.
    pf.Set(at + kVfBar0 + 4 * bar, 0, 4);
    if (settings.vf_bar_bytes[bar] != 0) pf.SetMasks(at + kVfBar0 + 4 * bar, 4, ~0xFu);
  }
  std::copy_n(pf.config.begin() + at, kSize, reset_.begin());
  pf.on_write = [this, before = std::move(pf.on_write)](PciFunction& f, std::uint32_t written, std::uint32_t value,
                                                         int width) {
    if (before) before(f, written, value, width);
    if (written < offset_ + kSize && written + static_cast<std::uint32_t>(width) > offset_) Follow();
  };
  pf.on_reset = [this, before = std::move(pf.on_reset)](PciFunction& f) {
    if (before) before(f);
    Reset();
  };
}

void Sriov::Connect(Pci& pci, std::uint32_t pf_key, SriovPersonality personality) {
  pci_ = &pci;
  pf_key_ = pf_key;
  personality_ = std::move(personality);
  Follow();
}

void Sriov::Reset() {
  std::copy(reset_.begin(), reset_.end(), pf_.config.begin() + offset_);
  Follow();
}

std::uint32_t Sriov::VfKey(std::uint32_t n) const {
  const std::uint32_t value = (Reg(kFirstOffset, 2) / 8 + n * Reg(kStride, 2)) & 0x7F;
  const std::uint32_t device = value & 0x1F;
  const std::uint32_t function = (value >> 5) | (pf_key_ & 1) << 2;
  return Pci::Key(pf_key_ >> 8, device, function);
}

std::uint64_t Sriov::PageBytes() const {
  const std::uint32_t page = Reg(kSystemPageSize, 4);
  return page == 0 ? kPageBytes : kPageBytes << std::countr_zero(page);
}

std::uint64_t Sriov::VfStride(int bar) const {
  return std::max<std::uint64_t>(settings_.vf_bar_bytes[static_cast<std::size_t>(bar)], PageBytes());
}

Sriov::Wanted Sriov::Asked() const {
  Wanted wanted;
  const std::uint32_t control = Reg(kControl, 2);
  if ((control & kVfEnable) == 0) return wanted;
  wanted.count = std::min(Reg(kNumVfs, 2), Reg(kTotalVfs, 2));
  wanted.memory = (control & kVfMemoryEnable) != 0;
  for (std::uint32_t bar = 0; bar < 6; ++bar) wanted.bars[bar] = Reg(kVfBar0 + 4 * bar, 4) & ~0xFu;
  wanted.page = PageBytes();
  return wanted;
}

// The VFs follow the registers: any change of what they ask for while VFs
// are on makes them again (a count or a window may only change while off).
void Sriov::Follow() {
  if (pci_ == nullptr) return;
  const Wanted wanted = Asked();
  if (wanted == now_) return;
  for (std::uint32_t n = static_cast<std::uint32_t>(made_.size()); n-- > 0;) Remove(n);
  made_.clear();
  now_ = wanted;
  for (std::uint32_t n = 0; n < wanted.count; ++n) Create(n);
}

void Sriov::Create(std::uint32_t n) {
  const std::uint32_t key = VfKey(n);
  made_.emplace_back();
  if (key == pf_key_ || pci_->Find(key) != nullptr) return;  // the place is taken: no such VF
  PciFunction& vf = pci_->Add(key >> 8, (key >> 3) & 0x1F, key & 7, static_cast<std::uint16_t>(pf_.Get(0, 2)),
                              settings_.vf_device_id);
  made_.back() = key;
  vf.Set(0x08, pf_.Dword(0x08), 4);  // class and revision
  vf.Set(0x2C, pf_.Dword(0x2C), 4);  // subsystem
  if (personality_.create) personality_.create(vf, key, n);
  for (std::uint32_t bar = 0; bar < 6; ++bar) {
    if (!vf.bars[bar] || vf.bars[bar]->kind != BarKind::kMemory32 || now_.bars[bar] == 0 ||
        settings_.vf_bar_bytes[bar] == 0) {
      continue;
    }
    const std::uint64_t address = now_.bars[bar] + n * VfStride(static_cast<int>(bar));
    if (address + vf.bars[bar]->size - 1 > 0xFFFFFFFFu) continue;  // past the 32-bit space: nowhere
    pci_->ConfigWrite(key, kPciFirstBar + 4 * bar, static_cast<std::uint32_t>(address), 4);
  }
  pci_->ConfigWrite(key, kPciCommand, kPciBusMaster | (now_.memory ? kPciDecodeMemory : 0u), 2);
  // Software moves none of it: the windows follow the PF's registers.
  for (std::uint32_t bar = 0; bar < 6; ++bar) vf.SetMasks(kPciFirstBar + 4 * bar, 4, 0);
  vf.SetMasks(kPciCommand, 2, kPciBusMaster);
}

void Sriov::Remove(std::uint32_t n) {
  if (!made_[n]) return;
  const std::uint32_t key = *made_[n];
  PciFunction* vf = pci_->Find(key);
  if (vf == nullptr) return;
  vf->SetMasks(kPciCommand, 2, kPciDecodeMemory | kPciBusMaster);
  pci_->ConfigWrite(key, kPciCommand, 0, 2);  // its windows stop decoding
  if (personality_.remove) personality_.remove(key, n);
  pci_->functions.erase(key);
}

}  // namespace sim
