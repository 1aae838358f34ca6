// The 10-gigabit module's test-frame path against a hostile device: the
// device writes any descriptors into the rings, any values into the head
// and tail registers and the head word, and stores frames with any
// write-back fields, while the module receives (legacy and advanced),
// counts, sends, waits, loads and hands loaded rings over.
//
// Input: byte 0 the settings (bits 0-1 the generation: dorran, velnik,
// tessal, orvik; bit 2 advanced receive descriptors; bit 3 advanced
// transmit descriptors; bits 4-5 the transmit count method 0, 1, 2 or 4;
// bit 6 the receive count by head and tail; bit 7 the dorran is of the
// first silicon, revision 0, whose rings hold software's words
// complemented), then steps, each an operation
// byte (modulo 14) and its operands (0 once the input has run out):
//   0 the device writes receive slot (byte) with 16 bytes;
//   1 the device writes transmit slot (byte) with 16 bytes;
//   2 the device sets a register (byte: receive head, receive tail,
//     transmit head, transmit tail) to a 32-bit value;
//   3 the device writes the head word (32 bits);
//   4 the device stores a frame (16-bit length, at most 0x3000) on receive
//     queue 0 with what the MAC found: a byte of switches (bit 0 a CRC
//     error, bit 1 a VLAN tag, bit 2 an offload engine checked it), the
//     16-bit tag, the hash type byte, the 32-bit hash, the 16-bit packet
//     type and the offload engine's error byte;
//   5 receive (byte: bits 0-2 the room: none, 0, 1, 60, 2048, 16 KB, 64 KB;
//     bit 3 no flags; bit 4 no descriptor out; bit 5 on queue 1, which has
//     no ring);
//   6 the ready, free and resource counts on queue 0 and queue 1;
//   7 transmit and wait (16-bit length, flags byte, bit 7 no flags) for
//     1 ms; on the tail write the device, after its rings engine, writes
//     slot (byte: bits 0-5, when bit 6 is set) with 16 bytes and the head
//     word (32 bits, when bit 7 is set), all read from the input first;
//   8 transmit without a wait (16-bit length, flags byte, bit 7 no flags;
//     bit 6 on queue 1);
//   9 post a caller's descriptor (16 bytes), with a frame when a byte says
//     so (its 16-bit length next), and wait 1 ms, the device answering as
//     in 7;
//   10 load frames (16-bit frame size, at most 0x4800; frame count byte, at
//     most 8 and 64 KB in all; 32-bit count) and hand the loaded ring over
//     (32-bit count);
//   11 switch the descriptor types (byte: bit 0 receive, bit 1 transmit
//     advanced);
//   12 the offloads asked for: the enabled-feature mask (32 bits) and the
//     adapter's transmit offload record (29 bytes);
//   13 the on-chip memories' windows (byte: a packet-buffer read, a
//     packet-buffer write read back, a secondary-buffer read, an interrupt
//     throttle; a 32-bit index or vector, a 32-bit value).
//
// The rings, the head word, the receive buffers and the pool buffers are
// blocks of their exact sizes, so any access past one is the sanitizer's to
// catch. Every received length fits the caller's room, the receive buffer
// and the largest packet; every count fits the ring; the next indexes stay
// inside their rings and every slot's buffer index names a pool buffer or
// none; the caller's descriptor never changes; a window index answers 1
// exactly when it lies past its buffer, a dword written reads back, and
// the controller's memories hold nothing outside their parts; at the end
// nothing is left allocated, mapped or open.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx.h"
#include "adapters/module3/lan10g_txrx_queues.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "hwl_txpool.h"
#include "lan10g_run_controller.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/machine.h"

