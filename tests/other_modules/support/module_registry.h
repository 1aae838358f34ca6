// What the registry tests of the modules share: the leading bytes of a
// configuration image the device tests read, and the slots a filler stores
// for the InitFlags that matter, checked to be one set whatever the flags.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "hwl_adapter_i.h"
#include "support/operation_columns.h"

namespace test {

inline PCI_DEVICE ConfigurationImage(std::uint16_t vendor, std::uint16_t device_id) {
  PCI_DEVICE image{};
  image.bytes[0] = static_cast<std::uint8_t>(vendor);
  image.bytes[1] = static_cast<std::uint8_t>(vendor >> 8);
  image.bytes[2] = static_cast<std::uint8_t>(device_id);
  image.bytes[3] = static_cast<std::uint8_t>(device_id >> 8);
  return image;
}

// Fills a fresh table for InitFlags 0, `port_flag`, 0xE8000000 and all ones;
// each table goes to `check` with whether its flags ask for the port forms.
// The slots stored, which must be the same for every InitFlags.
inline std::set<std::uint32_t> SlotsFilledForEveryInitFlags(
    HWL_STATUS (*fill)(HwlAdapter*, std::uint32_t), std::uint32_t port_flag,
    const std::function<void(const HwlAdapterOperations&, bool ports)>& check) {
  auto adapter = std::make_unique<HwlAdapter>();
  std::set<std::uint32_t> filled;
  for (const std::uint32_t flags : {0u, port_flag, 0xE8000000u, 0xFFFFFFFFu}) {
    *adapter = HwlAdapter{};
    EXPECT_EQ(fill(adapter.get(), flags), HWL_SUCCESS) << std::hex << flags;
    const std::set<std::uint32_t> stored = FilledSlots(adapter->Operations);
    if (!filled.empty()) EXPECT_EQ(stored, filled) << std::hex << flags;
    filled = stored;
    check(adapter->Operations, (flags & port_flag) != 0);
  }
  return filled;
}

}  // namespace test
