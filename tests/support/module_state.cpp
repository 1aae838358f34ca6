#include "support/module_state.h"

#include <gtest/gtest.h>

#include "hwl_status.h"

namespace test {
namespace {

template <typename Value, int Width>
HWL_STATUS ReadEntry(HwlAdapter* adapter, std::uint32_t offset, Value* value) {
  ModuleState* state = ModuleState::Of(adapter);
  std::uint32_t read = 0;
  if (state == nullptr || value == nullptr || !state->window.Read(offset, Width, &read)) {
    return HwlStatus(kHwlInvalidMacRegister);
  }
  *value = static_cast<Value>(read);
  return HWL_SUCCESS;
}

template <typename Value, int Width>
HWL_STATUS WriteEntry(HwlAdapter* adapter, std::uint32_t offset, Value value) {
  ModuleState* state = ModuleState::Of(adapter);
  if (state == nullptr || !state->window.Write(offset, Width, value)) return HwlStatus(kHwlInvalidMacRegister);
  return HWL_SUCCESS;
}

}  // namespace

ModuleState::ModuleState(HwlAdapter* adapter) : adapter_(adapter) {
  EXPECT_EQ(adapter_->ModuleContext, nullptr) << "the adapter already holds a module's state";
  adapter_->ModuleContext = this;
}

ModuleState::~ModuleState() {
  if (mapped_bytes_ != 0) {
    EXPECT_EQ(HwlUnmapPhysicalMemory(adapter_->RegisterWindow, adapter_->RegisterWindowPhysical, mapped_bytes_),
              HWL_SUCCESS);
    adapter_->RegisterWindow = 0;
    adapter_->RegisterWindowPhysical = 0;
  }
  if (adapter_->ModuleContext == this) adapter_->ModuleContext = nullptr;
}

bool ModuleState::MapMemoryBar(std::uint32_t bar, std::uint32_t bytes) {
  std::uint32_t value = 0;
  if (HwlReadPciConfig32(&adapter_->Location, bar, &value) != HWL_SUCCESS) return false;
  const std::uint64_t physical = value & ~0xFu;
  HWL_DEVICE_ADDRESS mapped = 0;
  if (physical == 0 || HwlMapPhysicalMemory(&mapped, physical, &bytes) != HWL_SUCCESS || mapped == 0) return false;
  adapter_->RegisterWindow = mapped;
  adapter_->RegisterWindowPhysical = physical;
  mapped_bytes_ = bytes;
  window = RegisterWindow::Memory(mapped, bytes);
  return true;
}

void UseWindowRegisters32(HwlAdapterOperations& operations) {
  operations.ReadMacRegister32 = ReadEntry<std::uint32_t, 4>;
  operations.WriteMacRegister32 = WriteEntry<std::uint32_t, 4>;
}

void UseWindowRegisters(HwlAdapterOperations& operations) {
  UseWindowRegisters32(operations);
  operations.ReadMacRegister16 = ReadEntry<std::uint16_t, 2>;
  operations.ReadMacRegister8 = ReadEntry<std::uint8_t, 1>;
  operations.WriteMacRegister16 = WriteEntry<std::uint16_t, 2>;
  operations.WriteMacRegister8 = WriteEntry<std::uint8_t, 1>;
}

}  // namespace test