namespace {

using fuzz::Check;

constexpr std::uint16_t kDeviceIds[] = {0x5100, 0x5200, 0x5400, 0x5600};
constexpr std::uint32_t kTxMethods[] = {0, 1, 2, 4};
constexpr std::uint32_t kRooms[] = {0, 1, 60, 2048, 0x4000, 0x10000};
constexpr std::uint32_t kRegisters[] = {sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingHead,
                                        sim::lan10g::ReceiveQueue(0) + sim::lan10g::kRingTail,
                                        sim::lan10g::TransmitQueue(0) + sim::lan10g::kRingHead,
                                        sim::lan10g::TransmitQueue(0) + sim::lan10g::kRingTail};
constexpr std::uint32_t kTxTail = sim::lan10g::TransmitQueue(0) + sim::lan10g::kRingTail;
// The smallest rings and pool there are: an input then costs little.
constexpr std::int32_t kRingSize = 8;
constexpr std::uint32_t kPoolBuffers = 8;
constexpr std::uint32_t kWaitMs = 1;
constexpr std::uint32_t kMostStored = 0x3000;
constexpr std::uint32_t kFirstBus = 6;

using Input = fuzz::Stream;

std::array<std::uint32_t, 4> Descriptor(Input& in) { return {in.Word(), in.Word(), in.Word(), in.Word()}; }

// The device's answer to the next transmit tail write.
struct Reaction {
  bool armed = false;
  bool writes_slot = false;
  bool writes_head_word = false;
  std::uint32_t slot = 0;
  std::array<std::uint32_t, 4> descriptor{};
  std::uint32_t head_word = 0;
};

void WriteSlot(void* ring, std::uint32_t count, std::uint32_t slot, const std::array<std::uint32_t, 4>& words) {
  if (ring == nullptr || count == 0) return;
  std::memcpy(static_cast<std::uint8_t*>(ring) + 16 * (slot % count), words.data(), 16);
}

Lan10gTxQueue& TxQueue(HwlAdapter* adapter) { return Lan10gContext(adapter)->TxQueues[0]; }
Lan10gRxQueue& RxQueue(HwlAdapter* adapter) { return Lan10gContext(adapter)->RxQueues[0]; }

void CheckQueues(HwlAdapter* adapter) {
  const Lan10gTxQueue& tx = TxQueue(adapter);
  const Lan10gRxQueue& rx = RxQueue(adapter);
  Check(tx.DescriptorCount == 0 || tx.NextToUse < tx.DescriptorCount, "the transmit next index left the ring");
  Check(rx.DescriptorCount == 0 || rx.NextToClean < rx.DescriptorCount, "the receive next index left the ring");
  Check(tx.FreeCount <= tx.DescriptorCount, "a free count above the ring");
  Check(rx.ReadyCount <= rx.DescriptorCount, "a ready count above the ring");
  const std::uint32_t buffers = adapter->TransmitBufferPool.Count;
  for (std::uint32_t slot = 0; tx.BufferIndex != nullptr && slot < tx.DescriptorCount; ++slot) {
    const std::int32_t index = tx.BufferIndex[slot];
    Check(index == -1 || (index >= 0 && static_cast<std::uint32_t>(index) < buffers), "a slot names no pool buffer");
  }
}

// A broadcast frame of `length` bytes (at least one, so that it has an
// address), in a block of its exact size: copied from one pattern made at
// the first call, as filling 64 KB byte by byte costs more than an input's
// other steps.
std::vector<std::uint8_t> Frame(std::uint32_t length) {
  static const std::vector<std::uint8_t>* const pattern = [] {
    auto* made = new std::vector<std::uint8_t>(0x10000);
    for (std::size_t i = 0; i < made->size(); ++i) (*made)[i] = static_cast<std::uint8_t>(i < 6 ? 0xFF : i * 7);
    return made;
  }();
  const std::size_t bytes = std::clamp<std::size_t>(length, 1, pattern->size());
  return std::vector<std::uint8_t>(pattern->begin(), pattern->begin() + static_cast<std::ptrdiff_t>(bytes));
}

void Store(sim::Lan10g& nic, Input& in) {
  const std::uint32_t length = in.Half() % (kMostStored + 1);
  const std::uint8_t switches = in.Byte();
  const std::uint16_t tag = in.Half();
  sim::DmaReceiveInfo info;
  info.crc_error = (switches & 1) != 0;
  if ((switches & 2) != 0) info.vlan = tag;
  info.hash_type = in.Byte() & 0xF;
  info.hash = in.Word();
  info.packet_type = in.Half() & 0xFFF;
  const std::uint8_t offload_errors = in.Byte();
  if ((switches & 4) != 0) info.offload_errors = offload_errors;
  const std::vector<std::uint8_t> frame = Frame(length);
  (void)nic.rings().Receive(std::span<const std::uint8_t>(frame.data(), length), info, 0);
}

void Receive(HwlAdapter* adapter, Input& in) {
  const std::uint8_t pick = in.Byte();
  const std::uint32_t choice = (pick & 0x7) % (std::size(kRooms) + 1);
  const bool with_buffer = choice != 0;
  const std::uint32_t room = with_buffer ? kRooms[choice - 1] : 0;
  std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(room, 1));
  std::uint32_t length = room;
  std::uint32_t flags = 0;
  std::uint8_t descriptor[16] = {};
  const std::uint32_t queue = (pick & 0x20) != 0 ? 1 : 0;
  const HWL_STATUS status = HwlReceiveDataAndDescriptorOnQueue(
      adapter, queue, with_buffer ? buffer.data() : nullptr, &length, (pick & 0x8) != 0 ? nullptr : &flags,
      (pick & 0x10) != 0 ? nullptr : descriptor);
  if (status == HWL_SUCCESS && with_buffer) {
    Check(length <= room, "more received than the caller's room");
    Check(length <= Lan10gBufferBytes(), "more received than the receive buffer");
    Check(length <= adapter->MaxPacketSize, "more received than the largest packet");
  }
}

