// A controller's descriptor rings in host memory: transmit queues that send
// what software posts between head and tail, and receive queues that store
// arriving frames into the buffers software hands them. The family gives
// the queue registers, which enables stop a queue, how large a receive
// buffer is and which descriptor format a receive queue uses; the rings
// keep their state in those registers (head, tail) and in memory, reached
// through the machine's physical memory by physical address. An address
// that no memory holds is software's fault: it is counted, reads nothing and
// writes nothing.
//
// Descriptors are 16 bytes, four little-endian words W0-W3. Transmit:
// W0-W1 the buffer address, W2 bits 0-15 the length, bit 24 end of packet,
// bit 27 report status, bit 30 insert a VLAN tag, W3 bit 0 done (written
// back). W2 AND 0x20F00000 marks a descriptor: 0x20000000 extended context,
// 0x20200000 advanced context (no data; its W0 bits 16-31 are the tag an
// advanced data descriptor inserts), 0x20100000 extended data, 0x20300000
// advanced data, anything else legacy (whose W3 bits 16-31 are its tag, as
// for extended data). Receive, read format: W0-W1 the buffer address.
// Write-back, legacy: W2 bits 0-15 length, W3 bits 0-7 status (0x01 done,
// 0x02 end of packet, 0x08 VLAN packet), bits 8-15 errors (0x01 CRC),
// bits 16-31 the tag; extended and advanced: W0 bits 0-3 hash type and W1
// the hash (where the family writes them), W0 bits 4-15 the packet type,
// W2 bits 0-19 status (as legacy; bit 17 an offload engine checked the
// frame) and bits 20-31 errors (bit 24 CRC, the offload engine's beside
// it), W3 bits 0-15 length, bits 16-31 the tag.
//
// A family whose rings are described elsewhere (contexts in host memory)
// gives a ring source in place of the ring registers for the queues that
// say so; then only the tail (and enable) registers are read, and the head
// lives where the source keeps it. A family with descriptors of its own
// layout gives a codec; the formats above are then not used.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/core/limits.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/hardware/memory.h"

