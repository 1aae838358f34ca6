// A 40-gigabit network controller's physical function as software reaches
// it: a register file of 32 MB in memory BAR 0 (rows only where registers
// are), the MSI-X table in a 32 KB memory BAR 1, and behind the registers
// the firmware's two admin queues (the primary and the alternate register
// set, one firmware behind both) and the per-VF admin-queue register sets
// the PF programs for its VFs, the MDIO ports with a PHY on the bus, the
// shadow RAM behind its control register, the time base, the PF, core and
// global resets with their status bits, and the registers software's
// set-up writes and reads back. This header is what tests and descriptions
// use; what the model keeps besides is its own (lan40g_internal.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/admin_queue/admin_queue.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/fla_lines.h"
#include "sim/devices/blocks/link_changes.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/plain_window.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/blocks/wake_up.h"
#include "sim/devices/blocks/wire/wire.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/lan40g/lan40g_contexts.h"
#include "sim/devices/lan40g/lan40g_firmware.h"
#include "sim/devices/lan40g/lan40g_pe.h"

namespace sim {

namespace lan40g {
constexpr std::uint64_t kRegisterBytes = 0x2000000;  // BAR 0
constexpr std::uint64_t kMsixBytes = 0x8000;         // BAR 1
constexpr std::uint16_t kMsixVectors = 129;

// The PF's two admin-queue register sets.
constexpr AdminQueueRegisters kPrimaryQueue{.send_base_low = 0x80000,
                                            .send_base_high = 0x80100,
                                            .send_length = 0x80200,
                                            .send_head = 0x80300,
                                            .send_tail = 0x80400,
                                            .receive_base_low = 0x80080,
                                            .receive_base_high = 0x80180,
                                            .receive_length = 0x80280,
                                            .receive_head = 0x80380,
                                            .receive_tail = 0x80480};
constexpr AdminQueueRegisters kAlternateQueue{.send_base_low = 0x80040,
                                              .send_base_high = 0x80140,
                                              .send_length = 0x80240,
                                              .send_head = 0x80340,
                                              .send_tail = 0x80440,
                                              .receive_base_low = 0x800C0,
                                              .receive_base_high = 0x801C0,
                                              .receive_length = 0x802C0,
                                              .receive_head = 0x803C0,
                                              .receive_tail = 0x804C0};
constexpr std::uint32_t kQueueEnable = 0x80000000;  // a length register's bit 31
// The per-VF admin-queue register sets the PF programs, VF n's at these
// offsets + 4n; each register's table holds kVfQueueSets VFs.
constexpr AdminQueueRegisters kVfQueueBase{.send_base_low = 0x80800,
                                           .send_base_high = 0x81000,
                                           .send_length = 0x81800,
                                           .send_head = 0x82000,
                                           .send_tail = 0x82800,
                                           .receive_base_low = 0x80C00,
                                           .receive_base_high = 0x81400,
                                           .receive_length = 0x81C00,
                                           .receive_head = 0x82400,
                                           .receive_tail = 0x82C00};
constexpr std::uint32_t kVfQueueSets = 256;
constexpr AdminQueueRegisters VfQueue(std::uint32_t vf) {
  AdminQueueRegisters set = kVfQueueBase;
  for (std::uint32_t* offset : {&set.send_base_low, &set.send_base_high, &set.send_length, &set.send_head,
                                &set.send_tail, &set.receive_base_low, &set.receive_base_high, &set.receive_length,
                                &set.receive_head, &set.receive_tail}) {
    *offset += 4 * vf;
  }
  return set;
}
// Every register of a set.
constexpr std::array<std::uint32_t, 10> RegistersOf(const AdminQueueRegisters& set) {
  return {set.send_base_low,    set.send_base_high, set.send_length,       set.send_head,    set.send_tail,
          set.receive_base_low, set.receive_base_high, set.receive_length, set.receive_head, set.receive_tail};
}

// MDIO, one command and one data register per port 0-3 (+ 4 port). A
// command: bit 30 busy (software sets it to start, the device clears it
// when done), bits 28-29 the frame's start (01 clause 22, 00 clause 45),
// bits 26-27 its op (clause 22: 01 write, 10 read; clause 45: the address,
// write, read-increment or read op), bits 21-25 the PHY address, bits 16-20
// the register (clause 22) or the MMD (clause 45), bits 0-15 a clause-45
// address. Data: what a write sends in bits 0-15, what a read brought in
// bits 16-31 (all ones when nothing answered).
constexpr std::uint32_t kMdioCommand = 0x8818C;
constexpr std::uint32_t kMdioData = 0x8819C;
constexpr std::uint32_t kMdioPorts = 4;
constexpr std::uint32_t kMdioBusy = 0x40000000;
constexpr std::uint32_t kMdioClause22 = 0x10000000;
constexpr std::uint32_t kMdioStartMask = 0x30000000;
constexpr std::uint32_t kMdioOpMask = 0x0C000000;
constexpr std::uint32_t kMdioPhyMask = 0x03E00000;
constexpr std::uint32_t kMdioDeviceMask = 0x001F0000;
constexpr std::uint32_t kMdioAddressMask = 0x0000FFFF;
constexpr std::uint32_t kMdioReadData = 0xFFFF0000;
constexpr std::uint32_t MdioCommand(std::uint32_t port) { return kMdioCommand + 4 * port; }
constexpr std::uint32_t MdioData(std::uint32_t port) { return kMdioData + 4 * port; }

// The shadow RAM: the control register takes a word's address in bits
// 14-28 with the start bit 30 (and bit 29 for a write of the data
// register's bits 0-15); bit 31 is done, set while no access runs. A read
// leaves the word in bits 16-31 of the data register.
constexpr std::uint32_t kShadowControl = 0xB6110;
constexpr std::uint32_t kShadowData = 0xB6114;
constexpr std::uint32_t kShadowDone = 0x80000000;
constexpr std::uint32_t kShadowStart = 0x40000000;
constexpr std::uint32_t kShadowWrite = 0x20000000;
constexpr std::uint32_t kShadowAddressShift = 14;
constexpr std::uint32_t kShadowAddressMask = 0x7FFF;
// The NVM's straps: bits 5-7 the shadow RAM's size (512 words << code),
// bits 0 and 25 the autoload's success.
constexpr std::uint32_t kNvmStraps = 0xB6100;
constexpr std::uint32_t kNvmSizeShift = 5;
constexpr std::uint32_t kNvmSizeMask = 0xE0;
constexpr std::uint32_t kNvmAutoload = 0x02000001;
// Flash control: bit 6 set, the NVM is valid (clear: blank). Bits 0-5 and
// 30-31 are the flash part's lines, request and grant, busy and whole erase
// (`fla_lines.h`: clock 0x1, select 0x2 (low selects), to the part 0x4, from
// it 0x8, request 0x10, grant 0x20, busy 0x40000000, erase 0x80000000).
constexpr std::uint32_t kFlashControl = 0xB6108;
constexpr std::uint32_t kNvmValid = 0x40;
constexpr FlaLayout kFlashLines{.offset = kFlashControl, .size_shifts = {}};
// The flash's straps: bit 3 the flash window is there, bits 4-5 its place
// (1: BAR 0 + 0x800000, else + 0x400000), bits 6-8 its size (64 KB << code).
constexpr std::uint32_t kFlashStraps = 0xBE484;
constexpr std::uint32_t kFlashWindowOn = 0x8;
constexpr std::uint32_t kFlashPlaceShift = 4;
constexpr std::uint32_t kFlashPlaceMask = 0x30;
constexpr std::uint32_t kFlashCodeShift = 6;
constexpr std::uint32_t kFlashCodeMask = 0x1C0;
constexpr std::uint64_t kFlashWindowLow = 0x400000;
constexpr std::uint64_t kFlashWindowHigh = 0x800000;
constexpr std::uint64_t kFlashWindowUnit = 0x10000;
// The flash part's ID (manufacturer byte high), its two low bytes swapped.
constexpr std::uint32_t kFlashId = 0xB6104;
// The byte engine: control takes a byte address in bits 0-23 with start
// (bit 26; bit 24 for a write); it is ready with bit 31 set and bits 27
// (busy) and 30 clear. A read ends with bit 30 set (cleared by the read that
// sees it) and the dword at the address in the data register, little-endian;
// a write programs the data register's low byte (bits only clear) and ends
// with bit 31 set. Bit 0 of the third register is software's, plain.
constexpr std::uint32_t kFlashEngine = 0xB6120;
constexpr std::uint32_t kFlashEngineData = 0xB6124;
constexpr std::uint32_t kFlashEngineRead = 0xB6128;
constexpr std::uint32_t kEngineAddressMask = 0x00FFFFFF;
constexpr std::uint32_t kEngineWrite = 0x01000000;
constexpr std::uint32_t kEngineStart = 0x04000000;
constexpr std::uint32_t kEngineBusy = 0x08000000;
constexpr std::uint32_t kEngineReadDone = 0x40000000;
constexpr std::uint32_t kEngineReady = 0x80000000;
// Bit 3: the core reset is done.
constexpr std::uint32_t kNvmUnitDone = 0xB6008;
constexpr std::uint32_t kCoreResetDone = 0x8;
// A free-running counter, one tick every 2 microseconds.
constexpr std::uint32_t kTimeBase = 0x881BC;
constexpr std::uint64_t kTickNs = 2000;

// Resets: a write of 1 (core) or 2 (global) to the trigger; the status
// register's bit of that kind (bit 0 core, bit 1 global) reads set until
// the reset is over. Bit 0 of the PF reset register starts a PF reset and
// reads set until it is over.
constexpr std::uint32_t kResetTrigger = 0xB8190;
constexpr std::uint32_t kCoreReset = 0x1;
constexpr std::uint32_t kGlobalReset = 0x2;
constexpr std::uint32_t kResetStatus = 0xB8188;
constexpr std::uint32_t kResetBusy = 0x3;
constexpr std::uint32_t kPfReset = 0x92400;
constexpr std::uint32_t kPfResetStart = 0x1;

// Registers software writes and reads back, by what set-up does with them.
constexpr std::uint32_t kProtocolEngine = 0xB81A0;  // bit 0: the protocol engine runs
constexpr std::uint32_t kPfResetPrepare = 0x78E8C;
constexpr std::uint32_t kResetControl = 0xB8180;
constexpr std::uint32_t kPfResetDone = 0x12A500;
constexpr std::uint32_t kQueueAllocation = 0x1C0400;  // bits 0-10 first queue, 16-26 last, 31 valid
constexpr std::uint32_t kQueueValid = 0x80000000;
constexpr std::uint32_t kFilterEnable = 0x256CE0;
constexpr std::uint32_t kFilterControl = 0x1C0AC0;
constexpr std::uint32_t kFilterSpace = 0xC20D0;   // low 16 bits: the room the first two size codes need
constexpr std::uint32_t kFilterSpace2 = 0xC2048;  // low 26 bits: the room of the other two
constexpr std::uint32_t kPfCount = 0x1C0AB4;      // low 5 bits
constexpr std::uint32_t kPartitionMode = 0xBE4C0;  // bit 1: partitioned functions
constexpr std::uint32_t kLedPins = 0x88100;        // + 4 pin, pins 0-29: bits 0-1 the port, 12-15 the mode
constexpr std::uint32_t kLedPinCount = 30;
constexpr std::uint32_t kPfQueueMap = 0xC0800;    // + 4 PF, PFs 0-15
constexpr std::uint32_t kPfQueueMap2 = 0xC0C00;
constexpr std::uint32_t kPfQueueMap3 = 0xC0B00;
constexpr std::uint32_t kPfCountMax = 16;
constexpr std::uint32_t kPortControl = 0x442F0;
constexpr std::uint32_t kPortControl2 = 0xAE080;
constexpr std::uint32_t kAutoloadDone = 0x246280;
// Bits 0-1: the function's port.
constexpr std::uint32_t kPortNumber = 0x1C0480;
constexpr std::uint32_t kPortMask = 0x3;

// The host memory cache. Read-only limits: the queue-context maximum
// (transmit and receive share it), the FCoE context maximum (the FCoE
// filter maximum is kFilterSpace), and per object type its size code (an
// object is 1 << code bytes).
constexpr std::uint32_t kHmcQueueMax = 0xC2008;
constexpr std::uint32_t kHmcTxSize = 0xC2004;
constexpr std::uint32_t kHmcRxSize = 0xC200C;
constexpr std::uint32_t kHmcFcoeContextMax = 0xC2014;
constexpr std::uint32_t kHmcFcoeContextSize = 0xC2010;
constexpr std::uint32_t kHmcFcoeFilterSize = 0xC2018;
// Object types 1 (transmit queue contexts) to 4 (FCoE filters), per HMC
// function (a PF's is its PCI function number): the type's base in 512-byte
// units and its object count.
constexpr std::uint32_t kHmcTxQueue = 1;
constexpr std::uint32_t kHmcRxQueue = 2;
constexpr std::uint32_t kHmcObjectTypes = 4;
constexpr std::uint32_t kHmcFunctions = 16;
constexpr std::uint32_t kHmcBaseUnit = 512;
constexpr std::uint32_t HmcObjectBase(std::uint32_t type, std::uint32_t function) {
  return 0xC6200 + 0x200 * (type - 1) + 4 * function;
}
constexpr std::uint32_t HmcObjectCount(std::uint32_t type, std::uint32_t function) {
  return 0xC6300 + 0x200 * (type - 1) + 4 * function;
}
// Segment descriptors, the PF's set and one per HMC function: a write of
// the command (index | kSdWrite) puts data high:low into the segment
// table's entry; data low bit 0 valid, bit 1 direct (else paged: the
// address is a page of 512 page descriptors, each an address with bit 0
// valid), bits 2-11 the backing pages, the address from bit 12. A segment
// covers 2 MB of the cache. PD invalidate: SD index | PD index << 16.
struct HmcSdRegisters {
  std::uint32_t command, data_low, data_high, pd_invalidate;
};
constexpr HmcSdRegisters kPfSdRegisters{0xC0000, 0xC0100, 0xC0200, 0xC0300};
constexpr HmcSdRegisters HmcSdRegistersOf(std::uint32_t function) {
  return {0xC7FC0 + 4 * function, 0xC80C0 + 4 * function, 0xC81C0 + 4 * function, 0xC82C0 + 4 * function};
}
constexpr std::uint32_t kSdWrite = 0x80000000;
constexpr std::uint32_t kSdIndexMask = 0xFFF;
constexpr std::uint64_t kSdValid = 0x1;
constexpr std::uint64_t kSdDirect = 0x2;
constexpr std::uint64_t kSdPagesShift = 2;
constexpr std::uint64_t kSdPagesMask = 0x3FF;
constexpr std::uint64_t kSdAddressMask = ~std::uint64_t{0xFFF};
constexpr std::uint64_t kPdValid = 0x1;
constexpr std::uint64_t kSegmentBytes = 0x200000;
constexpr std::uint64_t kHmcPageBytes = 4096;

// The statistics counters, at these offsets + 8 × port. 48-bit ones: the
// low dword, then the high dword's bits 0-15 at + 4. Traffic feeds the
// ones named below; a test may set any.
struct CounterRegister {
  std::uint32_t offset;
  bool wide;  // 48 bits, else 32
};
constexpr std::uint32_t kCounterPortStep = 8;
constexpr std::uint32_t kPorts = 4;
constexpr std::uint32_t kRxOctets = 0x3005A0;
constexpr std::uint32_t kRxUnicast = 0x3005C0;
constexpr std::uint32_t kRxMulticast = 0x3005E0;
constexpr std::uint32_t kRxBroadcast = 0x300600;
constexpr std::uint32_t kTxOctets = 0x300680;
constexpr std::uint32_t kTxUnicast = 0x3009C0;
constexpr std::uint32_t kTxMulticast = 0x3009E0;
constexpr std::uint32_t kTxBroadcast = 0x300A00;
constexpr std::uint32_t kCrcErrors = 0x300080;
// Every counter: 76 of them.
constexpr std::array<CounterRegister, 76> CounterRegisters() {
  std::array<CounterRegister, 76> list{};
  std::size_t n = 0;
  const auto run = [&](std::uint32_t first, std::uint32_t count, bool wide) {
    for (std::uint32_t i = 0; i < count; ++i) list[n++] = {first + 0x20 * i, wide};
  };
  run(kRxOctets, 3, true);
  run(kRxBroadcast, 1, false);
  run(kTxOctets, 1, true);
  run(kTxUnicast, 3, true);
  run(0x375400, 1, false);
  for (const std::uint32_t offset : {kCrcErrors, 0x3000E0u, 0x3000C0u, 0x300020u, 0x300040u, 0x3000A0u}) run(offset, 1, false);
  run(0x300140, 18, false);
  run(0x300980, 2, false);
  run(0x300780, 16, false);
  run(0x300380, 8, false);
  run(0x300480, 6, true);
  for (const std::uint32_t offset : {0x300100u, 0x300560u, 0x300120u, 0x300580u}) run(offset, 1, false);
  run(0x3006A0, 6, true);
  run(0x300060, 1, false);
  return list;
}
constexpr std::array<CounterRegister, 76> kCounterRegisters = CounterRegisters();
constexpr std::uint32_t kQueueIndexMask = 0x7FF;  // the allocation's first and last queue

// The function's queues, q counted from its first queue (the allocation
// register's): the enables (bit 0 the request, bit 2 the status that
// follows it), transmit queue control, the tails, receive queue control,
// and the receive control set-up writes once a receive queue is up. Rows
// for kMostQueues queues; the function's are the allocation's.
constexpr std::uint32_t kMostQueues = 128;
constexpr std::uint32_t kQueueRequest = 0x1;
constexpr std::uint32_t kQueueStatus = 0x4;
constexpr std::uint32_t TransmitEnable(std::uint32_t q) { return 0x100000 + 4 * q; }
constexpr std::uint32_t ReceiveEnable(std::uint32_t q) { return 0x120000 + 4 * q; }
constexpr std::uint32_t TransmitTail(std::uint32_t q) { return 0x108000 + 4 * q; }
constexpr std::uint32_t ReceiveTail(std::uint32_t q) { return 0x128000 + 4 * q; }
constexpr std::uint32_t kTransmitQueueControl = 0x104000;  // + 4q
constexpr std::uint32_t kReceiveQueueControl = 0x3A000;    // + 4q
constexpr std::uint32_t kReceiveControl = 0x38480;
// MAC configuration: MAC loopback is in force while bit 15 is set and bit
// 19 clear.
constexpr std::uint32_t kMacConfig = 0x1E2000;
constexpr std::uint32_t kMacLoopback = 0x8000;
constexpr std::uint32_t kMacLoopbackOff = 0x80000;
// What the feature switch sets there besides: bit 0, and bit 10 with it.
constexpr std::uint32_t kMacEnable = 0x1;
constexpr std::uint32_t kMacEnableWide = 0x400;

// Wake-up: bit 0 of 0xB8080 goes clear before the filters change; the
// filter control and the status (a 1 written clears) of the wake-up block.
constexpr std::uint32_t kWakeUpSwitch = 0xB8080;
constexpr wake_up::Offsets kWakeUp{.control = 0x6B400, .status = 0x6B600};

// FCoE receive filtering, plain dwords: three global registers and one per
// VSI (VSI n is SEID 512 + n), rows for kMostVsis VSIs.
constexpr std::uint32_t kFcoeReceive = 0x245980;
constexpr std::uint32_t kFcoePort = 0x269BA4;
constexpr std::uint32_t kFcoeFlags = 0x245700;
constexpr std::uint32_t kMostVsis = 32;
constexpr std::uint32_t VsiFcoe(std::uint32_t vsi) { return 0x206000 + 4 * vsi; }

// The IEEE 1588 clock (`sim/devices/blocks/time_sync/`): the system time in
// nanoseconds; the increment, 38 bits (the high register's bits 0-5 above
// the low one), added every kTimeSyncTickNs; the adjustment (bits 0-30 the
// amount, bit 31 subtract), applied once per write. Bit 31 of each enable
// lets its direction latch a 1588 frame's time: the receive stamp with
// status bit 4, transmit latch n (0-3) with status bit n. Reading a stamp's
// high word releases it.
constexpr std::uint32_t kSystemTimeLow = 0x1E4100;
constexpr std::uint32_t kSystemTimeHigh = 0x1E4120;
constexpr std::uint32_t kTimeIncrementLow = 0x1E4040;
constexpr std::uint32_t kTimeIncrementHigh = 0x1E4060;
constexpr std::uint32_t kTimeIncrementHighMask = 0x3F;
constexpr std::uint32_t kTimeAdjust = 0x1E4280;
constexpr std::uint32_t kRxStampEnable = 0x1E4200;
constexpr std::uint32_t kTxStampEnable = 0x85020;
constexpr std::uint32_t kStampEnable = 0x80000000;
constexpr std::uint32_t kRxStampStatus = 0x1E4220;
constexpr std::uint32_t kRxStampValid = 0x10;
constexpr std::uint32_t kRxStampLow = 0x1E41C0;
constexpr std::uint32_t kRxStampHigh = 0x1E41E0;
constexpr std::uint32_t kTxStampStatus = 0x85140;
constexpr std::uint32_t kTxLatches = 4;
constexpr std::uint32_t kTxLatchStride = 32;
constexpr std::uint32_t TxStampLow(std::uint32_t n) { return 0x850C0 + kTxLatchStride * n; }
constexpr std::uint32_t TxStampHigh(std::uint32_t n) { return 0x85040 + kTxLatchStride * n; }
// A period of 1.6 ns asks the increment 3 (its value x 2 / 1000): 3 ns
// every 3 ns runs the time at the virtual clock's pace.
constexpr std::uint64_t kTimeSyncTickNs = 3;
}  // namespace lan40g

// A register's stuck bits: `mask` bits read `value`'s, or with no value
// what they held when the faults were applied.
struct Lan40gStuckBits {
  std::uint32_t mask = 0;
  std::optional<std::uint32_t> value;
};

// How long the device takes, and the faults that keep it from finishing.
struct Lan40gTimings {
  std::uint64_t pf_reset_us = 100000;  // bit 0 of the PF reset register clears this long after it is set
  std::uint64_t reset_us = 200000;     // a core or global reset's status bit
  std::uint64_t mdio_us = 0;           // an MDIO command's busy bit
  std::uint64_t shadow_read_us = 2;    // a shadow-RAM read through the control register
  std::uint64_t shadow_write_us = 0;   // a shadow-RAM write through the control register
  bool pf_reset_never = false;         // the PF reset never completes
  bool reset_never_done = false;       // a core or global reset's status bit stays set, core done never comes
  bool shadow_never_done = false;      // a shadow-RAM access never sets done
  bool shadow_write_never = false;     // a shadow-RAM write never ends (and never lands)
  bool mdio_never_done = false;        // an MDIO command stays busy
  // The flash: a whole erase keeps 0xB6108 bit 30 set this long (or for
  // ever), a request is granted at the next read (or never), a byte-engine
  // access reads busy this many control reads before it ends (or never ends).
  std::uint64_t flash_erase_ms = 100;
  bool flash_erase_never = false;
  bool flash_grant_never = false;
  std::uint32_t flash_engine_reads = 0;
  bool flash_read_never = false;
  bool flash_write_never = false;
  // A queue's enable status follows its request this long after it is
  // written, or never under the faults; every frame received carries these
  // error bits (bit 0 a bad frame) on its last descriptor.
  std::uint64_t queue_enable_us = 20;
  bool queue_enable_never = false;
  bool queue_disable_never = false;
  std::uint8_t receive_errors = 0;
  // The IEEE 1588 clock: its time when the model is made, and the increment
  // its registers hold out of reset.
  std::uint64_t time_start_ns = 0;
  std::uint64_t time_increment = 3;
};

// A LAN queue's context as the model reads it from the host memory cache
// (the segment table software programmed, the object registers, the
// context's bits).
struct Lan40gTransmitContext {
  std::uint64_t base = 0;    // the ring's bus address (the field × 128)
  std::uint32_t length = 0;  // descriptors
  std::uint32_t head = 0;
  bool head_writeback = false;  // bit 160: the head is written to `head_address` after each pass
  std::uint64_t head_address = 0;
  bool time_sync = false;  // bit 90
  std::uint16_t ready_list = 0;  // the 10 bits at 980
};
struct Lan40gReceiveContext {
  std::uint64_t base = 0;  // the ring's bus address
  std::uint32_t length = 0;  // descriptors
  std::uint32_t head = 0;
  std::uint32_t buffer_bytes = 0;  // the data buffer field × 128
  bool descriptor_32 = false;      // bit 116: 32-byte descriptors
  bool crc_strip = false;          // bit 117
  std::uint32_t max_frame = 0;     // the 14 bits at 174
};

// The host memory cache's limits as its read-only registers show them.
struct Lan40gHmcLimits {
  std::uint32_t queue_max = 1536;  // transmit and receive queue contexts each
  std::uint32_t fcoe_context_max = 2048;
  std::uint8_t tx_size_code = 7;  // 128-byte contexts
  std::uint8_t rx_size_code = 5;  // 32-byte contexts
  std::uint8_t fcoe_context_size_code = 7;
  std::uint8_t fcoe_filter_size_code = 5;
};

class Lan40g final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan40g";
  // Shadow-RAM word 0x18, the NVM's version, of the model's own image.
  static constexpr std::uint32_t kVersionWord = 0x18;