void Counts(HwlAdapter* adapter) {
  for (const std::uint32_t queue : {0u, 1u}) {
    const Lan10gTxQueue& tx = Lan10gContext(adapter)->TxQueues[queue];
    const Lan10gRxQueue& rx = Lan10gContext(adapter)->RxQueues[queue];
    std::uint32_t count = 0;
    if (HwlGetReceiveResourceCountOnQueue(adapter, queue, &count) == HWL_SUCCESS) {
      Check(count <= rx.DescriptorCount, "a ready count above the ring");
    }
    count = 0;
    if (HwlGetTransmitDescriptorCountOnQueue(adapter, queue, &count) == HWL_SUCCESS) {
      Check(count < tx.DescriptorCount, "a free count of the whole ring");
    }
    count = 0;
    if (HwlGetTransmitResourceCountOnQueue(adapter, queue, &count) == HWL_SUCCESS) {
      Check(count < tx.DescriptorCount, "a resource count of the whole ring");
    }
  }
}

void Arm(Reaction& reaction, Input& in) {
  const std::uint8_t slot = in.Byte();
  reaction.slot = slot & 0x3F;
  reaction.writes_slot = (slot & 0x40) != 0;
  reaction.writes_head_word = (slot & 0x80) != 0;
  reaction.descriptor = Descriptor(in);
  reaction.head_word = in.Word();
  reaction.armed = true;
}

void TransmitAndWait(HwlAdapter* adapter, Input& in, Reaction& reaction) {
  const std::uint32_t length = in.Half();
  std::uint32_t flags = in.Byte();
  Arm(reaction, in);
  std::vector<std::uint8_t> frame = Frame(length);
  (void)HwlTransmitDataAndWaitOnQueue(adapter, 0, frame.data(), length, kWaitMs, (flags & 0x80) != 0 ? nullptr : &flags);
  reaction.armed = false;
}

void Transmit(HwlAdapter* adapter, Input& in) {
  const std::uint32_t length = in.Half();
  std::uint32_t flags = in.Byte();
  std::vector<std::uint8_t> frame = Frame(length);
  (void)HwlTransmitDataOnQueue(adapter, (flags & 0x40) != 0 ? 1 : 0, frame.data(), length,
                               (flags & 0x80) != 0 ? nullptr : &flags);
}

