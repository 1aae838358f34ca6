// The early 10-gigabit module's frames: transmit of a buffer or of a
// caller's descriptor, with or without waiting for it, receive with the
// recycling of the slot, the free and completed counts and the loaded-packet
// bursts. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "xge10_context.h"

// Descriptor second words of a transmitted buffer: data (type 1), end of
// packet, with or without the report-status bit.
constexpr std::uint32_t XGE10_TX_DATA_REPORT = 0x09100000;
constexpr std::uint32_t XGE10_TX_DATA = 0x08100000;
constexpr std::uint32_t XGE10_TX_TYPE_MASK = 0x00F00000;
constexpr std::uint32_t XGE10_TX_LENGTH_MASK = 0x000FFFFF;
constexpr std::uint32_t XGE10_DESCRIPTOR_DONE = 0x1;
constexpr std::uint32_t XGE10_RX_END_OF_PACKET = 0x2;

// A descriptor as the controller reads it (16 bytes, little-endian).
struct Xge10Descriptor {
  std::uint64_t address;
  std::uint32_t control;  // transmit: length, type, command; receive: bits 0-15 the received length
  std::uint32_t status;   // bit 0 done; receive bit 1 end of packet
};
static_assert(sizeof(Xge10Descriptor) == 16);

// Slots 54, 55, 57 and 62. Options bit 0 (or no options) asks for status.
[[nodiscard]] HWL_STATUS _HwlXge10TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                               std::uint32_t length, std::uint32_t* options);
[[nodiscard]] HWL_STATUS _HwlXge10TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                      std::uint32_t length, std::uint32_t polls,
                                                      std::uint32_t* options);
[[nodiscard]] HWL_STATUS _HwlXge10TransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor);
[[nodiscard]] HWL_STATUS _HwlXge10TransmitDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                            std::uint32_t length, std::uint32_t* options,
                                                            void* descriptor);
// Slots 58 and 59.
[[nodiscard]] HWL_STATUS _HwlXge10ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                              std::uint32_t* length, std::uint32_t* end_of_packet);
[[nodiscard]] HWL_STATUS _HwlXge10ReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                           std::uint32_t* length, std::uint32_t* end_of_packet,
                                                           void* descriptor);
// Slots 60 and 61.
[[nodiscard]] HWL_STATUS _HwlXge10GetTransmitResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlXge10GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                          std::uint32_t* count);
// Slots 165 and 167; slot 167's first argument carries the data's address.
[[nodiscard]] HWL_STATUS _HwlXge10LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                              std::uint32_t data_size, std::uint32_t packet_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS _HwlXge10TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                                        std::uint32_t data_size, std::uint32_t packet_size,
                                                        std::uint32_t* count);
