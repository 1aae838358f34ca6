// The 100-megabit module's frames: transmit with and without waiting for
// the CB, receive with the recycling of RFDs, the count of received frames,
// the out-of-resources restart and the loaded packets. Internal to the
// module and its tests.
#pragma once

#include <cstdint>

#include "fe100_context.h"
#include "hwl_internal.h"

// Slots 54 and 55 (`polls` completion polls 1 us apart).
[[nodiscard]] HWL_STATUS HwlFe100TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                              std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlFe100TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                     std::uint32_t length, std::uint32_t polls, std::uint32_t* flags);
// Slots 58 and 61.
[[nodiscard]] HWL_STATUS _HwlFe100ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                              std::uint32_t* length, std::uint32_t* end_of_frame);
[[nodiscard]] HWL_STATUS _HwlFe100GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                          std::uint32_t* count);
// RU start at the next RFD to process when the unit ran out of RFDs.
void _HwlFe100CheckReceiveNoResources(HwlAdapter* adapter);

// Slots 165 and 167; slot 167's first argument carries the data's address.
[[nodiscard]] HWL_STATUS _HwlFe100LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                              std::uint32_t data_size, std::uint32_t packet_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlFe100TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                                        std::uint32_t data_size, std::uint32_t packet_size,
                                                        std::uint32_t* count);