void PostDescriptor(HwlAdapter* adapter, Input& in, Reaction& reaction) {
  std::array<std::uint32_t, 4> descriptor = Descriptor(in);
  const bool with_frame = (in.Byte() & 1) != 0;
  const std::uint32_t length = with_frame ? in.Half() : 0;
  Arm(reaction, in);
  const std::array<std::uint32_t, 4> given = descriptor;
  std::vector<std::uint8_t> frame = Frame(length);
  (void)HwlTransmitDataAndDescriptorAndWaitOnQueue(adapter, 0, with_frame ? frame.data() : nullptr, length, kWaitMs,
                                                   nullptr, descriptor.data());
  Check(descriptor == given, "the caller's descriptor changed");
  reaction.armed = false;
}

void LoadAndHandOver(HwlAdapter* adapter, Input& in) {
  const std::uint32_t frame_size = in.Half() % 0x4801;
  // The frames fit the largest frame pattern: 3 of the largest size, 8 of the others.
  const std::uint32_t frames = std::min<std::uint32_t>(in.Byte() % 9, frame_size != 0 ? 0x10000 / frame_size : 0);
  std::uint32_t count = in.Word();
  std::vector<std::uint8_t> data = Frame(frame_size * frames);
  if (frame_size != 0 && frames != 0) {
    (void)HwlLoadPackets(adapter, 0, data.data(), frame_size * frames, frame_size, &count);
  }
  count = in.Word();
  if (HwlTransmitLoadedPackets(adapter, 0, 0, 0, 0, &count) == HWL_SUCCESS) {
    Check(count < TxQueue(adapter).DescriptorCount, "a whole ring handed over");
  }
}

void SwitchTypes(HwlAdapter* adapter, Input& in) {
  const std::uint8_t types = in.Byte();
  (void)HwlSetRxDescriptorType(adapter, types & 1);
  (void)HwlSetTxDescriptorType(adapter, (types >> 1) & 1);
}

void AskOffloads(HwlAdapter* adapter, Input& in) {
  adapter->EnabledFeatures = in.Word();
  for (std::uint8_t& byte : adapter->TxOffloadConfiguration.Data) byte = in.Byte();
}

// Every line the controller keeps lies inside its part of the memory.
void CheckInside(const std::map<std::uint64_t, std::uint32_t>& memory, std::uint32_t receive, std::uint32_t transmit) {
  for (const auto& [key, dword] : memory) {
    const bool tx = (key & sim::Lan10g::kTransmitPart) != 0;
    Check((key & 0xFFFFFFFF) < (tx ? transmit : receive) && (key >> 33) == 0, "a dword stored outside the memory");
  }
}

void Windows(HwlAdapter* adapter, sim::Lan10g& nic, Input& in) {
  const std::uint8_t which = in.Byte() % 4;
  const std::uint32_t index = in.Word();
  const std::uint32_t value = in.Word();
  const bool packet = index < HwlGetPacketBufferSize(adapter) / 4;
  std::uint32_t out = 0;
  if (which == 0) {
    Check((HwlReadPacketBuffer32(adapter, index, &out) == HWL_SUCCESS) == packet, "a packet-buffer read's answer");
  } else if (which == 1) {
    Check((HwlWritePacketBuffer32(adapter, index, value) == HWL_SUCCESS) == packet, "a packet-buffer write's answer");
    if (packet) {
      Check(HwlReadPacketBuffer32(adapter, index, &out) == HWL_SUCCESS && out == value, "a written dword read back");
    }
  } else if (which == 2) {
    const bool secondary = index < HwlGetSecondaryBufferSize(adapter) / 4;
    Check((HwlReadSecondaryBuffer32(adapter, index, &out) == HWL_SUCCESS) == secondary,
          "a secondary-buffer read's answer");
  } else {
    Check((HwlSetInterruptThrottle(adapter, index, value) == HWL_SUCCESS) == (index < 128), "a throttle's answer");
  }
  const Lan10gAdapterContext* context = Lan10gContext(adapter);
  CheckInside(nic.packet_buffer, context->RxFifoSize, context->TxFifoSize);
  CheckInside(nic.secondary_buffer, context->RxSecondaryBufferSize, context->TxSecondaryBufferSize);
}