  // A working PF: the firmware's defaults (`DefaultFirmware`), a shadow
  // RAM of 512 << `shadow_size_code` words, valid; with `pe`, a protocol
  // engine behind the PE registers (`lan40g_pe.h`), else none (its
  // registers are not there and 0xB81A0 is plain).
  explicit Lan40g(Clock& clock, Lan40gFirmwareSettings firmware = DefaultFirmware(), const Lan40gTimings& timings = {},
                  const std::optional<Lan40gPeSettings>& pe = std::nullopt);
  ~Lan40g() override;
  Lan40g(const Lan40g&) = delete;
  Lan40g& operator=(const Lan40g&) = delete;

  // API 1.0, function capabilities with 64 queues of each kind from queue 0
  // and MDIO port 0, the same device capabilities, a switch configuration
  // with elements of types 1, 2 and 19, the link up.
  static Lan40gFirmwareSettings DefaultFirmware();
  // A shadow RAM of `words` words, zeros but for the version word.
  static std::vector<std::uint16_t> DefaultShadowRam(std::uint32_t words);

  std::string_view model() const override { return kModel; }
  void Attach(PciFunction& function, std::uint8_t revision) override;
  // The machine's reset: every register as out of reset at once.
  void Reset() override;
  void SetLogging(bool on) override;
  const RegisterLog& log() const override { return registers.log; }

