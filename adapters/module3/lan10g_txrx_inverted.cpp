// The descriptor rings' two forms: plain, and the first dorran silicon's
// bit-inverted rings.
//
// Whether a descriptor was written back is read from its buffer address's
// high byte, a word the device controls: it decides only whether the copy
// is complemented, never where anything is read or written.
#include "lan10g_txrx_inverted.h"

#include <cstring>

#include "hwl_defaults.h"
#include "lan10g_mac_codes.h"

namespace {

constexpr std::uint32_t kDescriptorBytes = 16;

HWL_DEVICE_ADDRESS SlotAddress(const void* ring, std::uint32_t index) {
  return reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + HWL_DEVICE_ADDRESS{index} * kDescriptorBytes;
}

}  // namespace

Lan10gRingForm Lan10gRingFormOf(HwlAdapter* adapter) {
  const bool first_silicon = adapter != nullptr && Lan10gIsDorran(adapter->MacType) && adapter->RevisionId == 0;
  return first_silicon ? Lan10gRingForm::kInverted : Lan10gRingForm::kPlain;
}

void Lan10gReadRingDescriptor(const void* ring, std::uint32_t index, Lan10gRingForm form, std::uint32_t (&words)[4],
                              bool* inverted) {
  const void* read = _HwlReadDescriptor(SlotAddress(ring, index), words, 0, 0);
  if (read != words) std::memcpy(words, read, sizeof(words));
  const bool still = form == Lan10gRingForm::kInverted && Lan10gIsStillInverted(words);
  if (still) Lan10gComplement(words);
  if (inverted != nullptr) *inverted = still;
}

void Lan10gWriteRingDescriptor(const void* ring, std::uint32_t index, Lan10gRingForm form,
                               const std::uint32_t (&words)[4]) {
  std::uint32_t placed[4] = {words[0], words[1], words[2], words[3]};
  if (form == Lan10gRingForm::kInverted) Lan10gComplement(placed);
  _HwlWriteDescriptor(SlotAddress(ring, index), placed, 0, 0);
}
