// A 10-gigabit network controller as software reaches it: a register file
// in memory BAR 0, laid out by the controller's generation (its
// personality), and a configuration space with the MSI-X and PCI Express
// capabilities. Behind the registers: the device reset, the bus-master
// disable whose status clears some reads later (or never), the receive
// security path that reports ready some reads after it is disabled (or
// never), the MAC's own link negotiated against the far end's record,
// read-to-clear statistics a test fills, the station address in
// receive address 0, the LAN function and its swap, the filter, flow
// control and packet-buffer registers software programs, the descriptor
// rings that carry frames to and from the wire, and the NVM: an
// SPI EEPROM on the EEPROM control lines (dorran, velnik) or a flash behind
// a shadow RAM (tessal, orvik), both behind the word read and write
// registers, with orvik's FLSW writes; the MDIO bus with a clause-45 PHY
// behind the MDIO command and data registers; and the I2C bus on the pin
// register with an SFP module and a thermal sensor on it. This header is
// what tests and descriptions use; what the model keeps besides is its own
// (lan10g_internal.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/config_window.h"
#include "sim/devices/blocks/phy/phy45.h"
#include "sim/devices/blocks/plain_window.h"
#include "sim/devices/blocks/link_changes.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/semaphores.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/blocks/wire/wire.h"
#include "sim/devices/blocks/fla_lines.h"
#include "sim/devices/blocks/firmware_authenticator.h"
#include "sim/devices/flash_parts/flsw_engine.h"
#include "sim/devices/flash_parts/spi_part.h"

