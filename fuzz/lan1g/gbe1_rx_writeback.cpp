// The gigabit module's test-frame path against a hostile device: the
// device writes any descriptors into the rings and any values into the head
// and tail registers and the head word, while the module receives, counts,
// recycles, posts, loads and waits.
//
// Input: byte 0 the settings (bits 0-1 the MAC code: 8, 20, 60 or 64; bit
// 2 typed descriptors on both rings, refused on code 8; bits 3-4 the
// transmit count method: 0, 1, 2 or 4; bit 5 the receive count by head and
// tail), then steps, each an operation byte (modulo 10) and its operands
// (0 once the input has run out):
//   0 the device writes receive slot (byte) with 16 bytes;
//   1 the device writes transmit slot (byte) with 16 bytes;
//   2 the device sets a register (byte: receive head, receive tail,
//     transmit head, transmit tail) to a 32-bit value;
//   3 the device writes the head word (32 bits);
//   4 receive into a buffer of a room chosen by a byte (none, 0, 1, 60,
//     2048, 64 KB), with the flags and the descriptor;
//   5 the ready and free counts, module and generic;
//   6 transmit and wait (16-bit length, flags byte) for 1 ms; on the tail
//     write the device writes slot (byte) with 16 bytes and the head word
//     (32 bits), all read from the input first;
//   7 load frames (16-bit frame size, frame count byte, 32-bit count) and
//     hand the loaded ring over (32-bit count);
//   8 recycle the next receive slot;
//   9 post a caller's descriptor (16 bytes), with a frame when a byte says
//     so (its 16-bit length next), and wait 1 ms.
//
// The rings, the receive buffers and the pool buffers are blocks of their
// exact sizes, so any access past one is the sanitizer's to catch. Every
// received length fits the caller's room and the receive buffer, every
// count fits the ring, the next indexes stay inside their rings and every
// slot's buffer index names a pool buffer or none; at the end nothing is
// left allocated, mapped or open.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_txrx.h"
#include "adapters/module0/gbe1_txrx_frames.h"
#include "adapters/module0/gbe1_txrx_queues.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "gbe1_device_ids.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kCodes[] = {8, 20, 60, 64};
constexpr std::uint32_t kTxMethods[] = {0, 1, 2, 4};
constexpr std::uint32_t kRooms[] = {0, 1, 60, 2048, 0x10000};
constexpr std::uint32_t kRegisters[] = {0x2810, 0x2818, 0x3810, 0x3818};
constexpr std::uint32_t kRingSize = 16;
constexpr std::uint32_t kReceiveBufferLimit = 0x4000;
constexpr std::uint32_t kWaitMs = 1;
constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kTxTail = 0x3818;

using Input = fuzz::Stream;

std::array<std::uint32_t, 4> Descriptor(Input& in) { return {in.Word(), in.Word(), in.Word(), in.Word()}; }

// The device's answer to the next transmit tail write.
struct Reaction {
  bool armed = false;
  std::uint32_t slot = 0;
  std::array<std::uint32_t, 4> descriptor{};
  std::uint32_t head_word = 0;
};

void WriteSlot(void* ring, std::uint32_t count, std::uint32_t slot, const std::array<std::uint32_t, 4>& words) {
  if (ring == nullptr || count == 0) return;
  std::memcpy(static_cast<std::uint8_t*>(ring) + 16 * (slot % count), words.data(), 16);
}

std::uint32_t ReceiveBufferBytes() { return std::min(HwlGetMaximumDmaAllocationSize(), kReceiveBufferLimit); }

void CheckQueues(HwlAdapter* adapter) {
  const HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  const Gbe1TxQueue& tx = context->tx_queues[0];
  const Gbe1RxQueue& rx = context->rx_queues[0];
  fuzz::Check(tx.next_descriptor < tx.descriptor_count, "the transmit next index left the ring");
  fuzz::Check(rx.next_descriptor < rx.descriptor_count, "the receive next index left the ring");
  fuzz::Check(tx.free_descriptors <= tx.descriptor_count, "a free count above the ring");
  fuzz::Check(rx.ready_count <= rx.descriptor_count, "a ready count above the ring");
  const std::uint32_t buffers = adapter->TransmitBufferPool.Count;
  for (std::uint32_t slot = 0; slot < tx.descriptor_count; ++slot) {
    const std::int32_t index = tx.buffer_index[slot];
    fuzz::Check(index == -1 || (index >= 0 && static_cast<std::uint32_t>(index) < buffers),
                "a slot names no pool buffer");
  }
}

