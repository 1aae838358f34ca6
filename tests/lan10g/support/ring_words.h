// A descriptor of a ring in the library's DMA memory as four words, read
// and written the way the device sees it.
#pragma once

#include <array>
#include <cstdint>

#include "hwl.h"

namespace lan10g_test {

using DescriptorWords = std::array<std::uint32_t, 4>;

inline DescriptorWords Descriptor(const void* ring, std::uint32_t index) {
  DescriptorWords words{};
  HwlCopyFromMappedMemory(words.data(), reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + 16 * index, 16);
  return words;
}
inline void PutDescriptor(const void* ring, std::uint32_t index, const DescriptorWords& words) {
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + 16 * index, words.data(), 16);
}

}  // namespace lan10g_test