namespace sim {

// One per generation of the family.
enum class Lan10gPersonality : std::uint8_t {
  kDorran,  // the first: 16 receive addresses, 32 transmit and 64 receive queues, MSI-X control at 0x62
  kVelnik,  // the second: 128 receive addresses and queues of each kind, the pool and VLAN pool filters
  kTessal,  // the third: as velnik, a smaller packet buffer
  kOrvik,   // the fourth: as tessal, a register window of 256 KB
};

struct Lan10gPersonalityName {
  std::string_view name;  // as a description's `personality` names it
  Lan10gPersonality personality;
};
// "dorran", "velnik", "tessal", "orvik".
extern const std::array<Lan10gPersonalityName, 4> kLan10gPersonalityNames;

// The generation of a device ID (0x5000 | type << 8 | n) by its type digit:
// 1 dorran, 2 and 3 velnik, 4 and 5 tessal, 6 and 7 orvik; any other ID
// is a velnik's.
Lan10gPersonality Lan10gPersonalityFor(std::uint16_t device_id);

namespace lan10g {
constexpr std::uint32_t kControl = 0x00000;
constexpr std::uint32_t kStatus = 0x00008;
constexpr std::uint32_t kExtendedControl = 0x00018;
constexpr std::uint32_t kPins = 0x00020;        // the board's pins: laser, rate select, the shared I2C bus
constexpr std::uint32_t kI2cControl = 0x00028;  // the I2C pins
constexpr std::uint32_t kLedControl = 0x00200;
constexpr std::uint32_t kDmaCoalescing = 0x02400;  // orvik
constexpr std::uint32_t kInterruptCause = 0x00800;  // read to clear
constexpr std::uint32_t kInterruptMaskSet = 0x00880;
constexpr std::uint32_t kInterruptMaskClear = 0x00888;  // clears the mask's bits written
constexpr std::uint32_t kInterruptAutoClear = 0x00810;
constexpr std::uint32_t kManageability = 0x042D0;      // bit 0: firmware manages the port
constexpr std::uint32_t kSemaphoreProbe = 0x05010;     // takes no write where the semaphores can be trusted
constexpr std::uint32_t kFlashPresent = 0x110F4;       // velnik, tessal: bits 8-10 or 13, a flash past the registers
constexpr std::uint32_t kFlashPresentOrvik = 0x11048;  // bits 2 or 6-8
constexpr std::uint32_t kInterruptClearMore = 0x11068;
constexpr std::uint32_t kReceiveControl = 0x03000;
constexpr std::uint32_t kUserPriorityMap = 0x03020;
constexpr std::uint32_t kFlowControlTimers = 0x03200;  // 4 dwords
constexpr std::uint32_t kFlowControlLow = 0x03220;     // 8 dwords, per class
constexpr std::uint32_t kFlowControlHigh = 0x03260;    // 8 dwords, per class
constexpr std::uint32_t kFlowControlRefresh = 0x032A0;
constexpr std::uint32_t kCoalescingThreshold = 0x03300;  // orvik: 8 dwords, per class
constexpr std::uint32_t kReceiveBufferSize = 0x03C00;  // 8 dwords, bytes per class
constexpr std::uint32_t kFlowControlConfig = 0x03D00;
constexpr std::uint32_t kPcsControl = 0x04208;  // the 1 Gb/s PCS
constexpr std::uint32_t kPcsStatus = 0x0420C;   // bit 16 negotiation complete, bit 18 timed out
constexpr std::uint32_t kPcsAdvertisement = 0x04218;
constexpr std::uint32_t kPcsPartnerAbility = 0x0421C;  // bit 7 symmetric, bit 8 asymmetric pause
constexpr std::uint32_t kMacControl = 0x04240;
constexpr std::uint32_t kMacFlowControl = 0x04294;
constexpr std::uint32_t kAutoneg = 0x042A0;         // AUTOC
constexpr std::uint32_t kLinks = 0x042A4;
constexpr std::uint32_t kAutoneg2 = 0x042A8;        // bits 16-17 the serial 10 Gb/s kind
constexpr std::uint32_t kPartnerAbility = 0x042B0;  // bit 10 symmetric, bit 11 asymmetric pause, 16-19 seen
constexpr std::uint32_t kLinks2 = 0x04324;          // bit 6: the partner negotiates
constexpr std::uint32_t kMdioCommand = 0x0425C;     // MSCA
constexpr std::uint32_t kMdioData = 0x04260;        // MSRWD
constexpr std::uint32_t kMacControl2 = 0x04330;     // tessal, orvik: bits 0 and 16-18 force the link up
constexpr std::uint32_t kTxQueueSelect = 0x04904;
constexpr std::uint32_t kTxQueueRate = 0x04984;
constexpr std::uint32_t kTxBufferThreshold = 0x04950;  // 8 dwords, KB per class
constexpr std::uint32_t kReceiveChecksum = 0x05000;
constexpr std::uint32_t kFilterControl = 0x05080;      // bit 9 unicast promiscuous
constexpr std::uint32_t kMulticastControl = 0x05090;
constexpr std::uint32_t kVirtualisationControl = 0x051B0;
constexpr std::uint32_t kMulticastTable = 0x05200;      // 128 dwords
constexpr std::uint32_t kReceiveAddress = 0x05400;      // entries 0-15: low, high
constexpr std::uint32_t kReceiveAddressHigh = 0x0A200;  // entry i > 15 at this + 8 i
constexpr std::uint32_t kVlanTable = 0x0A000;           // 128 dwords
constexpr std::uint32_t kPoolBits = 0x0A600;            // entry i: pools 0-31 at + 8 i, 32-63 at + 8 i + 4
constexpr std::uint32_t kAntiSpoofing = 0x08200;        // 8 dwords
constexpr std::uint32_t kSecurityControl = 0x08D00;     // bit 1 receive path disable
constexpr std::uint32_t kSecurityStatus = 0x08D04;      // bit 0 ready
// The IEEE 1588 clock (velnik and later): the stamp units' control (bit 0
// valid, bit 4 enable) and stamps, released by reading the high word.
constexpr std::uint32_t kTxStampControl = 0x08C00;
constexpr std::uint32_t kTxStampLow = 0x08C04;
constexpr std::uint32_t kTxStampHigh = 0x08C08;
constexpr std::uint32_t kSystemTimeLow = 0x08C0C;
constexpr std::uint32_t kSystemTimeHigh = 0x08C10;
constexpr std::uint32_t kTimeIncrement = 0x08C14;  // bits 0-23 per tick, bit 24 set by software
constexpr std::uint32_t kTimeAdjustLow = 0x08C18;  // orvik: the whole adjustment, sign bit 31
constexpr std::uint32_t kTimeAdjustHigh = 0x08C1C;  // bit 31 the sign
constexpr std::uint32_t kTimeSyncLatch = 0x08C20;   // orvik: a read takes the time
constexpr std::uint32_t kRxStampControl = 0x05188;
constexpr std::uint32_t kRxStampLow = 0x051E8;
constexpr std::uint32_t kRxStampHigh = 0x051A4;
constexpr std::uint32_t kRxStampAttributes = 0x051A8;  // bits 16-31 sequence ID, 0-3 message type
constexpr std::uint32_t kTimeSyncMessageSelect = 0x05120;
constexpr std::uint32_t kTxBufferSize = 0x0CC00;        // 8 dwords, bytes per class
constexpr std::uint32_t kVlanPoolFilter = 0x0F100;      // 64 dwords
constexpr std::uint32_t kVlanPoolBits = 0x0F200;        // entry i: + 8 i, + 8 i + 4
constexpr std::uint32_t kUnicastTable = 0x0F400;        // 128 dwords
constexpr std::uint32_t kEepromControl = 0x10010;
constexpr std::uint32_t kEepromRead = 0x10014;   // the word registers (sim/devices/blocks/nvm_words.h)
constexpr std::uint32_t kEepromWrite = 0x10018;
constexpr std::uint32_t kFlashAccess = 0x1001C;  // FLA (blocks/fla_lines.h); bit 6: NVM writes go by FLSW (orvik)
constexpr std::uint32_t kFlashOpcodes = 0x1013C;  // FLOP: software's chip-erase << 8 | erase opcodes
constexpr std::uint32_t kCoalescingControl2 = 0x15F20;  // orvik
constexpr std::uint32_t kFlswControl = 0x15F48;         // orvik
constexpr std::uint32_t kFlswData = 0x15F4C;
constexpr std::uint32_t kFlswCount = 0x15F50;
// Orvik's firmware update: the module code in bits 0-15, a 1 written to bit
// 31 triggers; bit 29 done, bit 30 the data failed authentication.
constexpr std::uint32_t kFirmwareUpdate = 0x15F54;
constexpr std::uint32_t kUpdateTrigger = 0x80000000;
constexpr std::uint32_t kUpdateFailed = 0x40000000;
constexpr std::uint32_t kUpdateDone = 0x20000000;
constexpr std::uint32_t kPhyFirmwareControl = 0x10210;  // orvik: bit 6 a plain bit software pulses
constexpr std::uint32_t kSoftwareSemaphore = 0x10140;
constexpr std::uint32_t kFirmwareStatus = 0x10148;
constexpr std::uint32_t kFunctionState = 0x10150;
constexpr std::uint32_t kSwFwSync = 0x10160;
constexpr std::uint32_t kPcieControl = 0x11050;
// The hardware information value, read-only (dorran's pair, then the
// later generations').
constexpr std::uint32_t kDorranHardwareInfo = 0x16004;  // low, then high at + 4
constexpr std::uint32_t kHardwareInfo = 0x1603C;        // low, then high at + 4
// Dorran's own: the receive-address pool bits (18-21 of an entry's high
// dword), its per-class flow-control thresholds (8 bytes apart), the
// pool index of each VLAN (4 banks of 128 dwords, a 4-bit field per VLAN),
// the reset options software trims, the PCI Express completion control,
// and the transmit relaxed-ordering controls of queues 0-15 (bit 11; the
// receive ones are 0x2200 + 4 q, bits 13 and 15).
constexpr std::uint32_t kDorranPool = 0x003C0000;
constexpr std::uint32_t kDorranFlowControlLow = 0x03220;   // + 8 class
constexpr std::uint32_t kDorranFlowControlHigh = 0x03260;  // + 8 class
constexpr std::uint32_t kVlanPoolIndex = 0x0A200;          // + 512 bank + 4 word
constexpr std::uint32_t kResetOptions = 0x110B0;
constexpr std::uint32_t kCompletionControl = 0x11000;
constexpr std::uint32_t kDorranTransmitOrdering = 0x07200;  // + 4 q
constexpr std::uint32_t kTransmitRelaxed = 0x800;
constexpr std::uint32_t kReceiveRelaxed = 0xA000;
// The analog core's control register (velnik; dorran's at 0x4800): a write
// of (register << 8) | value writes that byte register; one with bit 16
// asks for the register in bits 8-15, whose byte then reads in bits 0-7.
// Register 1 picks the page of the others.
constexpr std::uint32_t kAnalog = 0x14F00;
constexpr std::uint32_t kAnalogDorran = 0x04800;
constexpr std::uint32_t kAnalogRead = 0x10000;
constexpr std::uint8_t kAnalogPage = 1;
// The host interface: its message RAM (a dword register per dword) and
// control: enabled by firmware (bit 0), software's command (bit 1), status
// valid (bit 2). A message's header is one dword: command, the bytes that
// follow, firmware's response (1 done) and a checksum, a byte each.
constexpr std::uint32_t kHostRam = 0x15800;
constexpr std::uint32_t kHostRamBytes = 0x700;
constexpr std::uint32_t kHostControl = 0x15F00;
constexpr std::uint32_t kHostEnabled = 0x1;
constexpr std::uint32_t kHostCommand = 0x2;
constexpr std::uint32_t kHostStatusValid = 0x4;
constexpr std::uint32_t kHostResponseByte = 2;
constexpr HostInterfaceRegisters kHostInterface{.ram = kHostRam,
                                                .ram_bytes = kHostRamBytes,
                                                .control = kHostControl,
                                                .enabled = kHostEnabled,
                                                .command = kHostCommand,
                                                .status_valid = kHostStatusValid,
                                                .header_words = 1,
                                                .length_word = 0,
                                                .length_shift = 8,
                                                .length_mask = 0xFF,
                                                .response_byte = kHostResponseByte};

// Queue q's ring registers, by offset in its block: receive queues 0-63
// at 0x1000 + 0x40 q, the rest at 0xD000 + 0x40 (q - 64), transmit queues
// at 0x6000 + 0x40 q. The split-receive control of receive queues 0-15 is
// 0x2100 + 4 q, of the rest + 0x14 in the block: bits 0-5 the buffer in KB
// (0: 2 KB), bits 25-27 the descriptor type (0 legacy, else advanced).
constexpr std::uint32_t ReceiveQueue(std::uint32_t q) { return q < 64 ? 0x01000 + 0x40 * q : 0x0D000 + 0x40 * (q - 64); }
constexpr std::uint32_t TransmitQueue(std::uint32_t q) { return 0x06000 + 0x40 * q; }
constexpr std::uint32_t SplitReceiveControl(std::uint32_t q) { return q < 16 ? 0x02100 + 4 * q : ReceiveQueue(q) + 0x14; }
// Transmit and receive descriptor control and ordering of queue q.
constexpr std::uint32_t ReceiveQueueControl(std::uint32_t q) { return ReceiveQueue(q) + 0x28; }
constexpr std::uint32_t TransmitQueueControl(std::uint32_t q) { return TransmitQueue(q) + 0x28; }
constexpr std::uint32_t TransmitOrdering(std::uint32_t q) { return TransmitQueue(q) + 0x0C; }
constexpr std::uint32_t ReceiveOrdering(std::uint32_t q) { return q < 16 ? 0x02200 + 4 * q : ReceiveQueue(q) + 0x0C; }
constexpr std::uint32_t kRingBaseLow = 0x00;
constexpr std::uint32_t kRingBaseHigh = 0x04;
constexpr std::uint32_t kRingLength = 0x08;  // bytes, 16 per descriptor
constexpr std::uint32_t kRingHead = 0x10;
constexpr std::uint32_t kRingTail = 0x18;
constexpr std::uint32_t kHeadWritebackLow = 0x38;  // transmit: bit 0 turns the head word on
constexpr std::uint32_t kHeadWritebackHigh = 0x3C;
constexpr std::uint32_t kQueueEnable = 0x02000000;  // descriptor control bit 25
constexpr std::uint32_t kSplitBufferKb = 0x3F;
constexpr std::uint32_t kSplitDescriptorType = 0x0E000000;
// The transmit and receive units: DMA transmit control bit 0 (the later
// generations'; a dorran's transmit unit always runs), receive control bit 0.
constexpr std::uint32_t kDmaTransmitControl = 0x04A80;
constexpr std::uint32_t kTransmitUnitEnable = 0x1;
constexpr std::uint32_t kReceiveUnitEnable = 0x1;
// Registers the rings' set-up writes that the model keeps as written: the
// maximum frame (MHADD, bits 16-31), the pools' offload control (VMOLR,
// later generations, 64 pools), the transmit arbiter's control (dorran
// 0x7F40, later 0x4900; bit 0 resets its state) and 0xCD00.
constexpr std::uint32_t kMaxFrame = 0x04268;
constexpr std::uint32_t kPoolOffloadControl = 0x0F000;  // + 4 pool
constexpr std::uint32_t kTransmitArbiterDorran = 0x07F40;
constexpr std::uint32_t kTransmitArbiter = 0x04900;
constexpr std::uint32_t kTransmitBufferControl = 0x0CD00;
// Receive-side scaling (sim/devices/blocks/rss/): with multiple-queue
// control bits 0-3 at 1 a frame's hash picks its receive queue from the
// redirection table (32 registers at 0x5C00; orvik's 128, register i from 32
// on at 0xEE00 + 4 i) under the key at 0x5C80 (ten dwords).
constexpr std::uint32_t kMultipleQueueControl = 0x05818;
constexpr std::uint32_t kRedirectionTable = 0x05C00;
constexpr std::uint32_t kRedirectionTableUpper = 0x0EE00;
constexpr std::uint32_t kRssKey = 0x05C80;
constexpr std::uint32_t kRssModeMask = 0xF;
constexpr std::uint32_t kRssMode = 0x1;
// The traffic classes' registers, kept as written: dorran's 0x50A0 and its
// flow-control configuration 0x3D00; the later generations' receive
// arbiter 0x2430 and transmit class control 0x8120; the user-priority maps
// of receive (0x3020) and transmit (0xC800).
constexpr std::uint32_t kDcbControlDorran = 0x050A0;
constexpr std::uint32_t kReceiveArbiter = 0x02430;
constexpr std::uint32_t kTransmitClassControl = 0x08120;
constexpr std::uint32_t kTransmitPriorityMap = 0x0C800;
// Filter control bits frames meet: store bad packets, multicast and unicast
// promiscuous, accept broadcast.
constexpr std::uint32_t kStoreBadPackets = 0x2;
constexpr std::uint32_t kMulticastPromiscuous = 0x100;
constexpr std::uint32_t kUnicastPromiscuous = 0x200;
constexpr std::uint32_t kAcceptBroadcast = 0x400;
// VLAN control: bits 0-15 the tag type (0: 0x8100), bit 30 the table
// filters tagged frames, bit 31 a dorran strips their tags; a later
// generation strips them on a receive queue whose descriptor control has
// bit 30.
constexpr std::uint32_t kVlanControl = 0x05088;
constexpr std::uint32_t kVlanTagTypeField = 0xFFFF;
constexpr std::uint32_t kVlanFilterEnable = 0x40000000;
constexpr std::uint32_t kVlanStripDorran = 0x80000000;
constexpr std::uint32_t kQueueVlanStrip = 0x40000000;
// Registers the pools' set-up writes that the model keeps as written:
// multiple receive queues control (kMultipleQueueControl, above), the later
// generations' pool receive and transmit enables (2 dwords each) and the
// per-pool registers of pools 0-15 (those from pool 16 are the VFs' at
// 0xEA00 + 4 p).
constexpr std::uint32_t kPoolReceiveEnable = 0x051E0;
constexpr std::uint32_t kPoolTransmitEnable = 0x08110;
constexpr std::uint32_t kPoolReceiveType = 0x05480;
// The statistics the frames move: CRC errors, total packets received and
// transmitted.
constexpr std::uint32_t kCrcErrors = 0x04000;
constexpr std::uint32_t kTotalReceived = 0x040D0;
constexpr std::uint32_t kTotalTransmitted = 0x040D4;
// Receive address entry i's low dword (its high dword follows).
constexpr std::uint32_t ReceiveAddress(std::uint32_t i) {
  return i <= 15 ? kReceiveAddress + 8 * i : kReceiveAddressHigh + 8 * i;
}

// Bits.
constexpr std::uint32_t kLinkReset = 0x00000008;      // control, self-clearing (after a while, or never)
constexpr std::uint32_t kDriverLoaded = 0x10000000;   // extended control
constexpr std::uint32_t kFlashShown = 0x100;          // flash present, kFlashPresent
constexpr std::uint32_t kFlashShownOrvik = 0x40;      // kFlashPresentOrvik
constexpr std::uint32_t kDeviceReset = 0x04000000;    // control, self-clearing
constexpr std::uint32_t kMasterDisable = 0x00000004;  // control
constexpr std::uint32_t kLanId = 0x0000000C;          // status bits 2-3
constexpr std::uint32_t kMasterEnabled = 0x00080000;  // status: bus-master requests may be pending
constexpr std::uint32_t kReceivePathDisable = 0x2;    // security control
constexpr std::uint32_t kSecurityReady = 0x1;         // security status
constexpr std::uint32_t kLinksUp = 0x40000000;
constexpr std::uint32_t kCauseLinkChange = 0x00100000;  // interrupt cause 0x800: the link went up or down
constexpr std::uint32_t kLinksSpeed = 0x30000000;  // 3 10 Gb/s, 2 1 Gb/s, 1 100 Mb/s
constexpr std::uint32_t kLinksNegotiated = 0x80000000;
constexpr std::uint32_t kAddressValid = 0x80000000;  // receive address high
constexpr std::uint32_t kEepromPresent = 0x100;      // EEPROM control
// EEPROM control: the SPI lines (clock, chip select active low, data to
// the part, from it), request and grant, 16-bit addressing, the size code
// (1 << (code + 6) words), and the flash update: start, a revision-0 tessal
// asks for a second one, done.
constexpr std::uint32_t kEeClock = 0x1;
constexpr std::uint32_t kEeSelect = 0x2;
constexpr std::uint32_t kEeDataIn = 0x4;
constexpr std::uint32_t kEeDataOut = 0x8;
constexpr std::uint32_t kEeRequest = 0x40;
constexpr std::uint32_t kEeGrant = 0x80;
constexpr std::uint32_t kEeAddress16 = 0x400;
constexpr std::uint32_t kEeSizeShift = 11;
constexpr std::uint32_t kEeSize = 0x7800;
constexpr std::uint32_t kEeFlashUpdate = 0x800000;
constexpr std::uint32_t kEeFlashUpdateAgain = 0x2000000;
constexpr std::uint32_t kEeFlashUpdateDone = 0x4000000;
constexpr std::uint32_t kFlaFlsw = 0x40;  // FLA
// FLA's size codes (64 KB << code) in bits 17-19, or 12-14 when those are 0.
constexpr FlaLayout kFlaLayout{.offset = kFlashAccess, .size_shifts = {12, 17}};
// EEPROM control bits 5:4: writes through the flash window program the part only while 10b.
constexpr std::uint32_t kEeFlashWriteMask = 0x30;
constexpr std::uint32_t kEeFlashWritesOn = 0x20;
constexpr std::uint32_t kFlashSizeShift = 8;         // kFlashPresent bits 8-10
constexpr std::uint32_t kFlashWhole = 0x2000;        // kFlashPresent bit 13: no 128 KB held back
constexpr std::uint32_t kFlashSizeShiftOrvik = 6;    // kFlashPresentOrvik bits 6-8
constexpr std::uint32_t kFlashWholeOrvik = 0x4;      // kFlashPresentOrvik bit 2: no 256 KB held back
// SW_FW_SYNC: the register semaphore, taken by the read that finds it
// clear, and the bit the hardware holds while it uses the NVM.
constexpr std::uint32_t kRegsmp = 0x80000000;
constexpr std::uint32_t kSwFwHardwareNvm = 0x10;
// The FLSW engine's bits here: 28 accepted, 29 error, 30 done, 31 busy;
// a write stores the NVM's bytes.
constexpr FlswLayout kFlswLayout{
    .accepted = 1u << 28, .busy = 1u << 31, .done = 1u << 30, .error = 1u << 29, .stores = true};
constexpr std::uint32_t kLanSwap = 0x40000000;       // function state
constexpr std::uint32_t kPartnerNegotiates = 0x40;   // 0x4324
constexpr std::uint32_t kSmbi = 0x1;                 // software semaphore: taken by the read that finds it clear
constexpr std::uint32_t kSwesmbi = 0x2;              // software semaphore: software's side of the firmware semaphore
constexpr std::uint16_t kSwFwResources = 0x040F;     // EEPROM, the two PHYs, the MAC registers, the host interface
constexpr int kSwFwFirmwareShift = 5;                // a resource's firmware bit is its software bit << 5
constexpr std::uint32_t kPcsNegotiated = 0x10000;    // PCS status
// AUTOC: the link mode (bits 13-15), restart (bit 12, self-clearing), the
// kinds of the 1 Gb/s (bit 9) and parallel 10 Gb/s (bits 7-8) medium, and
// the abilities a negotiating mode offers: 10 Gb/s over four lanes (bit
// 16), 1 Gb/s (bit 30), 10 Gb/s serial (bit 31).
constexpr std::uint32_t kAutocMode = 0xE000;
constexpr std::uint32_t kAutocRestart = 0x1000;
constexpr std::uint32_t kAutocForceLinkUp = 0x1;
// The loopbacks' own bits: MAC loopback in 0x4240, the link forced up in
// 0x4330 (tessal, orvik), 0x42B8 (held as written).
constexpr std::uint32_t kMacLoopback = 0x8000;
constexpr std::uint32_t kMacForceLinkUp = 0x1;
constexpr std::uint32_t kPhyLoopbackControl = 0x042B8;
constexpr std::uint32_t kAutocOneGigKind = 0x200;
constexpr std::uint32_t kAutocTenGigKind = 0x180;
constexpr std::uint32_t kAutocAbleFourLanes = 0x10000;
constexpr std::uint32_t kAutocAble1G = 0x40000000;
constexpr std::uint32_t kAutocAbleSerial = 0x80000000;
constexpr std::uint32_t kAutocAbilities = kAutocAbleFourLanes | kAutocAble1G | kAutocAbleSerial;
// The link modes: 1 Gb/s fixed, 10 Gb/s parallel fixed, 1 Gb/s negotiated,
// 10 Gb/s serial fixed, negotiated by the abilities (twice), 1 Gb/s or
// 100 Mb/s fixed, negotiated by the abilities with 100 Mb/s.
constexpr std::uint32_t kMode1G = 0x0000;
constexpr std::uint32_t kModeParallel = 0x2000;
constexpr std::uint32_t kMode1GNegotiated = 0x4000;
constexpr std::uint32_t kModeSerial = 0x6000;
constexpr std::uint32_t kModeNegotiated = 0x8000;
constexpr std::uint32_t kModeSlow = 0xA000;
constexpr std::uint32_t kModeNegotiatedAll = 0xC000;
constexpr std::uint32_t kModeNegotiatedSlow = 0xE000;
// 0x42A8: the serial kind an SFP+ port runs (bits 16-17), and bits 28-30,
// which software clears before it restarts the link.
constexpr std::uint32_t kAutoneg2SerialKind = 0x30000;
constexpr std::uint32_t kAutoneg2Sfi = 0x20000;
constexpr std::uint32_t kAutoneg2Upper = 0x70000000;
constexpr std::uint32_t kPartnerSeen = 0xF0000;  // 0x42B0: 1 Gb/s (16), 10 Gb/s (17, 18), 100 Mb/s (19)
// The pins: bits 0 and 1 claim the I2C bus a device's two functions share
// (software's request, the grant), bit 3 turns the SFP module's laser off,
// bit 5 drives the module's rate-select pins high while bit 13 lets it out.
constexpr std::uint32_t kPinBusRequest = 0x1;
constexpr std::uint32_t kPinBusGrant = 0x2;
constexpr std::uint32_t kPinLaserOff = 0x8;
constexpr std::uint32_t kPinRateSelect = 0x20;
constexpr std::uint32_t kPinRateSelectOut = 0x2000;
// MDIO command: register (or address) 0-15, MMD 16-20, port 21-25, the
// clause-45 op 26-27 (0 address, 1 write, 2 read with increment, 3 read),
// bit 30 start/busy. MDIO data: written data 0-15, read data 16-31.
constexpr std::uint32_t kMdioRegister = 0x0000FFFF;
constexpr std::uint32_t kMdioDevice = 0x001F0000;
constexpr std::uint32_t kMdioPort = 0x03E00000;
constexpr std::uint32_t kMdioOp = 0x0C000000;
constexpr std::uint32_t kMdioBusy = 0x40000000;
constexpr std::uint32_t kMdioReadData = 0xFFFF0000;
// The I2C pin register: the clock line (read only), the clock driven high
// (0 pulls it low), the data line (read only), the data driven high.
constexpr std::uint32_t kI2cClockIn = 0x1;
constexpr std::uint32_t kI2cClockOut = 0x2;
constexpr std::uint32_t kI2cDataIn = 0x4;
constexpr std::uint32_t kI2cDataOut = 0x8;
// Address bytes on that bus: an SFP module's EEPROM and diagnostic page,
// the board's thermal sensor.
constexpr std::uint8_t kSfpEeprom = 0xA0;
constexpr std::uint8_t kSfpDiagnostics = 0xA2;
constexpr std::uint8_t kThermalSensor = 0xF8;
// The later generations' offload filters (4 bytes apart in each table).
constexpr std::uint32_t kTupleSource = 0xE000;
constexpr std::uint32_t kTupleDestination = 0xE200;
constexpr std::uint32_t kTuplePorts = 0xE400;
constexpr std::uint32_t kTupleControl = 0xE600;
constexpr std::uint32_t kTupleQueue = 0xE800;
constexpr std::uint32_t kTupleFilters = 128;
constexpr std::uint32_t kEtherTypeFilter = 0x5128;
constexpr std::uint32_t kEtherTypeQueue = 0xEC00;
constexpr std::uint32_t kEtherTypeFilters = 8;
constexpr std::uint32_t kBcnEtherType = 0x8B00;
constexpr std::uint32_t kBcnControl = 0x4A90;
constexpr std::uint32_t kFcoeControl = 0xED00;
constexpr std::uint32_t kFcoeRedirection = 0xED10;
constexpr std::uint32_t kFcoeRedirections = 8;
constexpr std::uint32_t kManageabilityFilters = 0x5B00;  // to 0x5B8C
constexpr std::uint32_t kManageabilityRegisters = 36;
// The security engines (velnik on), lan10g_ipsec.cpp. Link security's
// registers and the security controls are plain dwords. The IPsec tables
// sit behind two index registers: bit 0 the engine enable, bits 3-12 the
// entry, bit 30 loads it into the words, bit 31 stores the words into it;
// the command bit clears `ipsec_command_reads` reads of the register later.
// The transmit index names a transmit SA (key 0x8908-0x8914, salt 0x8904);
// the receive index also names a table in bits 1-2: 2 the IP addresses
// (0x8E04-0x8E10), 4 the SPIs (SPI 0x8E14, IP index 0x8E18), 6 the keys
// (0x8E1C-0x8E28, salt 0x8E2C, mode 0x8E30).
constexpr std::uint32_t kTxSecurityControl = 0x08800;
constexpr std::uint32_t kTxSecurityBuffer = 0x08808;
constexpr std::uint32_t kWiresafeTx = 0x08A04;  // to 0x8A28
constexpr std::uint32_t kWiresafeRx = 0x08F04;  // to 0x8F2C
constexpr std::uint32_t kIpsecTxIndex = 0x08900;
constexpr std::uint32_t kIpsecRxIndex = 0x08E00;
constexpr std::uint32_t kIpsecRead = 0x40000000;
constexpr std::uint32_t kIpsecWrite = 0x80000000;
// The tables in `ipsec_tables`: entry i's dwords at table | 32 i + 4 word.
constexpr std::uint64_t kIpsecTxTable = std::uint64_t{1} << 32;   // salt 0, key 1-4
constexpr std::uint64_t kIpsecIpTable = std::uint64_t{2} << 32;   // the address as the registers hold it
constexpr std::uint64_t kIpsecSpiTable = std::uint64_t{4} << 32;  // SPI 0, IP index 1
constexpr std::uint64_t kIpsecKeyTable = std::uint64_t{6} << 32;  // key 0-3, salt 4, mode 5
constexpr std::uint32_t kIpsecEntries = 1024;
constexpr std::uint32_t kIpsecIpEntries = 128;
}  // namespace lan10g

// A write of the analog core, as it landed.
struct Lan10gAnalogWrite {
  std::uint8_t page = 0;  // 0 for register 1, which picks the page
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
  friend bool operator==(const Lan10gAnalogWrite&, const Lan10gAnalogWrite&) = default;
};

// What the management firmware does: the resources it holds in 0x10160,
// and how it takes host-interface commands.
struct Lan10gFirmware : SwFwSyncFirmware, HostInterfaceFirmware {};

// The MAC's link as the LINKS register shows it.
enum class Lan10gSpeed : std::uint8_t { k100M = 1, k1G = 2, k10G = 3 };
struct Lan10gLink {
  bool up = true;
  Lan10gSpeed speed = Lan10gSpeed::k10G;
  friend bool operator==(const Lan10gLink&, const Lan10gLink&) = default;
};

// The port's wire: the MAC links by itself over a backplane or through an
// SFP module's fibre (its laser and rate select on the pins), or a copper
// PHY links for it (the MAC shows the PHY's link; with no PHY fitted it
// links by itself, as over a backplane).
enum class Lan10gMedia : std::uint8_t { kBackplane, kFiber, kCopper };
struct Lan10gMediaName {
  std::string_view name;  // as a description's `partner.media` names it
  Lan10gMedia media;
};
// "backplane", "fiber", "copper".
extern const std::array<Lan10gMediaName, 3> kLan10gMediaNames;
// The media of a device ID's board: 0x5100, 0x5101 and 0x5200-0x5206
// backplane; 0x5108, 0x5109, 0x5211, 0x5212 and every later generation's
// copper; the rest fibre.
Lan10gMedia Lan10gMediaFor(std::uint16_t device_id);

// When the MAC's link comes after a restart (AUTOC bit 12, a link or device
// reset): the partner's abilities show in 0x42B0 bits 16-19 this long after
// it (none: never), the link and its negotiation this long after it.
struct Lan10gLinkTimings {
  std::optional<std::uint64_t> partner_seen_us = 2000;
  std::uint64_t link_us = 10000;
};

// When the device's own bits come, counted in reads of their registers
// after software's write that starts them; none: never. Fixed when the
// model is made (they are rows of its register file).
struct Lan10gTimings {
  // Status bit 19 still reads set this many times after a bus-master disable.
  std::optional<std::uint32_t> master_disable_reads = 0;
  // Security status bit 0 still reads clear this many times after the receive path is disabled.
  std::optional<std::uint32_t> security_ready_reads = 0;
  // Control bit 3 clears this long after the write that sets it; none: it
  // stays set.
  std::optional<std::uint64_t> link_reset_us = 0;
  // A queue's enable (descriptor control bit 25) reads set this long after
  // software writes it 1, and the queue runs from then; none: never. A 0
  // written clears it at once.
  std::optional<std::uint64_t> queue_enable_us = 0;
};

// The statistics registers of a generation (32-bit counters, each read to
// clear), in the register file's order.
std::vector<std::uint32_t> Lan10gCountersOf(Lan10gPersonality personality);

class SpiEeprom;
class DmaRings;
class TimeSyncClock;
class Lan10gFlowDirector;
class Lan10gBypassController;
class I2cBus;
class Lan10gVf;
class Mailbox;
class MailboxResponder;
class MailboxVfResponder;
class Sriov;
class I2cBitBang;
class SfpModule;
class ThermalSensor;

class Lan10g final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan10g";
  static constexpr std::uint64_t kWindowBytes = 0x20000;       // memory BAR 0
  static constexpr std::uint64_t kOrvikWindowBytes = 0x40000;  // orvik's
  static constexpr std::uint32_t kMsixCapability = 0x70;       // dorran's at 0x60
  static constexpr std::uint32_t kDorranMsixCapability = 0x60;
  static constexpr std::uint32_t kExpressCapability = 0xA0;  // device status 0xAA, link status 0xB2, control 2 0xC8
  // The BARs: memory 0 the registers (and a flash past them), memory 1 a
  // dorran's flash, I/O 2 the address/data port pair, memory 3 the MSI-X
  // table and its pending bits.
  static constexpr std::uint32_t kPortBytes = 0x20;
  static constexpr std::uint32_t kPortData = 0x4;
  static constexpr std::uint64_t kMsixBytes = 0x4000;
  static constexpr std::uint32_t kMostFlashBytes = 0x40000;

