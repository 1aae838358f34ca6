// The lan10o module's frames: a frame posted on the NIC QP's send queue in a
// pool buffer, with or without the wait for its completion; frames loaded
// ahead and sent by doorbell; frames taken from the receive buffers; the
// count of receive completions waiting. Internal to the module and its tests.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

// The flags bit that marks a send WQE (word 0 bit 31); the transmit slots always set it.
constexpr std::uint32_t LAN10O_TRANSMIT_FLAG_SIGNAL = 0x8;

// One frame on QP `qp_index`'s send queue, the doorbell rung: "Resource is
// unavailable" without a send ring or a free pool buffer, "The packet size is
// too large" above the adapter's maximum packet; nothing is posted then.
[[nodiscard]] HWL_STATUS _HwlLan10oTransmitOnePacket(HwlAdapter* adapter, std::uint32_t qp_index, const void* data,
                                                     std::uint32_t length, std::uint32_t flags);

// Slots 54 and 55 (the wait value is not used: the completion wait has its own count).
[[nodiscard]] HWL_STATUS _HwlLan10oTransmitData(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                std::uint32_t length, std::uint32_t* flags);
[[nodiscard]] HWL_STATUS _HwlLan10oTransmitDataAndWait(HwlAdapter* adapter, std::uint32_t queue, void* data,
                                                       std::uint32_t length, std::uint32_t wait, std::uint32_t* flags);
// Slot 58: the next received frame, at most `*length`, the received length
// and 2048 bytes.
[[nodiscard]] HWL_STATUS HwlLan10oReceiveDataAndDescriptor(HwlAdapter* adapter, std::uint32_t queue, void* buffer,
                                                           std::uint32_t* length, std::uint32_t* flags);
// Slot 61: the NIC CQ's valid, error-free receive completions; nothing is consumed.
[[nodiscard]] HWL_STATUS _HwlLan10oGetReceiveResourceCount(HwlAdapter* adapter, std::uint32_t queue,
                                                           std::uint32_t* count);

// Slot 165: send WQEs written ahead, no doorbell; one pool buffer per
// distinct packet of the data, shared by its repeats.
[[nodiscard]] HWL_STATUS _HwlLan10oLoadPackets(HwlAdapter* adapter, std::uint32_t queue, const void* data,
                                               std::uint32_t data_length, std::uint32_t packet_length,
                                               std::uint32_t* count);
// Slot 167: the loaded packets sent, at most 31 (a whole ring is one less);
// the data word, when not 0, is the frames' address and loads them first.
[[nodiscard]] HWL_STATUS _HwlLan10oTransmitLoadedPackets(HwlAdapter* adapter, std::uint32_t queue, std::uint32_t data,
                                                         std::uint32_t data_length, std::uint32_t packet_length,
                                                         std::uint32_t* count);