void Run(HwlAdapter* adapter, sim::Lan10g& nic, Input& in, Reaction& reaction) {
  while (in.more()) {
    switch (in.Byte() % 14) {
      case 0: {
        const std::uint8_t slot = in.Byte();
        WriteSlot(RxQueue(adapter).Ring, RxQueue(adapter).DescriptorCount, slot, Descriptor(in));
        break;
      }
      case 1: {
        const std::uint8_t slot = in.Byte();
        WriteSlot(TxQueue(adapter).Ring, TxQueue(adapter).DescriptorCount, slot, Descriptor(in));
        break;
      }
      case 2: {
        const std::uint32_t offset = kRegisters[in.Byte() % std::size(kRegisters)];
        nic.registers.Set(offset, in.Word());
        break;
      }
      case 3: {
        const std::uint32_t word = in.Word();
        if (TxQueue(adapter).HeadWriteback != nullptr) *TxQueue(adapter).HeadWriteback = word;
        break;
      }
      case 4:
        Store(nic, in);
        break;
      case 5:
        Receive(adapter, in);
        break;
      case 6:
        Counts(adapter);
        break;
      case 7:
        TransmitAndWait(adapter, in, reaction);
        break;
      case 8:
        Transmit(adapter, in);
        break;
      case 9:
        PostDescriptor(adapter, in, reaction);
        break;
      case 10:
        LoadAndHandOver(adapter, in);
        break;
      case 11:
        SwitchTypes(adapter, in);
        break;
      case 12:
        AskOffloads(adapter, in);
        break;
      default:
        Windows(adapter, nic, in);
        break;
    }
    CheckQueues(adapter);
  }
}

// A controller of each generation (and a revision-0 dorran), its adapter
// and queue 0's rings with a small pool, opened and allocated at its first
// input and kept for the run: making, opening and allocating cost more than many
// inputs. An input sets its rings up and runs; Reset then puts the adapter,
// its context and queue records, queue 0's rings, head word, buffer indexes
// and receive shadow, the pool's records, the registers and the rings
// engine back as the allocation left them, so no input sees what another
// left (an input allocates nothing: the run machine's heap check holds it
// to that). The bytes of the receive and pool buffers are frame data that
// no road depends on, so they are not put back.
class Device {
 public:
  // `first_silicon` only tells on a dorran (generation 0).
  static Device& Of(std::size_t generation, bool first_silicon) {
    static Device* devices[std::size(kDeviceIds) + 1] = {};
    const std::size_t at = generation == 0 && first_silicon ? std::size(kDeviceIds) : generation;
    if (devices[at] == nullptr) devices[at] = new Device(fuzz::RunMachine::Get(), generation, at);
    return *devices[at];
  }
  sim::Lan10g& nic() { return controller_.nic(); }
  HwlAdapter* adapter() const { return adapter_; }
  // The device's answer to the next transmit tail write, while an input runs.
  Reaction* reaction = nullptr;

  void Reset() {
    kept_.PutBack();
    nic().registers.Restore(registers_);
    nic().rings().Reset();
    nic().packet_buffer.clear();
    nic().secondary_buffer.clear();
  }