  Lan10g(Clock& clock, Lan10gPersonality personality, const Lan10gTimings& timings = {});
  ~Lan10g() override;
  Lan10g(const Lan10g&) = delete;
  Lan10g& operator=(const Lan10g&) = delete;

  std::string_view model() const override { return kModel; }
  // Memory BAR 0, class 0x020000 and the revision, the capabilities, and
  // the configuration words below; the LAN function from the function's number.
  void Attach(PciFunction& function, std::uint8_t revision) override;
  // The device reset: every register as out of reset, the station address
  // reloaded, the switches shown again.
  void Reset() override;
  void SetLogging(bool on) override;
  const RegisterLog& log() const override { return registers.log; }
  // A function of a two-function device says so in its header type.
  void Placed(Machine& machine) override;

  // Shows the switches below in the registers and the configuration space
  // (the model's own reads show them too).
  void Apply();

  // The window's size on this generation.
  std::uint64_t window_bytes() const;
  // Queues and receive addresses of this generation.
  std::uint32_t transmit_queues() const;
  std::uint32_t receive_queues() const;
  std::uint32_t receive_addresses() const;

  // The statistics registers of this generation, each read to clear.
  std::span<const std::uint32_t> counters() const;
  // Sets a statistics register as frames passing would have left it.
  void SetCounter(std::uint32_t offset, std::uint32_t value);
  // The far end's cable goes (or comes back) at each change's time: the
  // link follows as it does when `partner.link` changes. Replaces the
  // changes scheduled before; those still to come go with the model.
  void ScheduleLinkChanges(std::span<const LinkChange> changes);