  // The switches below, and the shadow RAM's size, shown in the registers
  // again (a test changes them, then calls this).
  void Apply();

  RegisterFile registers;
  Lan40gTimings timings;
  // Set before Attach: the BARs the function declares.
  bool memory_bar = true;
  bool msix_bar = true;
  // The NVM: its shadow RAM (the size code's words; an image shorter than
  // that is padded with 0xFFFF), and whether it is valid (clear: blank).
  std::uint8_t shadow_size_code = 5;
  std::vector<std::uint16_t> shadow_ram;
  bool nvm_valid = true;
  bool autoload_ok = true;
  // The PF count and whether the functions are partitioned, as the
  // registers show them.
  std::uint32_t pf_count = 1;
  bool partitioned = false;
  // MDIO commands that complete before every later one stays busy for
  // ever (none: all complete).
  std::optional<std::uint32_t> mdio_commands_done;
  // Registers with stuck bits, by offset: from Apply on, neither writes nor
  // the model's own updates nor resets change them (a register the register
  // test fails, a queue that never starts or stops, a CQP never done).
  std::map<std::uint32_t, Lan40gStuckBits> stuck_bits;
  // Whether the function's register file has a dword register at `offset`
  // (with the protocol engine's registers, or without).
  static bool HasRegister(std::uint32_t offset, bool pe);