void Receive(HwlAdapter* adapter, Input& in) {
  const std::uint8_t pick = in.Byte();
  const bool with_buffer = pick % (std::size(kRooms) + 1) != 0;
  const std::uint32_t room = with_buffer ? kRooms[pick % (std::size(kRooms) + 1) - 1] : 0;
  std::vector<std::uint8_t> buffer(room);
  std::uint32_t length = room;
  std::uint32_t flags = in.Byte();
  std::uint8_t descriptor[16] = {};
  const HWL_STATUS status = HwlReceiveDataAndDescriptorOnQueue(
      adapter, 0, with_buffer ? buffer.data() : nullptr, &length, (pick & 0x80) != 0 ? nullptr : &flags, descriptor);
  if (status == HWL_SUCCESS && with_buffer) {
    fuzz::Check(length <= room, "more received than the caller's room");
    fuzz::Check(length <= ReceiveBufferBytes(), "more received than the receive buffer");
  }
}

void Counts(HwlAdapter* adapter) {
  const std::uint32_t size = Gbe1Context(adapter)->tx_queues[0].descriptor_count;
  std::uint32_t count = 0;
  if (HwlGetReceiveResourceCountOnQueue(adapter, 0, &count) == HWL_SUCCESS) {
    fuzz::Check(count <= Gbe1Context(adapter)->rx_queues[0].descriptor_count, "a ready count above the ring");
  }
  count = 0;
  if (HwlGbe1GetTransmitDescriptorCountOnQueue(adapter, 0, &count) == HWL_SUCCESS) {
    fuzz::Check(count < size, "a free count of the whole ring");
  }
  count = 0;
  if (HwlGetTransmitResourceCountOnQueue(adapter, 0, &count) == HWL_SUCCESS) {
    fuzz::Check(count < size, "a resource count of the whole ring");
  }
}

std::vector<std::uint8_t> Frame(std::uint32_t length) {
  std::vector<std::uint8_t> frame(std::max<std::uint32_t>(length, 1));
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  return frame;
}

void Arm(Reaction& reaction, Input& in) {
  reaction.slot = in.Byte();
  reaction.descriptor = Descriptor(in);
  reaction.head_word = in.Word();
  reaction.armed = true;
}

void TransmitAndWait(HwlAdapter* adapter, Input& in, Reaction& reaction) {
  const std::uint32_t length = in.Half();
  std::uint32_t flags = in.Byte();
  Arm(reaction, in);
  auto frame = Frame(length);
  (void)HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), length, kWaitMs, (flags & 0x80) != 0 ? nullptr : &flags);
  reaction.armed = false;
}

void LoadAndRelease(HwlAdapter* adapter, Input& in) {
  const std::uint32_t frame_size = in.Half() % 2049;
  const std::uint32_t frames = in.Byte() % 9;
  std::uint32_t count = in.Word();
  auto data = Frame(frame_size * frames);
  if (frame_size != 0 && frames != 0) {
    (void)HwlGbe1LoadPackets(adapter, 0, data.data(), frame_size * frames, frame_size, &count);
  }
  count = in.Word();
  if (HwlTransmitLoadedPackets(adapter, 0, 0, 0, 0, &count) == HWL_SUCCESS) {
    fuzz::Check(count < Gbe1Context(adapter)->tx_queues[0].descriptor_count, "a whole ring handed over");
  }
}