  RegisterFile registers;
  const Lan10gPersonality personality;

  // The windows, set before Attach: memory BAR 0, the I/O BAR, the MSI-X
  // BAR, and a flash of this many bytes (0: none; a power of two up to
  // kMostFlashBytes): a dorran's is memory BAR 1, a later generation's
  // follows its registers in BAR 0 (which grows to hold both) and shows in
  // kFlashPresent (orvik: kFlashPresentOrvik). Reads of an erased flash
  // give all ones; writes stay.
  bool memory_bar = true;
  bool io_bar = true;
  bool msix_bar = true;
  std::uint32_t flash_bytes = 0;
  std::uint64_t bar0_bytes() const;
  // Tessal's and orvik's configuration window on the registers (attached
  // with the function; `broken` its fault), and the address the I/O port
  // pair holds.
  ConfigWindow config_window;
  std::uint32_t port_address = 0;
  // Read at Apply: 0x42D0 bit 0 (firmware manages the port), and whether
  // kSemaphoreProbe keeps what software writes, as on a device whose
  // semaphores software must not trust.
  bool manageability = false;
  bool probe_writable = false;
  // The MSI-X table and the flash, as software left them (null when absent).
  PlainWindow* msix_table();
  PlainWindow* flash_window();

  // Switches. The wire and its far end (read at each access of the link
  // registers: `Apply()` is not needed), and when the link comes.
  Lan10gMedia media = Lan10gMedia::kBackplane;
  Phy45Partner partner;
  Lan10gLinkTimings link_timings;
  // The AUTOC and 0x42A8 values the device loads at each reset (the link
  // they give negotiated long ago): `BootLink` picks those that link at
  // `link`'s speed over this media, and loads them now.
  std::uint32_t boot_autoc = lan10g::kModeNegotiatedAll | lan10g::kAutocAbilities;
  std::uint32_t boot_autoc2 = 0;
  void BootLink(const Lan10gLink& link);
  // The MAC's link as LINKS shows it now.
  Lan10gLink MacLink();
  // The port's wire (`blocks/wire/`): the loopback the registers put in
  // force (MAC: 0x4240 bit 15 with the link forced up, AUTOC bit 0 on
  // dorran and velnik, 0x4330 bit 0 on the later ones, or the PHY's PCS
  // loopback 3.0 bit 14; PHY: the PHY's other loopbacks, 4.0 bit 14;
  // transceiver: dorran's analog 0x24 bit 0 with 7 bit 4, velnik's page 4
  // 0x86 bit 1 with 0 bit 0), and the plug the port makes of itself (the
  // PHY's line loopback, tessal's 1.0xE400 bit 15; velnik's analog
  // settings for external loopback on pages 4, 7 and 13). Either brings
  // the link up with the port as its own partner.
  Wire wire;
  // Its descriptor rings (`blocks/dma_ring/`, lan10g_rings.cpp) on the
  // queue registers above, in the machine's memory once attached: a
  // transmitted frame counts in 0x40D4 and goes onto `wire`; one arriving
  // while receive control bit 0 is set counts in 0x40D0 (and in 0x4000 with
  // a bad check sequence, kept only with filter control bit 1), passes the
  // filter control's address filters and is stored on receive queue 0 (a
  // test stores frames with what the MAC found on any queue through
  // `rings().Receive`). The advanced write-back carries the hash.
  DmaRings& rings();
  // The station address the device loads into receive address 0 at each
  // reset; none: 02:7A:1C:10, then the bus and device/function numbers.
  std::optional<std::array<std::uint8_t, 6>> station_address;
  bool lan_swap = false;              // function state bit 30: the LAN functions are swapped
  bool eeprom_present = true;         // EEPROM control bit 8
  std::uint32_t firmware_status = 0;  // 0x10148 as firmware leaves it (bits 1-3: manageability mode)
  // Over-temperature: the sensor firmware watches has tripped (0x10148 bit
  // 0, also set by `firmware_status`) and the device shows it (STATUS bit 20).
  bool sensor_tripped = false;
  bool status_overheated = false;
  Lan10gFirmware firmware;            // what firmware holds in 0x10160, and its host interface
  // Faults of the software semaphore: an instance that went away left SMBI
  // set (it reads set until software writes it clear); SWESMBI never
  // reads back the 1 software writes.
  bool smbi_left_set = false;
  bool swesmbi_refused = false;
  // A device reset's bit 26 still reads set this many reads of device
  // control after the reset (none: for ever).
  std::optional<std::uint32_t> reset_reads = 0;
  // Configuration words: MSI-X vectors (table size + 1), the PCI Express
  // link status, transactions pending (device status bit 5), the completion
  // time-out range (device control 2 bits 0-3).
  std::uint16_t msix_vectors;
  std::uint16_t pcie_link_status;
  bool transactions_pending = false;
  std::uint8_t completion_timeout_range = 0;

