// What lan10g_txrx_frames.cpp offers the rest of the 10-gigabit module: test
// frames posted one at a time, the completion wait, and frames taken from a
// receive ring with their decoded status.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "lan10g_txrx.h"
#include "lan10g_txrx_inverted.h"

// Transmit flags (may be null: end of packet): bit 0 end of packet, bit 2
// (legacy queues) insert the VLAN tag of bits 16-31. An advanced queue adds
// the offloads the enabled features and the offload record ask for, its
// context descriptor posted first.
[[nodiscard]] HWL_STATUS HwlLan10gTransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                               std::uint32_t length, std::uint32_t* flags);
// `timeout` in milliseconds: polls of the completion a microsecond apart.
[[nodiscard]] HWL_STATUS HwlLan10gTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                      std::uint32_t length, std::uint32_t timeout,
                                                      std::uint32_t* flags);
// `descriptor`: 16 bytes the caller built. `data` (may be null) goes in a
// pool buffer with a data descriptor, never with a context one; its length
// replaces the descriptor's. A frame longer than a pool buffer is refused
// with nothing posted.
[[nodiscard]] HWL_STATUS HwlLan10gTransmitDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                   void* data, std::uint32_t length,
                                                                   std::uint32_t* flags, void* descriptor);
[[nodiscard]] HWL_STATUS HwlLan10gTransmitDataAndDescriptorAndWaitOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                          void* data, std::uint32_t length,
                                                                          std::uint32_t timeout, std::uint32_t* flags,
                                                                          void* descriptor);
// The caller's descriptor alone.
[[nodiscard]] HWL_STATUS HwlLan10gTransmitDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* descriptor);

// After a post: polls the last descriptor posted (or, with the head
// write-back method, the head word) `timeout` milliseconds; done releases
// its pool buffer. On an inverted ring a descriptor not written back yet
// is read complemented back.
[[nodiscard]] HWL_STATUS _HwlLan10gWaitForTransmitDone(HwlAdapter* adapter, Lan10gTxQueue* record,
                                                       std::uint32_t timeout, std::uint32_t queue,
                                                       Lan10gRingForm form = Lan10gRingForm::kPlain);

// The posts and the receive on a ring of the given form. An inverted ring
// gets its descriptors complemented (context ones too) and has no payload
// length put in an advanced data descriptor.
[[nodiscard]] HWL_STATUS _HwlLan10gPostOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                               std::uint32_t length, void* descriptor, Lan10gRingForm form);
[[nodiscard]] HWL_STATUS _HwlLan10gTransmitDataInForm(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                      std::uint32_t length, std::uint32_t* flags,
                                                      Lan10gRingForm form);
[[nodiscard]] HWL_STATUS _HwlLan10gReceiveOnQueue(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                  std::uint32_t* length, std::uint32_t* flags, void* descriptor,
                                                  Lan10gRingForm form);

// *length in: room in `buffer`; out: the bytes copied (at most the frame,
// the receive buffer and the largest packet). Receive flags: 0 without end
// of packet, else bit 0 and the errors, VLAN tag, packet and hash types
// and the FCoE and IPsec status. A frame is taken, and its descriptor
// handed back to the device, even when the caller has no room for it.
[[nodiscard]] HWL_STATUS HwlLan10gReceiveData(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                              std::uint32_t* length, std::uint32_t* flags);
// The same; `descriptor` (may be null) receives the 16 bytes written back.
[[nodiscard]] HWL_STATUS HwlLan10gReceiveDataAndDescriptorOnQueue(HwlAdapter* adapter, std::uint32_t queue,
                                                                  void* buffer, std::uint32_t* length,
                                                                  std::uint32_t* flags, void* descriptor);
// Hands the descriptor at next-to-clean back to the device: kept in the
// shadow, rewritten in read format, the tail moved onto it.
// A virtual function counts its own frames (bytes and packets) in its
// statistics; nothing on a physical function.
void Lan10gCountVfFrame(HwlAdapter* adapter, bool transmit, std::uint32_t bytes);
[[nodiscard]] HWL_STATUS _HwlLan10gRecycleRxDescriptor(HwlAdapter* adapter, std::uint32_t queue,
                                                       Lan10gRingForm form = Lan10gRingForm::kPlain);
