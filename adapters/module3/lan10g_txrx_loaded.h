// What lan10g_txrx_loaded.cpp offers the rest of the 10-gigabit module:
// rings filled ahead with copies of frames and handed to the device in
// bulk, and blast mode (every transmit queue's ring filled from packed pool
// buffers and restarted from its head).
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_txrx_inverted.h"

// The blast set-up the pool's blast block holds (library heap, freed with
// the pool): where the next blast packet goes in the current pool buffer.
struct Lan10gBlastRecord {
  std::uint32_t PacketsInBuffer;  // slots of the current buffer already used
  std::uint32_t SlotsPerBuffer;
  std::uint32_t SlotSize;  // bytes, a multiple of 64
};
static_assert(sizeof(Lan10gBlastRecord) == 12);

// *count in: descriptors to fill from the tail (0xFFFFFFFF: the whole
// ring), else at most the free ones; out: those filled. Each descriptor is
// marked done and the tail does not move.
[[nodiscard]] HWL_STATUS _HwlLan10gLoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                               std::uint32_t total, std::uint32_t packet_size, std::uint32_t* count);
// `data_word`: the frames' address (0: the ring is loaded already); *count
// out: the descriptors handed to the device, never the whole ring.
[[nodiscard]] HWL_STATUS _HwlLan10gTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue,
                                                         std::uint32_t data_word, std::uint32_t total,
                                                         std::uint32_t packet_size, std::uint32_t* count);
// The same on a ring of the given form: an inverted ring's loaded
// descriptors are placed complemented, and handed over again with the
// complement of the done mark (one the device wrote back plain is
// complemented first); without data the count is the free transmit
// resources, pool buffers included.
[[nodiscard]] HWL_STATUS _HwlLan10gLoadPacketsInForm(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                                     std::uint32_t total, std::uint32_t packet_size,
                                                     std::uint32_t* count, Lan10gRingForm form);
[[nodiscard]] HWL_STATUS _HwlLan10gTransmitLoadedPacketsInForm(HwlAdapter* adapter, std::uint32_t queue,
                                                               std::uint32_t data_word, std::uint32_t total,
                                                               std::uint32_t packet_size, std::uint32_t* count,
                                                               Lan10gRingForm form);
// `count_word`: the address of the descriptor count (in: wanted over all
// queues; out: allocated). Replaces every transmit ring and the pool; on
// failure the default ones are back.
[[nodiscard]] HWL_STATUS _HwlLan10gAllocateTxBlastResources(HwlAdapter* adapter, std::uint32_t slot_size,
                                                            std::uint32_t count_word);
// One packet into the next blast slot and descriptor of the current queue.
[[nodiscard]] HWL_STATUS _HwlLan10gLoadTxBlastPackets(HwlAdapter* adapter, const void* data, std::uint32_t length);
// Hands the queue's ring over again from the head the device wrote back;
// *count out: the descriptors handed over.
[[nodiscard]] HWL_STATUS _HwlLan10gRestartTxBlast(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t* count);