  // The NVM. An SPI EEPROM on the EEPROM control lines (its words, 8 or 16
  // address bits, write page, polls a write keeps it busy), or a flash
  // behind a shadow RAM; nothing fitted: the word registers read 0xFFFF.
  // EEPROM control then shows its size code and addressing.
  void UseSpi(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
              std::uint32_t busy_polls = 0);
  void UseFlash(std::vector<std::uint16_t> words);
  SpiEeprom* eeprom();                            // null unless fitted
  const std::vector<std::uint16_t>& flash() const;  // what the flash holds (empty: none)
  std::uint16_t NvmWord(std::uint32_t index) const;  // as the read register gives it
  FlswEngine* flsw();                               // orvik with a flash; null otherwise
  // NVM switches, read at each access: the grant some reads of EEPROM
  // control after the request, or never (none); the word registers done
  // this long after their start, or never; the flash update copies the
  // shadow RAM this long after its start, or never; FLA bit 6; SW_FW_SYNC
  // bit 4 held by the hardware.
  std::optional<std::uint32_t> grant_after_reads = 0;
  std::uint64_t word_done_us = 0;
  bool read_never_done = false;
  bool write_never_done = false;
  std::uint64_t flash_update_us = 20000;
  bool flash_update_never = false;
  bool flsw_writes = false;
  bool nvm_hardware_busy = false;
  // A flash part (velnik, tessal, orvik with NVM type 1) in place of the
  // erased window `flash_bytes` gives: its bytes from `image` (the rest
  // erased) show in the window, and its lines are FLA's (`fla_lines.h`:
  // granted, erased whole by bit 31) with `flash_switches` (bit 6 follows
  // `flsw_writes`). Window writes program its bytes (clear bits only)
  // while EEPROM control bits 5:4 read 10b. Call before Attach.
  SpiPart& UseSpiFlash(const SpiPartRow& row, std::span<const std::uint8_t> image = {});
  // Orvik's firmware-update agent (kFirmwareUpdate, `blocks/firmware_authenticator.h`
  // with bits 31, 30 and 29): `authenticate_ms` after a trigger, data it
  // accepts, the free area (pointer word 0x40, 0x41 × 4 KB bytes), is
  // copied over the module the code in bits 0-15 names (0xFF the shadow RAM
  // at 0, 0xFE pointer word 0x05, 1 word 0x3A, 5 word 0x04; bit 15 of a
  // pointer: 4 KB units).
  struct FirmwareUpdate : AuthenticatorSettings {
    std::uint32_t copied = 0;    // bytes the last accepted update copied
  } firmware_update;
  SpiPart* spi_flash();
  // Orvik's flash of NVM type 0: `size` bytes (the rest of `image` erased)
  // that only FLSW reaches (programming, clearing bits; a byte in the shadow
  // RAM's range is the shadow RAM's too, as with `UseFlash`), FLA bit 6 set,
  // no window. Call after UseFlash.
  FlswEngine& UseFlswFlash(std::uint32_t size, std::span<const std::uint8_t> image = {});
  // A part's size shows (velnik, tessal) in kFlashPresent bits 8-10 as the
  // code (64 KB << code) with bit 13 set, (orvik) in kFlashPresentOrvik bits
  // 6-8 with bit 2 set, and in FLA bits 17-19.
  FlaSwitches flash_switches;
  std::uint32_t fla_erases() const;  // whole-part erases FLA started
  // Observations: words the write register or FLSW stored, copies into the flash.
  std::uint32_t nvm_writes = 0;
  std::uint32_t flash_updates = 0;