 private:
  // `at` numbers the controller (its bus and windows); one past the
  // generations is the revision-0 dorran.
  Device(fuzz::RunMachine& run, std::size_t generation, std::size_t at)
      : controller_(run, kFirstBus, static_cast<std::uint32_t>(at), kDeviceIds[generation],
                    at == std::size(kDeviceIds) ? 0 : 1),
        // Opened without the start's default rings: small rings keep an input quick.
        adapter_(controller_.Open(0)) {
    Lan10gAdapterContext* context = Lan10gContext(adapter_);
    Check(context->TxQueues != nullptr && context->RxQueues != nullptr && context->TxQueueCount > 1 &&
              context->RxQueueCount > 1,
          "no queue records");
    Check(_HwlAllocateTransmitBuffers(adapter_, kPoolBuffers, Lan10gBufferBytes(), 0) == HWL_SUCCESS, "no pool");
    Check(HwlLan10gAllocateTransmitResources(adapter_, kRingSize, 0, &context->TxQueues[0]) == HWL_SUCCESS,
          "no transmit ring");
    Check(HwlLan10gAllocateReceiveResources(adapter_, kRingSize, 0, 0) == HWL_SUCCESS, "no receive ring");
    // The units run, so the rings engine takes what software posts and
    // stores the frames an input hands the device.
    (void)HwlSetTransmitUnit(adapter_, 1);
    (void)HwlSetReceiveUnit(adapter_, 1);
    nic().registers.AlsoOnWrite(kTxTail, [this](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
      if (reaction == nullptr || !reaction->armed) return;
      const Lan10gTxQueue& tx = TxQueue(adapter_);
      if (reaction->writes_slot) WriteSlot(tx.Ring, tx.DescriptorCount, reaction->slot, reaction->descriptor);
      if (reaction->writes_head_word && tx.HeadWriteback != nullptr) *tx.HeadWriteback = reaction->head_word;
    });
    // Everything of the adapter an input can write, as allocated.
    Keep(adapter_, sizeof(*adapter_));
    Keep(context, sizeof(*context));
    Keep(context->TxQueues, context->TxQueueCount * sizeof(Lan10gTxQueue));
    Keep(context->RxQueues, context->RxQueueCount * sizeof(Lan10gRxQueue));
    const Lan10gTxQueue& tx = context->TxQueues[0];
    Keep(tx.Ring, LAN10G_DESCRIPTOR_BYTES * tx.DescriptorCount);
    Keep(tx.HeadWriteback, sizeof(*tx.HeadWriteback));
    Keep(tx.BufferIndex, tx.DescriptorCount * sizeof(*tx.BufferIndex));
    const Lan10gRxQueue& rx = context->RxQueues[0];
    Keep(rx.Ring, LAN10G_DESCRIPTOR_BYTES * rx.DescriptorCount);
    Keep(rx.Shadow, LAN10G_DESCRIPTOR_BYTES * rx.DescriptorCount);
    Keep(rx.BufferPhysical, rx.BufferCount * sizeof(*rx.BufferPhysical));
    Keep(static_cast<void*>(rx.Buffers), rx.BufferCount * sizeof(*rx.Buffers));
    const HwlTransmitBufferPool& pool = adapter_->TransmitBufferPool;
    Keep(pool.Records, pool.Capacity * sizeof(*pool.Records));
    registers_ = nic().registers.Values();
    run.Keep();
  }
  void Keep(void* at, std::size_t bytes) { kept_.Keep(at, bytes); }

  fuzz::Lan10gRunController controller_;
  HwlAdapter* adapter_;
  fuzz::KeptBytes kept_;
  std::vector<std::uint64_t> registers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t settings = data[0];
  Device& device = Device::Of(settings & 0x3, (settings & 0x80) != 0);
  fuzz::RunMachine::Get().BeginInput();
  HwlAdapter* adapter = device.adapter();
  Input in(data + 1, size - 1);
  (void)HwlSetRxDescriptorType(adapter, (settings >> 2) & 1);
  (void)HwlSetTxDescriptorType(adapter, (settings >> 3) & 1);
  (void)HwlSetResourceCalculationMethod(adapter, 1, kTxMethods[(settings >> 4) & 0x3]);
  (void)HwlSetResourceCalculationMethod(adapter, 0, (settings & 0x40) != 0 ? 2 : 0);
  (void)_HwlLan10gSetupTransmitAndReceiveStructures(adapter);  // queues without rings answer so

  Reaction reaction;
  device.reaction = &reaction;
  Run(adapter, device.nic(), in, reaction);
  device.reaction = nullptr;
  device.Reset();
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