  Lan40gFirmware& firmware();
  // The port's link changes (the firmware's link-status answer): with link
  // events on, the firmware posts a link-status event.
  void SetLink(const Lan40gLinkBytes& link) { firmware().SetLink(link); }
  // The link goes down or comes back (the link-status answer's bit 0, the
  // other bytes as they stand) at each change's time. Replaces the changes
  // scheduled before; those still to come go with the model.
  void ScheduleLinkChanges(std::span<const LinkChange> changes);
  AdminQueue& primary_queue();
  AdminQueue& alternate_queue();
  // Set before Attach: VFs 0 to n - 1 (at most kVfQueueSets) have an admin
  // queue behind their register set, with no firmware handler (a test adds
  // its own); the other VFs' registers are plain.
  std::uint32_t vf_admin_queues = 0;
  // VF `vf`'s admin queue; null for a VF without one.
  AdminQueue* vf_queue(std::uint32_t vf);
  MdioBus mdio;
  // The PHY on the MDIO bus, at the MDIO port the function capabilities
  // name (0x0063's physical ID; 0 without one).
  Phy& phy();
  PlainWindow* msix();  // null without the BAR
  // The flash part beside the controller; null without one.
  SpiPart* flash();
  // Puts a serial part of this JEDEC ID (manufacturer byte high) and size
  // (bytes) beside the controller, blank but for `image`'s first bytes, in
  // place of any earlier one.
  SpiPart& UseFlash(std::uint16_t id, std::uint32_t size, std::span<const std::uint8_t> image = {});
  // The flash window's straps: whether it is there, its place (bits 4-5)
  // and its size code (none: the smallest that covers the part).
  bool flash_window = true;
  std::uint8_t flash_window_place = 1;
  std::optional<std::uint8_t> flash_window_code;
  // Where the window is in BAR 0 and its bytes, as the straps show them;
  // none while bit 3 is clear.
  std::optional<std::uint64_t> flash_window_offset() const;
  std::uint64_t flash_window_bytes() const;
  // Whole erases software started.
  std::uint32_t flash_erases() const;