  // The I2C bus behind the pin register 0x28, and its lines with their
  // faults (a device reset lets go of them). Every generation has it (the
  // first reaches its module through its PHY as well). With `shared_i2c`
  // set on both functions of a device (the QSFP board's), the higher
  // function's lines drive the lower one's bus once placed, and each claims
  // it through pins bits 0-1: the grant comes `i2c_grant_reads` reads of
  // the pins after the request (none: never), once the other function does
  // not hold it, and goes with the request.
  bool shared_i2c = false;
  std::optional<std::uint32_t> i2c_grant_reads = 0;
  void ShareI2c(Lan10g& owner);
  I2cBus& i2c();
  I2cBitBang& i2c_lines();
  // An SFP module plugged in with these EEPROM bytes (its pages at 0xA0 and
  // 0xA2, on this bus and on the PHY's, whose I2C window may reach it), in
  // place of one there; pulled out, nothing answers there.
  SfpModule& UseSfp(const std::vector<std::uint8_t>& image);
  void RemoveSfp();
  SfpModule* sfp();  // null while none is plugged in
  // The board's thermal sensor at 0xF8.
  ThermalSensor& UseThermalSensor();
  ThermalSensor* thermal_sensor();

  // The address the device loads: the switch's, or the one its place gives.
  std::array<std::uint8_t, 6> StationAddress() const;

