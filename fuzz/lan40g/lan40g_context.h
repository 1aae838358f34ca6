// A 40-gigabit shared-code context for the fuzz targets: an adapter record
// whose MAC register entries are the target's own, and a zero-filled
// context on it. Both go with it; no adapter is opened.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "hwl_adapter.h"
#include "hwl_internal.h"
#include "shared/lan40g/lan40g_device_ids.h"
#include "shared/lan40g/lan40g_hw.h"
#include "shared/lan40g/lan40g_polls.h"

namespace fuzz {

class Lan40gContext {
 public:
  using ReadRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t* value);
  using WriteRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t value);

  Lan40gContext(ReadRegister read, WriteRegister write) : hw_(std::make_unique<lan40g_hw>()) {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    adapter_->Operations.ReadMacRegister32 = read;
    adapter_->Operations.WriteMacRegister32 = write;
    Reset();
  }
  ~Lan40gContext() { _HwlFreeAdapterHandle(adapter_); }
  Lan40gContext(const Lan40gContext&) = delete;
  Lan40gContext& operator=(const Lan40gContext&) = delete;

  lan40g_hw* hw() { return hw_.get(); }
  // The context zero-filled again, on the adapter record, as a PF.
  void Reset() {
    *hw_ = {};
    hw_->adapter = adapter_;
    hw_->vendor_id = LAN40G_VENDOR_ID;
    hw_->device_id = lan40g_device_ids[0].device_id;
    hw_->mac_type = LAN40G_MAC_PF;
  }

 private:
  HwlAdapter* adapter_ = nullptr;
  std::unique_ptr<lan40g_hw> hw_;
};

// The firmware's side of an event: receive slot `slot` (modulo the ring)
// filled with `fill` and its descriptor given the event's fields, whatever
// the host lent there. The slot after it; `slot` itself while the ring is
// down.
inline std::uint32_t PostReceiveEvent(lan40g_hw* hw, std::uint32_t slot, std::uint16_t opcode, std::uint16_t retval,
                                      std::uint16_t datalen, std::uint16_t flags, std::uint8_t fill) {
  lan40g_aq_queue& arq = hw->arq;
  if (arq.count == 0) return slot;
  slot %= arq.count;
  HwlFillMappedMemory(arq.buffers[slot].va, fill, static_cast<std::uint32_t>(arq.buffers[slot].size));
  lan40g_aq_descriptor desc;
  HwlCopyFromMappedMemory(&desc, arq.ring.va + slot * 32, 32);
  desc.opcode = opcode;
  desc.retval = retval;
  desc.datalen = datalen;
  desc.flags = flags;
  HwlCopyToMappedMemory(arq.ring.va + slot * 32, &desc, 32);
  return (slot + 1) % arq.count;
}

// Puts the poll counts back as the input found them: an input may shorten
// them for its own run.
class Lan40gPollsRestore {
 public:
  Lan40gPollsRestore() : saved_(lan40g_polls) {}
  ~Lan40gPollsRestore() { lan40g_polls = saved_; }
  Lan40gPollsRestore(const Lan40gPollsRestore&) = delete;
  Lan40gPollsRestore& operator=(const Lan40gPollsRestore&) = delete;

 private:
  const lan40g_poll_counts saved_;
};

}  // namespace fuzz