  // The context of absolute queue `queue` as the hardware would read it
  // now; none while the cache holds no object for it (no segment, no page,
  // out of the object's count).
  std::optional<Lan40gTransmitContext> TransmitContext(std::uint32_t queue) const;
  std::optional<Lan40gReceiveContext> ReceiveContext(std::uint32_t queue) const;
  // The host memory cache's limits (`Apply` shows them), the function's HMC
  // ID (its PCI function number) and its port, as the port register shows it
  // (the PCI function number & 3 from `Attach` and `Apply` on).
  Lan40gHmcLimits hmc;
  std::uint32_t hmc_function() const { return location & 0x7; }
  std::uint32_t port() const { return registers.Value(lan40g::kPortNumber) & lan40g::kPortMask; }
  // Where the hardware finds object `index` of object type `type` (1-4) of
  // the function: its bus address, from the object registers and the
  // segment table, or none (an index at or past the type's count, no valid
  // segment or page descriptor, a page descriptor in memory no one holds).
  std::optional<std::uint64_t> HmcObject(std::uint32_t type, std::uint32_t index) const;
  // The segment table's entry (data high:low as last written), if any.
  std::optional<std::uint64_t> HmcSegment(std::uint32_t index) const;
  // The protocol engine; null on a function without one.
  Lan40gPe* pe();
  // Where the hardware finds object `index` of the engine's object `object`
  // (0-14): the last FPM commit's base and size, through the segment table
  // as `HmcObject`; none without a commit, past the committed count or
  // where the cache holds nothing.
  std::optional<std::uint64_t> PeObject(std::uint32_t object, std::uint32_t index) const;

