// What gbe1_txrx_frames.cpp offers the rest of the gigabit module: test frames:
// posting, loaded rings, waits, counts and receiving.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Transmit flags: bit 0 end of packet, bit 2 insert the VLAN tag of bits
// 16-31; none means end of packet. Receive flags: bit 0 end of packet,
// bits 1-7 errors, then the VLAN tag and the security, packet and hash
// types. A wait's `timeout` counts polls of the completion, a microsecond
// apart.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                             std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                    std::uint32_t length, std::uint32_t timeout, std::uint32_t* flags);
// `descriptor`: 16 bytes the caller built; `data` (may be null) goes with a
// data descriptor, never with a context one.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                                 std::uint32_t length, std::uint32_t* flags,
                                                                 void* descriptor);
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDataAndDescriptorAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                                 std::uint32_t length, std::uint32_t timeout,
                                                                 std::uint32_t* flags, void* descriptor);
// On the current transmit queue, whatever `queue` says.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor);
// *count in: descriptors to fill from the tail (0xFFFFFFFF: the whole
// ring); out: those filled. The tail does not move.
[[nodiscard]] HWL_STATUS HwlGbe1LoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                            std::uint32_t total, std::uint32_t frame_size, std::uint32_t* count);
// `data_word`: the frames' address (0: the ring is loaded already); *count
// out: the descriptors handed over.
[[nodiscard]] HWL_STATUS HwlGbe1TransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue,
                                                      std::uint32_t data_word, std::uint32_t total,
                                                      std::uint32_t frame_size, std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetTransmitDescriptorCountOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                  std::uint32_t* count);
[[nodiscard]] HWL_STATUS HwlGbe1GetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                        std::uint32_t* count);
// The same on the current receive queue; stored in no slot.
[[nodiscard]] HWL_STATUS _HwlGbe1GetCurrentRxQueueResourceCount(HwlAdapter* adapter, std::uint32_t* count);
// *length in: room in `buffer`; out: the bytes copied.
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                            std::uint32_t* length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS HwlGbe1ReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                         std::uint32_t* length, std::uint32_t* flags,
                                                         void* descriptor);
// `queue` 0xFFFFFFFF: the current receive queue.
[[nodiscard]] HWL_STATUS HwlGbe1RecycleRxQueueDescriptor(HwlAdapter* adapter, std::uint32_t queue);
