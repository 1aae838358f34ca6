// A gigabit shared-code context for the fuzz targets: an adapter record
// whose MAC register entries are the target's own, and a zero-filled
// context on it whose registers count as mapped. Both go with it.
#pragma once

#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "hwl_adapter.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_hw.h"

namespace fuzz {

class Lan1gContext {
 public:
  using ReadRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t* value);
  using WriteRegister = HWL_STATUS (*)(HwlAdapter*, std::uint32_t offset, std::uint32_t value);

  Lan1gContext(ReadRegister read, WriteRegister write) : hw_(std::make_unique<lan1g_hw>()) {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    adapter_->Operations.ReadMacRegister32 = read;
    adapter_->Operations.WriteMacRegister32 = write;
    hw_->back = adapter_;
    hw_->hw_addr = 0x1000;
  }
  ~Lan1gContext() { _HwlFreeAdapterHandle(adapter_); }
  Lan1gContext(const Lan1gContext&) = delete;
  Lan1gContext& operator=(const Lan1gContext&) = delete;

  lan1g_hw* hw() { return hw_.get(); }

 private:
  HwlAdapter* adapter_ = nullptr;
  std::unique_ptr<lan1g_hw> hw_;
};

}  // namespace fuzz