  // The port's counters by their port-0 offset (kCounterRegisters), cut to
  // their width; an offset of no counter reads 0 and takes nothing.
  std::uint64_t Counter(std::uint32_t offset) const;
  void SetCounter(std::uint32_t offset, std::uint64_t value);
  // Set before Attach: the port's counters (by port-0 offset) as the
  // machine starts, once the port is known; a reset clears them.
  std::map<std::uint32_t, std::uint64_t> counter_starts;
  // Traffic, as the counters see it: a frame the port sent, one it took in
  // (its bytes from the destination address on, without the check
  // sequence, which the octets count), one that came with a bad check
  // sequence.
  void CountSent(std::span<const std::uint8_t> frame);
  void CountReceived(std::span<const std::uint8_t> frame);
  void CountCrcError();
  // Whether the receive filters the firmware keeps take a frame coming in.
  bool AcceptsFrame(std::span<const std::uint8_t> frame) const;

  // The function's first queue and its queue count, as the allocation
  // register shows them (at most kMostQueues).
  std::uint32_t first_queue() const;
  std::uint32_t queue_count() const;
  // The ring engine on the function's queues (`sim/devices/blocks/dma_ring/`):
  // queue q's ring is the context of absolute queue first_queue() + q, its
  // descriptors the controller's layouts; its counters and fault switches.
  DmaRings& rings();
  // The port's wire: MAC loopback while kMacConfig's bits say so, else the
  // far end (`wire.peer`); every frame sent goes onto it.
  Wire wire;
  // The IEEE 1588 clock on the time-sync registers: frames sent and taken
  // in latch its stamps; its fault switches (`faults`).
  TimeSyncClock& time_sync();