  // The MDIO bus behind the command and data registers, and a clause-45
  // PHY of its own on it (the row must outlive the model). A cycle keeps
  // command bit 30 set for `mdio_busy_us`, or for ever with `mdio_stuck`;
  // a start while one runs is dropped. `mdio_frames` holds the cycles.
  MdioBus mdio;
  Phy45& UsePhy(const Phy45Kind& kind, std::uint32_t id, std::uint8_t address,
                std::optional<Phy45Partner> partner = std::nullopt);
  Phy45* phy();  // null unless fitted
  std::uint64_t mdio_busy_us = 0;
  bool mdio_stuck = false;
  EventLog<MdioFrame> mdio_frames;

  // The analog core behind its control register (velnik 0x14F00, dorran
  // 0x4800; 0: none, the later generations): its byte registers by page
  // (register 1, on no page, picks it; all 0 out of power-on, kept across
  // device resets), and every write software made, in order.
  std::uint32_t analog_control() const;
  std::uint8_t Analog(std::uint8_t reg, std::uint8_t page = 0) const;
  void SetAnalog(std::uint8_t reg, std::uint8_t value, std::uint8_t page = 0);
  EventLog<Lan10gAnalogWrite> analog_writes;

  // The on-chip memories behind their line windows (lan10g_buffers.cpp),
  // by byte offset; the transmit parts' under kTransmitPart. The packet
  // buffer: receive control 0x3600 (16-byte lines on dorran, 32 later),
  // transmit control 0xC600 (16 bytes; velnik's line address doubled).
  // The secondary buffer: dorran's 0x2F08 and 0x7F08 (busy bit 23), the
  // later generations' receive part 0x2F30/0x2F34 and transmit part 0x82CC
  // (ready bit 31). Busy stays set, ready clear, `buffer_window_reads`
  // reads of the control after the command (none: for ever).
  static constexpr std::uint64_t kTransmitPart = std::uint64_t{1} << 32;
  std::map<std::uint64_t, std::uint32_t> packet_buffer;
  std::map<std::uint64_t, std::uint32_t> secondary_buffer;
  std::optional<std::uint32_t> buffer_window_reads = 0;

  // The IPsec tables (velnik on) by key (lan10g::kIpsec*Table), absent
  // dwords 0, and how many reads of an index register still see its
  // command bit: one, as a command takes a moment (none: for ever).
  std::map<std::uint64_t, std::uint32_t> ipsec_tables;
  std::optional<std::uint32_t> ipsec_command_reads = 1;
  std::uint32_t IpsecWord(std::uint64_t table, std::uint32_t entry, std::uint32_t word) const;
  void SetIpsecWord(std::uint64_t table, std::uint32_t entry, std::uint32_t word, std::uint32_t value);

