// What gbe1_i_lifecycle.cpp offers the rest of the gigabit module: start, stop,
// reset, PHY reset and release, and the windows the open maps.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan1g_hw.h"

// What a physical function's and a virtual function's start, stop and reset
// do differently; the rest of the three is one path for both.
struct Gbe1LifecycleSteps {
  const char* start_entry_trace;  // the start's first trace, or none
  const char* stop_entry_trace;   // the stop's first trace, or none
  const char* start_name;         // names the start in its allocation failures
  HWL_STATUS (*stop)(HwlAdapter* adapter);  // how the start and the reset stop the adapter
  bool (*init_hardware)(HwlAdapter* adapter);
  HWL_STATUS (*setup_rings)(HwlAdapter* adapter);
  void (*setup_defaults)(HwlAdapter* adapter);  // once both the hardware and the rings are set up
  // The stop's three switches.
  HWL_STATUS (*set_transmit_unit)(HwlAdapter* adapter, std::uint8_t enable);
  HWL_STATUS (*set_receive_unit)(HwlAdapter* adapter, std::uint8_t enable);
  HWL_STATUS (*set_interrupts)(HwlAdapter* adapter, std::uint8_t enable);
  // The reset's own steps, each optional: after the stop, after the link
  // defaults, and once the adapter is started again.
  void (*reset_before_link)(HwlAdapter* adapter);
  void (*reset_forget)(HwlAdapter* adapter);
  void (*reset_after_start)(HwlAdapter* adapter);
};
[[nodiscard]] HWL_STATUS _HwlGbe1StartAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps);
[[nodiscard]] HWL_STATUS _HwlGbe1StopAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps);
[[nodiscard]] HWL_STATUS _HwlGbe1ResetAdapterWith(HwlAdapter* adapter, const Gbe1LifecycleSteps& steps);

[[nodiscard]] HWL_STATUS HwlGbe1ReleaseAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1StartAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1StopAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlGbe1SkipResetAdapter(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1ResetPhy(HwlAdapter* adapter);
bool _HwlGbe1InitHardware(HwlAdapter* adapter);
HWL_STATUS _HwlGbe1PerformHardwareReset(HwlAdapter* adapter, std::uint8_t force_reload);
void _HwlGbe1SetDriverLoaded(HwlAdapter* adapter, std::uint8_t on);
void _HwlGbe1RunPhyInitScript(HwlAdapter* adapter);
// The flash window (or the chipset controller's page the shared code keeps)
// unmapped with the length it was mapped with.
void _HwlGbe1UnmapFlashWindow(HwlAdapter* adapter, lan1g_hw* hw);
// The MSI-X and register windows, then the flash window.
void _HwlGbe1UnmapWindows(HwlAdapter* adapter, lan1g_hw* hw);
// What the module context holds, and the context itself.
void _HwlGbe1FreeContextBlocks(HwlAdapter* adapter);