namespace sim {

enum class DescriptorFormat : std::uint8_t { kLegacy, kExtended, kAdvanced };

// A bit that must be set for a queue to run.
struct DmaEnableBit {
  std::uint32_t offset;
  std::uint32_t mask;
};

// One queue's registers, by offset in the family's register file. A queue
// whose ring registers the file does not hold is not there.
struct DmaQueueRegisters {
  std::uint32_t base_low = 0;
  std::uint32_t base_high = 0;
  std::uint32_t length = 0;  // bytes: 16 per descriptor
  std::uint32_t head = 0;
  std::uint32_t tail = 0;
  std::optional<DmaEnableBit> enable = std::nullopt;  // none: it runs whenever its unit does
  // Transmit: where the head is written after each pass while bit 0 of the
  // low word is set (the address is the low word without its two low bits).
  std::optional<std::uint32_t> head_writeback_low = std::nullopt;
  std::optional<std::uint32_t> head_writeback_high = std::nullopt;
  // The ring's base, length, head and head write-back come from the
  // family's `ring_source`, not from the registers above (only `tail` and
  // `enable` are read).
  bool sourced = false;
};

// A ring as a family's source describes it.
struct DmaRingPlace {
  std::uint64_t base = 0;
  std::uint32_t count = 0;              // descriptors; 0: no ring
  std::uint32_t head = 0;               // where the device stands
  std::uint32_t descriptor_bytes = 16;  // 16 or 32 (anything else: 16)
  std::uint32_t buffer_bytes = 0;       // receive; 0: the family's `receive_buffer_bytes`
  // Transmit: where the head is written after each pass; none: not written.
  std::optional<std::uint64_t> head_writeback = std::nullopt;
};

struct DmaRingSource {
  // Queue `queue`'s ring now; none: it has none.
  std::function<std::optional<DmaRingPlace>(bool transmit, std::uint32_t queue)> ring;
  // Keeps the head the device moved to.
  std::function<void(bool transmit, std::uint32_t queue, std::uint32_t head)> set_head;
};

// A transmit descriptor as a codec reads it.
struct DmaTransmitDescriptor {
  std::uint64_t buffer = 0;
  std::uint32_t length = 0;
  bool end_of_packet = false;
  bool context = false;  // carries no data and ends no packet
  bool report = false;   // completed once its packet went
  std::optional<std::uint16_t> vlan = std::nullopt;  // the tag to insert
};

// What the device writes back into a receive descriptor it filled.
struct DmaReceiveCompletion {
  std::uint32_t length = 0;  // bytes in this descriptor's buffer (or what a fault says)
  bool done = true;
  bool end_of_packet = false;
  bool crc_error = false;  // on the last descriptor only
  std::optional<std::uint16_t> vlan = std::nullopt;
};

// A family's own descriptor layouts. Descriptors are read and written
// whole, the ring's descriptor size at a time.
struct DmaDescriptorCodec {
  std::function<DmaTransmitDescriptor(std::span<const std::uint8_t> descriptor)> read_transmit;
  // Marks a completed transmit descriptor, in place.
  std::function<void(std::span<std::uint8_t> descriptor)> complete_transmit;
  // A receive descriptor's buffer address, in its read form.
  std::function<std::uint64_t(std::span<const std::uint8_t> descriptor)> receive_buffer;
  // Turns a receive descriptor into its write-back form, in place.
  std::function<void(std::span<std::uint8_t> descriptor, const DmaReceiveCompletion& completion)> complete_receive;
};

struct DmaRingFamily {
  std::vector<DmaQueueRegisters> transmit;
  std::vector<DmaQueueRegisters> receive;
  // Whether the transmit or receive unit runs; none: always.
  std::function<bool(bool transmit)> unit_enabled;
  // The bytes of each receive buffer of a queue; none or 0: 2048.
  std::function<std::uint32_t(std::uint32_t queue)> receive_buffer_bytes;
  // A receive queue's format; none: legacy.
  std::function<DescriptorFormat(std::uint32_t queue)> receive_format;
  // The receive queue a frame goes to (an enabled one still); none: the
  // lowest enabled queue that has a ring.
  std::function<std::optional<std::uint32_t>(std::span<const std::uint8_t> frame)> route;
  // The extended formats carry the receive hash in W0 and W1.
  bool writes_hash = false;
  // Each frame sent, its tag inserted where a descriptor asked for one, with
  // the queue it came from.
  std::function<void(std::uint32_t queue, std::span<const std::uint8_t> frame)> transmitted;
  // Whether software keeps its descriptors bit-inverted (every word of a
  // descriptor it places holds the complement of its value); the device
  // still writes completed descriptors back whole and plain. None: plain.
  std::function<bool()> complemented;
  // For queues marked `sourced`.
  DmaRingSource ring_source;
  // None: the built-in formats.
  std::optional<DmaDescriptorCodec> codec;
};

// What the MAC found in a frame it stores.
struct DmaReceiveInfo {
  bool crc_error = false;
  std::optional<std::uint16_t> vlan = std::nullopt;  // the tag it took off: VLAN packet status and the tag
  std::uint8_t hash_type = 0;         // 4 bits
  std::uint32_t hash = 0;
  // The extended and advanced formats only, on a frame's last descriptor:
  // the class the family's parser gives it (12 bits), and what an offload
  // engine that checked it (FCoE's CRC, IPsec's authentication) found: its
  // error bits of W2 bits 24-31 (0: it passed); none: no engine checked it.
  std::uint16_t packet_type = 0;
  std::optional<std::uint8_t> offload_errors = std::nullopt;
};

// Switches a test flips to see software cope with a misbehaving controller.
struct DmaRingFaults {
  bool transmit_done_never = false;  // descriptors asking for status are never marked done
  bool receive_done_never = false;   // frames are written back without the done bit
  std::optional<std::uint16_t> receive_length;  // every receive write-back claims this length
  std::optional<std::uint32_t> transmit_head;   // the transmit head register shows this after each pass
  std::optional<std::uint32_t> receive_head;    // the receive head register shows this after each frame
  std::optional<std::uint32_t> head_word;       // the head write-back word says this
  bool transmit_stalled = false;  // tail writes are ignored
  bool receive_stalled = false;   // arriving frames are not stored
};

struct DmaRingCounters {
  std::uint64_t frames_sent = 0;
  std::uint64_t frames_received = 0;  // stored
  std::uint64_t frames_missed = 0;    // no enabled queue or no descriptor for them
  std::uint64_t frames_too_long = 0;  // sent past kMaxFrameBytes: dropped, their descriptors completed
  std::uint64_t dma_faults = 0;       // accesses to addresses no memory holds
  std::uint64_t ring_faults = 0;      // a head or tail at or beyond its ring
};

class DmaRings {
 public:
  static constexpr std::size_t kMaxFrameBytes = 0x10000;