  // What software did.
  EventLog<MdioFrame> mdio_frames;
  std::uint32_t pf_resets = 0;
  std::uint32_t core_resets = 0;
  std::uint32_t global_resets = 0;

 private:
  struct State;
  void AddMdio();
  void MdioWritten(std::uint32_t port, std::uint32_t command);
  void CompleteMdio(std::uint32_t port);
  void ResetMdio();
  void AddShadowRam();
  void ShadowWritten(std::uint32_t control);
  void CancelShadowAccess();
  std::size_t ShadowWords() const;
  void AddResets();
  void AddFlash();
  void ApplyFlash();
  void EngineWritten(std::uint32_t control);
  void EngineRead();
  void EngineDone();
  DeviceAccess FlashWindow(DeviceAccess registers);
  void DeviceReset(std::uint32_t kind);
  void AddHmc();
  void ApplyHmc();
  void SdWritten(const lan40g::HmcSdRegisters& set, std::uint32_t command);
  std::optional<std::uint64_t> CacheAddress(std::uint64_t offset) const;
  void AddCounter(std::uint32_t offset, std::uint64_t by);
  void PfReset();
  void ClearAdminQueues();
  void AddRings();
  std::optional<DmaRingPlace> RingOf(bool transmit, std::uint32_t q) const;
  void QueueRequested(bool transmit, std::uint32_t q);
  void ResetQueues();
  void ReceiveFromWire(const WireFrame& frame);
  void ApplyStuckBits();
  void AddTimeSync();
  void ResetTimeSync();

  Clock& clock_;
  std::unique_ptr<State> state_;
};

}  // namespace sim
