// The adapter's LED (the shared code's LED 2), its blink, and the interrupt
// mask.
#include "hwl_status.h"
#include "lan10g_api.h"
#include "lan10g_device_ids.h"
#include "lan10g_i_led.h"

namespace {

constexpr std::uint32_t kLed = 2;  // the shared code's LED the module drives
constexpr std::uint32_t kLedControl = 0x200;
constexpr std::uint32_t kBlinkMode = 0x4E;  // the mode byte a blink runs the adapter's LED in

constexpr std::uint32_t kInterruptCause = 0x800;
constexpr std::uint32_t kInterruptAutoClear = 0x810;
constexpr std::uint32_t kInterruptMaskSet = 0x880;
constexpr std::uint32_t kInterruptMaskClear = 0x888;
constexpr std::uint32_t kInterruptMaskClearMore = 0x11068;
constexpr std::uint32_t kAllMoreInterrupts = 0x000FFFFF;

// LED control with the byte at `shift` replaced by the blink's mode.
std::uint32_t WithBlinkMode(std::uint32_t value, std::uint32_t shift) {
  return (value & ~(0xFFu << shift)) | kBlinkMode << shift;
}

}  // namespace

HWL_STATUS _HwlLan10gSetLed(HwlAdapter* adapter, std::uint8_t on) {
  lan10g_hw* hw = Lan10gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  (void)(on != 0 ? lan10g_led_on(hw, kLed) : lan10g_led_off(hw, kLed));  // the LED is shown, not answered
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gBlinkLed(HwlAdapter* adapter, std::uint32_t seconds, std::uint32_t interval) {
  if (Lan10gContext(adapter) == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = adapter->MacType;
  const std::uint32_t kept = HwlReadRegister32(adapter, kLedControl);
  // Tessal's LED sits in bits 0-7; of velnik's, one board's (0x520D) in
  // bits 8-15, as the device table marks it.
  if (Lan10gIsTessal(code)) {
    (void)HwlWriteMacRegister32(adapter, kLedControl, WithBlinkMode(kept, 0));  // the blink shows whether it took
  } else if (Lan10gIsVelnik(code) && lan10g_device_id_has(adapter->DeviceId, LAN10G_ID_LED_HIGH_BYTE)) {
    (void)HwlWriteMacRegister32(adapter, kLedControl, WithBlinkMode(kept, 8));  // as above
  }
  if (seconds != 0 && interval != 0) {
    // 64 bits: seconds x 1000 passes 32 bits above 4294967 s, and the sum
    // of the intervals would wrap below the end and never reach it.
    const std::uint64_t total = std::uint64_t{seconds} * 1000;
    std::uint8_t on = 0;
    for (std::uint64_t elapsed = 0; elapsed < total; elapsed += interval) {
      on = on != 0 ? 0 : 1;
      (void)HwlSetLed(adapter, on);  // shown, not answered
      HwlDelayMilliseconds(interval);
    }
  }
  const HWL_STATUS status = HwlSetLed(adapter, 0);
  (void)HwlWriteMacRegister32(adapter, kLedControl, kept);  // the answer is the LED's
  return status;
}

HWL_STATUS _HwlLan10gSetInterrupts(HwlAdapter* adapter, std::uint8_t enable) {
  if (enable != 0) {
    (void)HwlWriteMacRegister32(adapter, kInterruptMaskSet, 0xFFFFFFFF);  // the mask is not answered
    return HWL_SUCCESS;
  }
  (void)HwlWriteMacRegister32(adapter, kInterruptAutoClear, 0);  // as above, each step
  HwlDelayMicroseconds(1);
  (void)HwlWriteMacRegister32(adapter, kInterruptMaskClear, 0xFFFFFFFF);
  HwlDelayMicroseconds(1);
  (void)HwlReadRegister32(adapter, kInterruptCause);  // the read clears the cause
  HwlDelayMicroseconds(1);
  (void)HwlWriteMacRegister32(adapter, kInterruptMaskClearMore, kAllMoreInterrupts);
  HwlDelayMicroseconds(1);
  return HWL_SUCCESS;
}