void PostDescriptor(HwlAdapter* adapter, Input& in, Reaction& reaction) {
  std::array<std::uint32_t, 4> descriptor = Descriptor(in);
  const bool with_frame = (in.Byte() & 1) != 0;
  const std::uint32_t length = with_frame ? in.Half() : 0;
  Arm(reaction, in);
  const std::array<std::uint32_t, 4> given = descriptor;
  auto frame = Frame(length);
  (void)HwlTransmitDataAndDescriptorAndWaitOnQueue(adapter, 0, with_frame ? frame.data() : nullptr, length, kWaitMs,
                                                   nullptr, descriptor.data());
  fuzz::Check(descriptor == given, "the caller's descriptor changed");
  reaction.armed = false;
}

void Run(HwlAdapter* adapter, sim::Lan1g& nic, Input& in, Reaction& reaction) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  Gbe1TxQueue& tx = context->tx_queues[0];
  Gbe1RxQueue& rx = context->rx_queues[0];
  while (in.more()) {
    switch (in.Byte() % 10) {
      case 0: {
        const std::uint8_t slot = in.Byte();
        WriteSlot(rx.ring, rx.descriptor_count, slot, Descriptor(in));
        break;
      }
      case 1: {
        const std::uint8_t slot = in.Byte();
        WriteSlot(tx.ring, tx.descriptor_count, slot, Descriptor(in));
        break;
      }
      case 2: {
        const std::uint32_t offset = kRegisters[in.Byte() % std::size(kRegisters)];
        nic.registers.Set(offset, in.Word());
        break;
      }
      case 3: {
        const std::uint32_t word = in.Word();
        if (tx.head_writeback != nullptr) *tx.head_writeback = word;
        break;
      }
      case 4:
        Receive(adapter, in);
        break;
      case 5:
        Counts(adapter);
        break;
      case 6:
        TransmitAndWait(adapter, in, reaction);
        break;
      case 7:
        LoadAndRelease(adapter, in);
        break;
      case 8:
        (void)HwlRecycleRxQueueDescriptor(adapter, 0xFFFFFFFF);
        break;
      default:
        PostDescriptor(adapter, in, reaction);
        break;
    }
    CheckQueues(adapter);
  }
}

// A controller of each code, its adapter and its rings, opened and
// allocated at the code's first input and kept for the run: making,
// opening and allocating cost more than many inputs. An input sets its
// rings up and runs; Reset then puts the adapter, its context and queue
// records, the rings, head words, receive buffers and the transmit pool,
// the registers and the rings engine back as the allocation left them, so
// no input sees what another left (an input allocates nothing: the run
// machine's heap check holds it to that).
class Device {
 public:
  static Device& Of(std::size_t index) {
    static Device* devices[std::size(kCodes)] = {};
    if (devices[index] == nullptr) devices[index] = new Device(fuzz::RunMachine::Get(), index);
    return *devices[index];
  }
  sim::Lan1g& nic() { return nic_; }
  HwlAdapter* adapter() const { return adapter_; }
  // The device's answer to the next transmit tail write, while an input runs.
  Reaction* reaction = nullptr;

  void Reset() {
    kept_.PutBack();
    nic_.registers.Restore(registers_);
    nic_.rings().Reset();
  }

