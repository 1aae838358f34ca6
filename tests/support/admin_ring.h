// A command queue with events on one register set of a small register file,
// its two rings and a page of buffer per slot in the machine's memory, as a
// test plays software: commands posted into send slots, receive slots lent.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/admin_queue/admin_queue.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/hardware/dma.h"
#include "sim/hardware/memory.h"

namespace admin_ring {

inline constexpr std::uint32_t kSendBaseLow = 0x00, kSendBaseHigh = 0x04, kSendLength = 0x08, kSendHead = 0x0C,
                               kSendTail = 0x10;
inline constexpr std::uint32_t kReceiveBaseLow = 0x20, kReceiveBaseHigh = 0x24, kReceiveLength = 0x28,
                               kReceiveHead = 0x2C, kReceiveTail = 0x30;
inline constexpr std::uint32_t kEnable = 0x80000000;

// Descriptor flags.
inline constexpr std::uint16_t kDone = 0x0001, kComplete = 0x0002, kError = 0x0004, kLarge = 0x0200,
                               kRead = 0x0400, kBuffer = 0x1000, kDefault = 0x6000;

inline constexpr sim::AdminQueueRegisters kRegisters{
    .send_base_low = kSendBaseLow, .send_base_high = kSendBaseHigh, .send_length = kSendLength,
    .send_head = kSendHead, .send_tail = kSendTail, .receive_base_low = kReceiveBaseLow,
    .receive_base_high = kReceiveBaseHigh, .receive_length = kReceiveLength, .receive_head = kReceiveHead,
    .receive_tail = kReceiveTail};

inline std::vector<sim::Register> Rows() {
  std::vector<sim::Register> rows;
  for (std::uint32_t offset : {kSendBaseLow, kSendBaseHigh, kSendLength, kSendHead, kSendTail, kReceiveBaseLow,
                               kReceiveBaseHigh, kReceiveLength, kReceiveHead, kReceiveTail}) {
    rows.push_back({.name = "AQ", .offset = offset, .width = 4});
  }
  return rows;
}

inline std::uint16_t U16(const std::uint8_t* d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
inline std::uint32_t U32(const std::uint8_t* d, std::size_t at) {
  return static_cast<std::uint32_t>(U16(d, at)) | static_cast<std::uint32_t>(U16(d, at + 2)) << 16;
}
inline void Put16(std::uint8_t* d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v);
  d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* d, std::size_t at, std::uint32_t v) {
  Put16(d, at, static_cast<std::uint16_t>(v));
  Put16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Both rings programmed and enabled, nothing posted or lent yet.
class Rig {
 public:
  static constexpr std::uint32_t kEntries = 8;
  static constexpr std::uint32_t kPage = 0x1000;

  Rig() {
    queue.memory = &memory;
    send = *dma.Allocate(kEntries * 32);
    receive = *dma.Allocate(kEntries * 32);
    buffers = *dma.Allocate(kEntries * kPage);
    Program(kSendBaseLow, send);
    Program(kReceiveBaseLow, receive);
    W(kSendLength, kEnable | kEntries);
    W(kReceiveLength, kEnable | kEntries);
  }

  void W(std::uint32_t offset, std::uint32_t value) { file.Write(offset, value, 4); }
  std::uint32_t R(std::uint32_t offset) const { return static_cast<std::uint32_t>(file.Value(offset)); }
  void Program(std::uint32_t base_low, const sim::DmaBlock& ring) {
    W(base_low + 4, static_cast<std::uint32_t>(ring.physical >> 32));
    W(base_low, static_cast<std::uint32_t>(ring.physical));
  }
  std::uint8_t* Slot(const sim::DmaBlock& ring, std::uint32_t slot) {
    return static_cast<std::uint8_t*>(ring.host) + 32 * slot;
  }
  std::uint8_t* Buffer(std::uint32_t slot) { return static_cast<std::uint8_t*>(buffers.host) + kPage * slot; }
  std::uint64_t BufferAddress(std::uint32_t slot) const { return buffers.physical + kPage * slot; }

  // A command in send slot `slot` (parameters 16-23 a pattern); with the
  // buffer flag its buffer is at `address`, by default the slot's page.
  void Post(std::uint32_t slot, std::uint16_t opcode, std::uint16_t flags, std::uint16_t datalen = 0,
            std::uint64_t address = 0) {
    std::uint8_t* d = Slot(send, slot);
    std::memset(d, 0, 32);
    Put16(d, 0, flags);
    Put16(d, 2, opcode);
    Put16(d, 4, datalen);
    Put32(d, 8, 0xC0C0C0C0);
    Put32(d, 12, 0x0000C00C);
    Put32(d, 16, 0x11112222);
    Put32(d, 20, 0x33334444);
    if ((flags & kBuffer) != 0) {
      if (address == 0) address = BufferAddress(slot);
      Put32(d, 24, static_cast<std::uint32_t>(address >> 32));
      Put32(d, 28, static_cast<std::uint32_t>(address));
    }
  }
  // Sends a command from the slot at the tail: `fill` sets its parameters
  // (the slot is zeroed first), `buffer` goes in the slot's page with the
  // buffer flag (and 0x0200 past 512 bytes) where it is not empty. The
  // command's written-back descriptor.
  template <typename Fill>
  std::uint8_t* Send(std::uint16_t opcode, Fill fill, const std::vector<std::uint8_t>& buffer = {},
                     std::uint16_t flags = kDefault) {
    const std::uint32_t slot = R(kSendTail);
    std::uint8_t* d = Slot(send, slot);
    std::memset(d, 0, 32);
    if (!buffer.empty()) {
      flags |= kBuffer | (buffer.size() > 512 ? kLarge : 0);
      std::memcpy(Buffer(slot), buffer.data(), buffer.size());
      Put16(d, 4, static_cast<std::uint16_t>(buffer.size()));
      Put32(d, 24, static_cast<std::uint32_t>(BufferAddress(slot) >> 32));
      Put32(d, 28, static_cast<std::uint32_t>(BufferAddress(slot)));
    }
    Put16(d, 0, flags);
    Put16(d, 2, opcode);
    fill(d);
    W(kSendTail, (slot + 1) % kEntries);
    return d;
  }
  std::uint8_t* Send(std::uint16_t opcode) {
    return Send(opcode, [](std::uint8_t*) {});
  }
  // The page of the command just sent.
  std::uint8_t* Reply() { return Buffer((R(kSendTail) + kEntries - 1) % kEntries); }

  // Receive slots lent with `bytes` of buffer each, every one but the last.
  void Lend(std::uint16_t bytes, std::uint16_t flags = kBuffer) {
    for (std::uint32_t slot = 0; slot < kEntries; ++slot) {
      std::uint8_t* d = Slot(receive, slot);
      std::memset(d, 0, 32);
      Put16(d, 0, flags);
      Put16(d, 4, bytes);
      Put32(d, 24, static_cast<std::uint32_t>(BufferAddress(slot) >> 32));
      Put32(d, 28, static_cast<std::uint32_t>(BufferAddress(slot)));
    }
    W(kReceiveTail, kEntries - 1);
  }

  sim::Clock clock;
  sim::PhysicalMemory memory;
  sim::DmaPool dma{memory};
  sim::RegisterFile file{clock, 0x100, Rows()};
  sim::AdminQueue queue{file, kRegisters};
  sim::DmaBlock send, receive, buffers;
};

}  // namespace admin_ring