  // The velnik flow director (lan10g_flow_director.h); null on the other generations.
  Lan10gFlowDirector* flow_director();
  // The IEEE 1588 clock of velnik and later (lan10g_time_sync.cpp, the
  // registers kTxStampControl-kTimeSyncMessageSelect): its time advances
  // by the increment every `tick_ns` of virtual time (8 unless UseTimeSync
  // says otherwise); a 1588 frame sent or taken latches its unit's stamp.
  // Null on dorran.
  TimeSyncClock* UseTimeSync(std::uint64_t tick_ns);
  TimeSyncClock* time_sync();
  // The board's bypass controller on the pins 0x20 (lan10g_bypass_controller.h),
  // in place of one there: velnik and tessal; null on the generations without the link.
  Lan10gBypassController* UseBypass();
  Lan10gBypassController* bypass();  // null unless fitted

  // Observations.
  std::uint32_t device_resets = 0;
  std::uint32_t link_restarts = 0;  // by AUTOC bit 12 or a link reset
  EventLog<HostInterfaceCommand> host_commands;  // the messages firmware took
  // The semaphore block's and the firmware agent's own changes, in order.
  const EventLog<SemaphoreEvent>& semaphore_log() const;
  SwFwSync& swfw_sync();

  // Its virtual functions (lan10g_vf.cpp; velnik, tessal and orvik). Each
  // VF n has its registers in this window too (lan10g_vf.h): its control at
  // 0x300 + 4n (bit 26, self-clearing, resets it: the mailbox shows the
  // reset event, `vf_resets` counts it), its mailbox control 0x4C00 + 4n,
  // its interrupt registers 0xB00-0xF00, 0x4D00, 0x4E00 and 0xEA00 + 4n,
  // its queues 4n-4n + 3 among this function's. The PF's side of the
  // mailbox: control 0x4B00 + 4n, words 0x13000 + 64n, interrupt cause
  // 0x710-0x71C, reset events cleared at 0x700 and 0x704 and read there
  // (velnik: at 0x600 and 0x1C0). None until UseMailbox makes it (a VF's
  // reset, an SR-IOV capability or a placed VF does); `mailbox_responder`
  // stands in for PF software a placed VF needs, `vf_responder`
  // (UseVfResponder) for the software of VFs a test plays.
  Mailbox& UseMailbox();
  std::unique_ptr<Mailbox> mailbox;
  std::unique_ptr<MailboxResponder> mailbox_responder;
  MailboxResponder& UseMailboxResponder();  // made for a placed or scripted VF
  std::unique_ptr<MailboxVfResponder> vf_responder;
  MailboxVfResponder& UseVfResponder();
  // VF n's function-level reset (its control bit 26), and how many it had.
  void ResetVf(std::uint32_t n);
  std::uint32_t vf_resets(std::uint32_t n) const;
  // AttachVf makes `vf` VF `number` (below 64): its window shows that VF's
  // registers of this one, its mailbox is this one's; a VF already at that
  // number is detached first. The PF and its VFs may go in either order.
  void AttachVf(Lan10gVf& vf, std::uint32_t number);
  void DetachVf(std::uint32_t number);
  Lan10gVf* vf(std::uint32_t number) const;
  // Single-root I/O virtualization (lan10g_vf.cpp). UseSriov, before
  // Attach, gives the function the capability at kSriovCapability; Placed
  // connects it: VF enable then makes a Lan10gVf for each VF, attached as
  // VF n, which the machine holds among its adapters until the VFs go.
  static constexpr std::uint32_t kSriovCapability = 0x160;
  void UseSriov(std::uint16_t total_vfs, std::uint32_t page_size = 1, std::uint16_t first_offset = 0x180,
                std::uint16_t stride = 2);
  Sriov* sriov() const;
  Lan10gVf* sriov_vf(std::uint32_t n) const;
  // VFs that enabling makes whose PF runs no software: the scripted PF
  // software (`mailbox_responder`) answers them as it answers placed VFs,
  // handing each, at its reset, the address its receive-address entry
  // n + 1 holds. Set before Placed.
  std::vector<std::uint32_t> scripted_vfs;
  // The address firmware left in VF BAR 0 (none: unassigned, for software
  // to assign). Set before Attach.
  std::optional<std::uint32_t> sriov_vf_bar0;
  // The VFs' traffic (lan10g_vf_traffic.cpp): VF n's counters
  // (lan10g_vf::kVfCounters, 32 bits that wrap, kept here where
  // `lan10g_vf::PfOffset` puts them) as frames moved them, and as a test
  // sets them (near the wrap, say). VF n's queues are this function's
  // queues 4n to 4n + 3 (VFs 0-31): what they send counts for an attached
  // VF, and with the pools on (multiple-queue control bits 1 and 3) a frame
  // whose address's entry is in VF n's pool (0xA600 + 8i, + 4) goes to its
  // queue 4n.
  std::uint32_t VfCounter(std::uint32_t n, std::uint32_t counter) const;
  void SetVfCounter(std::uint32_t n, std::uint32_t counter, std::uint32_t value);

 private:
  void DeviceReset();
  void ShowStraps();
  void AttachBars(PciFunction& function);
  std::optional<DeviceAccess> FlashAccess();  // the flash window's bytes; none without a flash
  void ShowFlashSize();
  void FirmwareUpdated(std::uint32_t value);
  std::span<std::uint8_t> FlashMemory();  // the presence and size registers, FLA's size codes
  // The NVM (lan10g_nvm.cpp).
  void AddNvm();
  void AddFlash();  // lan10g_flash.cpp
  void EepromControlWritten(RegisterFile& file, std::uint32_t offset, std::uint64_t written);
  void ShowEepromControl();
  void ResetNvm();
  void StoreWord(std::uint32_t address, std::uint16_t word);
  // MDIO (lan10g_mdio.cpp).
  void AddMdio();
  void StartMdio(std::uint32_t command);
  void CompleteMdio();
  void ResetMdio();
  // The analog core (lan10g_analog.cpp).
  void AddAnalog();
  void AnalogWritten(std::uint32_t command);
  // The MAC's link (lan10g_link.cpp).
  void AddLink();
  void LoadBootLink();  // AUTOC and 0x42A8 as out of reset
  void RestartLink();
  void ShowLink();
  WireLoopback LoopbackInForce();
  bool PluggedByItself();
  // The rings and the frames (lan10g_rings.cpp).
  void AddRings();
  void AddTimeSync();  // lan10g_time_sync.cpp
  void ReceiveFromWire(const WireFrame& frame);
  bool AddressAccepted(std::span<const std::uint8_t> frame) const;
  void AddCount(std::uint32_t offset);
  // The packet-buffer and secondary-buffer windows (lan10g_buffers.cpp).
  void AddBuffers();
  // The security engines (lan10g_ipsec.cpp).
  void AddIpsec();
  // The I2C bus and the pins (lan10g_i2c.cpp).
  void AddI2c();
  void AttachSfp();
  void PinsWritten();
  void PinsRead();
  bool HoldsI2c() const;
  // The virtual functions (lan10g_vf.cpp).
  void AddVfView();
  void AttachSriov(PciFunction& function);
  void PlaceSriov(Machine& machine);
  // Their traffic (lan10g_vf_traffic.cpp).
  void AddVfTraffic();
  std::optional<std::uint32_t> VfPoolOf(std::span<const std::uint8_t> frame) const;
  void VfReceived(std::uint32_t n, std::span<const std::uint8_t> frame);
  void VfSent(std::uint32_t queue, std::span<const std::uint8_t> frame);
  void CountVf(std::uint32_t n, std::uint32_t counter, std::uint32_t by);

  Clock& clock_;
  // Everything else the model keeps (lan10g_internal.h), behind one pointer
  // so that what uses the model compiles without the blocks behind it.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim
