// The frames mode of lan40g_rx_path: the 40-gigabit module's transmit and
// receive path against a device that writes anything into the rings, the
// head word and the tail registers, on one transmit and one receive queue
// laid by hand on a bare adapter record (its registers the target's own).
//
// Input after the settings byte: a layout byte (bits 0-2 the transmit ring's
// descriptors less one, bits 3-5 the receive ring's 16-byte units less one,
// bit 6 32-byte receive descriptors, bit 7 the transmit count by head word),
// the two next indexes (a byte each), then steps, each an operation byte
// (modulo 9) and its operands (0 once the input has run out):
//   0 the device writes receive unit (byte) with 16 bytes;
//   1 the device writes transmit slot (byte) with 16 bytes;
//   2 the device sets the transmit (byte bit 0 clear) or receive tail
//     register to a 32-bit value;
//   3 the device writes the head word (32 bits);
//   4 receive (byte: bits 0-2 the room: none, 0, 1, 60, 2048, 12144, 16 KB;
//     bit 3 no status; bit 4 no descriptor out; bit 5 on queue 1, which does
//     not exist);
//   5 the ready, free and resource counts;
//   6 transmit (16-bit length, flags byte, bit 7 no flags) and wait (polls
//     byte modulo 4);
//   7 post a caller's descriptor (16 bytes) with a frame when a byte says
//     so (its 16-bit length next) and wait (polls byte modulo 4);
//   8 load packets (16-bit packet size, packet count byte modulo 5, 32-bit
//     count) and hand the loaded ring over (32-bit count), or load through
//     the hand-over when the count's bit 31 is clear.
//
// The caller's buffers are blocks of their exact sizes. Every received
// length fits the caller's room and the receive buffer; every count fits
// its ring; the next indexes stay inside their rings; every slot's buffer
// index names a pool buffer or none; the caller's descriptor never
// changes; and at the end nothing is left.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module5/lan40g_context.h"
#include "adapters/module5/lan40g_txrx.h"
#include "adapters/module5/lan40g_txrx_frames.h"
#include "adapters/module5/lan40g_txrx_queues.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "hwl_txpool.h"

namespace lan40g_frames_fuzz {

using fuzz::Check;
using Input = fuzz::Stream;

constexpr std::uint32_t kRing = 8;  // at most, in 16-byte units
constexpr std::uint32_t kBuffer = 12144;
constexpr std::uint32_t kPoolBuffers = 4;
constexpr std::uint32_t kRooms[] = {0, 1, 60, 2048, kBuffer, 0x4000};
constexpr std::uint32_t kHeadWriteback = 4;

// The queue registers: what software wrote, or what the device set.
struct Registers {
  std::uint32_t tx_tail = 0;
  std::uint32_t rx_tail = 0;
};
inline Registers gRegisters;

inline HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = offset == LAN40G_QTX_TAIL ? gRegisters.tx_tail : offset == LAN40G_QRX_TAIL ? gRegisters.rx_tail : 0;
  return HWL_SUCCESS;
}
inline HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  if (offset == LAN40G_QTX_TAIL) gRegisters.tx_tail = value;
  if (offset == LAN40G_QRX_TAIL) gRegisters.rx_tail = value;
  return HWL_SUCCESS;
}
inline std::uint32_t TxCount(HwlAdapter* adapter) { return Lan40gContext(adapter)->TxQueueCount; }
inline std::uint32_t RxCount(HwlAdapter* adapter) { return Lan40gContext(adapter)->RxQueueCount; }

// The adapter record, its context, one queue of each kind and a small pool,
// made at the first input and kept for the run; each input lays the queues
// out again.
class Device {
 public:
  static Device& Get() {
    static Device* const device = new Device(fuzz::RunMachine::Get());
    return *device;
  }
  HwlAdapter* adapter() const { return adapter_; }
  Lan40gTxQueue& tx() { return tx_; }
  Lan40gRxQueue& rx() { return rx_; }
  void* tx_ring() const { return tx_ring_; }
  void* rx_ring() const { return rx_ring_; }

  void Lay(std::uint8_t layout, std::uint8_t tx_next, std::uint8_t rx_next) {
    (void)_HwlResetTransmitBuffers(adapter_);  // the pool is there: 0
    gRegisters = {};
    const std::uint32_t tx_count = (layout & 0x7) + 1;
    HwlFillMappedMemory(Address(tx_ring_), 0, kRing * LAN40G_DESCRIPTOR_BYTES);
    HwlFillMappedMemory(Address(rx_ring_), 0, kRing * LAN40G_DESCRIPTOR_BYTES);
    HwlFillMappedMemory(Address(head_), 0, 4);
    tx_ = {};
    tx_.ring = tx_ring_;
    tx_.ring_physical = tx_physical_;
    tx_.staging = staging_;
    tx_.descriptor_count = tx_count;
    tx_.next_to_use = tx_next % tx_count;
    tx_.buffer_index = buffer_index_;
    std::fill_n(buffer_index_, kRing, -1);
    std::fill_n(staging_, kRing * LAN40G_DESCRIPTOR_BYTES, std::uint8_t{0});
    tx_.head_writeback = static_cast<std::uint32_t*>(head_);
    tx_.head_writeback_physical = head_physical_;
    rx_ = {};
    rx_.ring = rx_ring_;
    rx_.ring_physical = rx_physical_;
    rx_.shadow = shadow_;
    rx_.descriptor_count = ((layout >> 3) & 0x7) + 1;
    rx_.descriptor_type = (layout >> 6) & 1;
    const std::uint32_t rx_descriptors = rx_.descriptor_type == 1 ? rx_.descriptor_count / 2 : rx_.descriptor_count;
    rx_.next_to_receive = rx_descriptors == 0 ? 0 : rx_next % rx_descriptors;
    rx_.buffer_physical = buffer_physical_;
    rx_.buffer = buffers_;
    rx_.buffer_count = kRing;
    adapter_->TxResourceMethod = (layout & 0x80) != 0 ? kHeadWriteback : 0;
    adapter_->MaxPacketSize = kBuffer;
  }

 private:
  explicit Device(fuzz::RunMachine& run) {
    HWL_DEVICE_LOCATION location{};
    Check(_HwlAllocateAdapterHandle(&location, &adapter_) == HWL_SUCCESS, "no adapter record");
    context_ = new Lan40gAdapterContext{};
    adapter_->ModuleContext = context_;
    HwlAdapterOperations& ops = adapter_->Operations;
    ops.ReadMacRegister32 = ReadRegister;
    ops.WriteMacRegister32 = WriteRegister;
    ops.GetTxQueueCount = TxCount;
    ops.GetRxQueueCount = RxCount;
    ops.TransmitDataAndDescriptor = _HwlLan40gTransmitDataAndDescriptorOnQueue;
    ops.GetTransmitDescriptorCountOnQueue = _HwlLan40gGetTransmitDescriptorCountOnQueue;
    ops.GetTransmitResourceCount = _HwlGenericGetTransmitResourceCount;
    ops.LoadPackets = _HwlLan40gLoadPackets;
    ops.ReceiveDataAndDescriptor = _HwlLan40gReceiveDataAndDescriptorOnQueue;
    ops.GetReceiveResourceCount = _HwlLan40gGetReceiveResourceCount;
    Check(_HwlAllocateTransmitBuffers(adapter_, kPoolBuffers, kBuffer, 0) == HWL_SUCCESS, "no pool");
    tx_ring_ = Dma(kRing * LAN40G_DESCRIPTOR_BYTES, &tx_physical_);
    rx_ring_ = Dma(kRing * LAN40G_DESCRIPTOR_BYTES, &rx_physical_);
    head_ = Dma(4, &head_physical_);
    for (std::uint32_t i = 0; i < kRing; ++i) buffers_[i] = Dma(kBuffer, &buffer_physical_[i]);
    context_->TxQueues = &tx_;
    context_->RxQueues = &rx_;
    context_->TxQueueCount = 1;
    context_->RxQueueCount = 1;
    run.Keep();
  }
  static HWL_DEVICE_ADDRESS Address(const void* p) { return reinterpret_cast<HWL_DEVICE_ADDRESS>(p); }
  void* Dma(std::uint32_t bytes, std::uint64_t* physical) {
    const HWL_DEVICE_ADDRESS block = HwlAllocateDeviceDmaMemory(adapter_, bytes, 4096, physical, __FILE__, __LINE__);
    Check(block != 0, "no DMA memory");
    return reinterpret_cast<void*>(block);
  }

  HwlAdapter* adapter_ = nullptr;
  Lan40gAdapterContext* context_ = nullptr;
  Lan40gTxQueue tx_{};
  Lan40gRxQueue rx_{};
  void* tx_ring_ = nullptr;
  void* rx_ring_ = nullptr;
  void* head_ = nullptr;
  std::uint64_t tx_physical_ = 0;
  std::uint64_t rx_physical_ = 0;
  std::uint64_t head_physical_ = 0;
  std::uint8_t staging_[kRing * LAN40G_DESCRIPTOR_BYTES] = {};
  std::int32_t buffer_index_[kRing] = {};
  std::uint8_t shadow_[kRing * LAN40G_DESCRIPTOR_BYTES] = {};
  std::uint64_t buffer_physical_[kRing] = {};
  void* buffers_[kRing] = {};
};

inline std::array<std::uint64_t, 2> Descriptor(Input& in) {
  const std::uint64_t low = in.Word();
  const std::uint64_t address = low | std::uint64_t{in.Word()} << 32;
  const std::uint64_t word_low = in.Word();
  return {address, word_low | std::uint64_t{in.Word()} << 32};
}

// A frame of `length` bytes (at least one) in a block of its exact size.
inline std::vector<std::uint8_t> Frame(std::uint32_t length) {
  std::vector<std::uint8_t> frame(std::max<std::uint32_t>(length, 1));
  for (std::size_t i = 0; i < frame.size(); i += 64) frame[i] = static_cast<std::uint8_t>(i);
  return frame;
}

inline void WriteSlot(void* ring, std::uint32_t slot, const std::array<std::uint64_t, 2>& words) {
  HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(ring) + 16 * (slot % kRing), words.data(), 16);
}

inline void CheckQueues(Device& device) {
  const Lan40gTxQueue& tx = device.tx();
  const Lan40gRxQueue& rx = device.rx();
  const std::uint32_t rx_descriptors = rx.descriptor_type == 1 ? rx.descriptor_count / 2 : rx.descriptor_count;
  Check(tx.next_to_use < tx.descriptor_count, "the transmit next index left the ring");
  Check(rx_descriptors == 0 || rx.next_to_receive < rx_descriptors, "the receive next index left the ring");
  Check(rx.ready_count <= rx_descriptors, "a ready count above the ring");
  const std::uint32_t buffers = device.adapter()->TransmitBufferPool.Count;
  for (std::uint32_t slot = 0; slot < kRing; ++slot) {
    const std::int32_t index = tx.buffer_index[slot];
    Check(index == -1 || (index >= 0 && static_cast<std::uint32_t>(index) < buffers), "a slot names no pool buffer");
  }
}

inline void Receive(HwlAdapter* adapter, Input& in) {
  const std::uint8_t pick = in.Byte();
  const std::uint32_t choice = (pick & 0x7) % (std::size(kRooms) + 1);
  const std::uint32_t room = choice == 0 ? 0 : kRooms[choice - 1];
  std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(room, 1));
  std::vector<std::uint8_t> descriptor(32);
  std::uint32_t length = room;
  std::uint32_t flags = 0;
  const std::uint32_t queue = (pick & 0x20) != 0 ? 1 : 0;
  const HWL_STATUS status = _HwlLan40gReceiveDataAndDescriptorOnQueue(
      adapter, queue, choice == 0 ? nullptr : buffer.data(), &length, (pick & 0x8) != 0 ? nullptr : &flags,
      (pick & 0x10) != 0 ? nullptr : descriptor.data());
  if (status == HWL_SUCCESS && choice != 0) {
    Check(length <= room, "more received than the caller's room");
    Check(length <= kBuffer, "more received than the receive buffer");
  }
}

inline void Counts(Device& device) {
  HwlAdapter* adapter = device.adapter();
  std::uint32_t count = 0;
  const std::uint32_t rx_descriptors =
      device.rx().descriptor_type == 1 ? device.rx().descriptor_count / 2 : device.rx().descriptor_count;
  if (_HwlLan40gGetReceiveResourceCount(adapter, 0, &count) == HWL_SUCCESS) {
    Check(count <= rx_descriptors, "a ready count above the ring");
  }
  count = 0;
  if (_HwlLan40gGetTransmitDescriptorCountOnQueue(adapter, 0, &count) == HWL_SUCCESS) {
    Check(count < device.tx().descriptor_count, "a free count of the whole ring");
  }
  count = 0;
  if (HwlGetTransmitResourceCountOnQueue(adapter, 0, &count) == HWL_SUCCESS) {
    Check(count < device.tx().descriptor_count, "a resource count of the whole ring");
  }
}

