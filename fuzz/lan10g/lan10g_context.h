// A 10-gigabit shared-code context for the fuzz targets: an adapter record
// whose MAC register entries are the target's own, and a zero-filled
// context on it. Both go with it; no adapter is opened.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "hwl_adapter.h"
#include "hwl_internal.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_hw.h"
#include "shared/lan10g/lan10g_polls.h"

namespace fuzz {

class Lan10gContext {
 public:
  using ReadRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t* value);
  using WriteRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t value);

  Lan10gContext(ReadRegister read, WriteRegister write) : hw_(std::make_unique<lan10g_hw>()) {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    adapter_->Operations.ReadMacRegister32 = read;
    adapter_->Operations.WriteMacRegister32 = write;
    hw_->adapter = adapter_;
    hw_->vendor_id = LAN10G_VENDOR_ID;
  }
  ~Lan10gContext() { _HwlFreeAdapterHandle(adapter_); }
  Lan10gContext(const Lan10gContext&) = delete;
  Lan10gContext& operator=(const Lan10gContext&) = delete;

  lan10g_hw* hw() { return hw_.get(); }

 private:
  HwlAdapter* adapter_ = nullptr;
  std::unique_ptr<lan10g_hw> hw_;
};

// Puts the poll counts back as the input found them: an input may shorten
// them for its own run.
class Lan10gPollsRestore {
 public:
  Lan10gPollsRestore() : saved_(lan10g_polls) {}
  ~Lan10gPollsRestore() { lan10g_polls = saved_; }
  Lan10gPollsRestore(const Lan10gPollsRestore&) = delete;
  Lan10gPollsRestore& operator=(const Lan10gPollsRestore&) = delete;

 private:
  const lan10g_poll_counts saved_;
};

}  // namespace fuzz