  // Hooks the tail of each transmit queue (and its enable register): a
  // write sends what lies between head and tail, and so does an enable
  // that the register file's timed change sets later.
  DmaRings(RegisterFile& registers, DmaRingFamily family);
  DmaRings(const DmaRings&) = delete;
  DmaRings& operator=(const DmaRings&) = delete;

  // The memory the rings and buffers are in (a bus-master's view); none:
  // every access is a fault.
  PhysicalMemory* memory = nullptr;
  DmaRingFaults faults;
  DmaRingCounters counters;

  // Walks transmit queue `queue` from head to tail: each packet (to its end
  // of packet) is sent, its descriptors that ask for status are marked
  // done, the head moves past it; a packet whose end is not posted yet
  // waits, and so does the walk at a descriptor no memory holds. Nothing
  // while the queue or its unit is stopped. A ring holds at most 65536
  // descriptors (a length above 1 MB is taken as 1 MB; a source's count
  // likewise).
  void Transmit(std::uint32_t queue);
  void TransmitAll();  // after a unit is switched on
  // Stores a frame on `queue`, or where the family routes it: from the
  // head, one buffer after another, while the head has not reached the tail.
  // False (counted missed) when no enabled queue or too few descriptors.
  bool Receive(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info = {},
               std::optional<std::uint32_t> queue = std::nullopt);
  bool Enabled(bool transmit, std::uint32_t queue) const;
  bool Present(bool transmit, std::uint32_t queue) const;
  std::size_t transmit_queues() const { return family_.transmit.size(); }
  std::size_t receive_queues() const { return family_.receive.size(); }
  void Reset();  // the device's reset: context state dropped

 private:
  static constexpr std::uint32_t kMostDescriptorBytes = 32;
  struct Ring {
    std::uint64_t base;
    std::uint32_t count;
    std::uint32_t head;
    std::uint32_t tail;
    std::uint32_t descriptor_bytes;
    std::uint32_t buffer_bytes;                   // 0: the family's
    std::optional<std::uint64_t> head_writeback;  // sourced rings
  };
  const DmaQueueRegisters& QueueOf(bool transmit, std::uint32_t queue) const {
    return transmit ? family_.transmit[queue] : family_.receive[queue];
  }
  std::optional<Ring> RingOf(bool transmit, std::uint32_t queue);
  bool HasRing(bool transmit, std::uint32_t queue);
  bool Read(std::uint64_t address, void* out, std::size_t bytes);
  bool Write(std::uint64_t address, const void* in, std::size_t bytes);
  // A descriptor as software meant it: complemented back where the family keeps them inverted.
  bool ReadDescriptor(std::uint64_t address, std::uint32_t (&words)[4]);
  bool Complemented() const { return family_.complemented && family_.complemented(); }
  // A transmit descriptor of the built-in formats, as a codec would read it.
  DmaTransmitDescriptor ReadBuiltIn(std::uint32_t queue, const std::uint32_t (&words)[4]);
  void CompleteTransmit(const Ring& ring, std::uint32_t slot);
  void StoreReceive(const Ring& ring, std::uint32_t slot, DescriptorFormat format, std::span<const std::uint8_t> data,
                    const DmaReceiveCompletion& completion, const DmaReceiveInfo& info);
  std::optional<std::uint32_t> Route(std::span<const std::uint8_t> frame);
  void Send(std::uint32_t queue, std::optional<std::uint16_t> vlan);
  void MoveHead(bool transmit, std::uint32_t queue, const Ring& ring, std::uint32_t head);

  RegisterFile& registers_;
  DmaRingFamily family_;
  std::vector<bool> transmit_present_;
  std::vector<bool> receive_present_;
  std::vector<std::uint16_t> context_vlan_;  // per transmit queue: the last advanced context's tag
  std::vector<std::uint8_t> frame_;          // the packet being gathered
  std::vector<std::uint32_t> report_;        // its descriptors that ask for status
};

}  // namespace sim