inline void Transmit(Device& device, Input& in) {
  const std::uint32_t length = in.Half() % (kBuffer + 0x100);
  std::uint32_t flags = in.Byte();
  const std::uint32_t polls = in.Byte() % 4;
  std::vector<std::uint8_t> frame = Frame(length);
  (void)_HwlLan40gTransmitDataAndWait(device.adapter(), 0, frame.data(), length, polls,
                                      (flags & 0x80) != 0 ? nullptr : &flags);
}

inline void PostDescriptor(Device& device, Input& in) {
  std::array<std::uint64_t, 2> descriptor = Descriptor(in);
  const bool with_frame = (in.Byte() & 1) != 0;
  const std::uint32_t length = with_frame ? in.Half() % (kBuffer + 0x100) : 0;
  const std::uint32_t polls = in.Byte() % 4;
  const std::array<std::uint64_t, 2> given = descriptor;
  std::vector<std::uint8_t> frame = Frame(length);
  (void)_HwlLan40gTransmitDataAndDescriptorAndWaitOnQueue(device.adapter(), 0, with_frame ? frame.data() : nullptr,
                                                          length, polls, nullptr, descriptor.data());
  Check(descriptor == given, "the caller's descriptor changed");
}

inline void LoadAndHandOver(Device& device, Input& in) {
  const std::uint32_t size = in.Half() % (kBuffer + 0x100);
  const std::uint32_t packets = in.Byte() % 5;
  std::uint32_t count = in.Word();
  std::vector<std::uint8_t> data = Frame(size * packets);
  HwlAdapter* adapter = device.adapter();
  const std::uint32_t handed = in.Word();
  if ((count & 0x80000000) == 0 && size != 0 && packets != 0) {
    // The hand-over loads them itself; the word is the frames' address in the 32-bit build.
    count = handed;
    const auto word = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(data.data()));
    if (_HwlLan40gTransmitLoadedPackets(adapter, 0, word, size * packets, size, &count) == HWL_SUCCESS) {
      Check(count < device.tx().descriptor_count, "a whole ring handed over");
    }
    return;
  }
  if (size != 0 && packets != 0) {
    (void)_HwlLan40gLoadPackets(adapter, 0, data.data(), size * packets, size, &count);
  }
  count = handed;
  if (_HwlLan40gTransmitLoadedPackets(adapter, 0, 0, 0, 0, &count) == HWL_SUCCESS) {
    Check(count < device.tx().descriptor_count, "a whole ring handed over");
  }
}

inline void Run(const std::uint8_t* data, std::size_t size) {
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  Device& device = Device::Get();
  run.BeginInput();
  Input in(data, size);
  const std::uint8_t layout = in.Byte();
  const std::uint8_t tx_next = in.Byte();
  const std::uint8_t rx_next = in.Byte();
  device.Lay(layout, tx_next, rx_next);
  HwlAdapter* adapter = device.adapter();
  while (in.more()) {
    switch (in.Byte() % 9) {
      case 0: {
        const std::uint8_t unit = in.Byte();
        WriteSlot(device.rx_ring(), unit, Descriptor(in));
        break;
      }
      case 1: {
        const std::uint8_t slot = in.Byte();
        WriteSlot(device.tx_ring(), slot, Descriptor(in));
        break;
      }
      case 2: {
        const bool receive = (in.Byte() & 1) != 0;
        (receive ? gRegisters.rx_tail : gRegisters.tx_tail) = in.Word();
        break;
      }
      case 3: {
        const std::uint32_t word = in.Word();
        HwlCopyToMappedMemory(reinterpret_cast<HWL_DEVICE_ADDRESS>(device.tx().head_writeback), &word, 4);
        break;
      }
      case 4:
        Receive(adapter, in);
        break;
      case 5:
        Counts(device);
        break;
      case 6:
        Transmit(device, in);
        break;
      case 7:
        PostDescriptor(device, in);
        break;
      default:
        LoadAndHandOver(device, in);
        break;
    }
    CheckQueues(device);
  }
  run.CheckNothingLeftOnRun();
}

}  // namespace lan40g_frames_fuzz