 private:
  Device(fuzz::RunMachine& run, std::size_t index)
      : bus_(kBus + static_cast<std::uint32_t>(index)),
        device_id_(fuzz::DeviceIdOf(kCodes[index])),
        plugged_(run.machine, bus_, 0, 0, LAN1G_VENDOR_ID, device_id_),
        nic_(run.machine.clock, sim::Lan1gPersonalityFor(device_id_), device_id_) {
    (*plugged_).Set(0x2C, 0x00017A1C, 4);
    nic_.SetLogging(false);
    nic_.Attach(*plugged_, 2);
    fuzz::PlaceBars(run.machine, bus_, 0xF0000000 - 0x1000000 * static_cast<std::uint32_t>(index),
                    0xE000 - 0x100 * static_cast<std::uint32_t>(index));
    std::vector<std::uint16_t> words(64, 0);
    words[0x3F] = 0xBABA;
    nic_.UseMicrowire(words, 6);
    nic_.SetLogging(false);
    // Opened without the start's default rings: small rings keep an input quick.
    fuzz::Check(fuzz::OpenOnBus(bus_, GBE1_INIT_CLAIMED, adapter_) == HWL_SUCCESS, "the adapter did not open");
    fuzz::Check(_HwlGbe1AllocateTransmitQueues(adapter_, kRingSize, 0) == HWL_SUCCESS, "no transmit rings");
    fuzz::Check(HwlGbe1AllocateReceiveResources(adapter_, kRingSize, 0, 0) == HWL_SUCCESS, "no receive ring");
    nic_.registers.AlsoOnWrite(kTxTail, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
      if (reaction == nullptr || !reaction->armed) return;
      const Gbe1TxQueue& tx = Gbe1Context(adapter_)->tx_queues[0];
      WriteSlot(tx.ring, tx.descriptor_count, reaction->slot, reaction->descriptor);
      if (tx.head_writeback != nullptr) *tx.head_writeback = reaction->head_word;
    });
    // Everything of the adapter an input can write, as allocated.
    HwlGbe1ModuleContext* context = Gbe1Context(adapter_);
    Keep(adapter_, sizeof(*adapter_));
    Keep(context, sizeof(*context));
    Keep(context->tx_queues, context->tx_queue_count * sizeof(Gbe1TxQueue));
    Keep(context->rx_queues, context->rx_queue_count * sizeof(Gbe1RxQueue));
    for (std::uint32_t q = 0; context->tx_queues != nullptr && q < context->tx_queue_count; ++q) {
      const Gbe1TxQueue& tx = context->tx_queues[q];
      Keep(tx.ring, 16 * tx.descriptor_count);
      Keep(tx.head_writeback, sizeof(*tx.head_writeback));
      Keep(tx.buffer_index, tx.descriptor_count * sizeof(*tx.buffer_index));
    }
    for (std::uint32_t q = 0; context->rx_queues != nullptr && q < context->rx_queue_count; ++q) {
      const Gbe1RxQueue& rx = context->rx_queues[q];
      Keep(rx.ring, 16 * rx.descriptor_count);
      Keep(rx.descriptor_shadow, 16 * rx.descriptor_count);
      Keep(rx.buffer_physical, rx.buffer_count * sizeof(*rx.buffer_physical));
      Keep(rx.buffer, rx.buffer_count * sizeof(*rx.buffer));
      for (std::uint32_t b = 0; rx.buffer != nullptr && b < rx.buffer_count; ++b) {
        Keep(rx.buffer[b], ReceiveBufferBytes());
      }
    }
    const HwlTransmitBufferPool& pool = adapter_->TransmitBufferPool;
    Keep(pool.Records, pool.Capacity * sizeof(*pool.Records));
    for (std::uint32_t b = 0; pool.Records != nullptr && b < pool.Count; ++b) {
      Keep(reinterpret_cast<void*>(pool.Records[b].VirtualAddress), pool.BufferSize);
    }
    registers_ = nic_.registers.Values();
    run.Keep();
  }
  void Keep(void* at, std::size_t bytes) { kept_.Keep(at, bytes); }

  std::uint32_t bus_;
  std::uint16_t device_id_;
  fuzz::PluggedFunction plugged_;
  sim::Lan1g nic_;
  HwlAdapter* adapter_ = nullptr;
  fuzz::KeptBytes kept_;
  std::vector<std::uint64_t> registers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t settings = data[0];
  Device& device = Device::Of(settings & 0x3);
  fuzz::RunMachine::Get().BeginInput();
  HwlAdapter* adapter = device.adapter();
  Input in(data + 1, size - 1);
  if ((settings & 0x4) != 0) {
    (void)HwlGbe1SetTxDescriptorType(adapter, 1);  // refused on code 8
    (void)HwlGbe1SetRxDescriptorType(adapter, 1);
  }
  (void)HwlSetResourceCalculationMethod(adapter, 1, kTxMethods[(settings >> 3) & 0x3]);
  (void)HwlSetResourceCalculationMethod(adapter, 0, (settings & 0x20) != 0 ? 2 : 0);
  (void)_HwlGbe1SetupTransmitAndReceiveStructures(adapter);

  Reaction reaction;
  device.reaction = &reaction;
  Run(adapter, device.nic(), in, reaction);
  device.reaction = nullptr;
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
