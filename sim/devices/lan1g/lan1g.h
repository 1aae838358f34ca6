// A gigabit network controller as software reaches it: a register file in
// memory BAR 0 (and through the address/data port pair of I/O BAR 2), laid
// out by the controller's personality (the oldest MAC keeps its receive,
// transmit and filter tables at the older offsets), a configuration space
// with command, revision, header type and PCI-X words, and small engines
// behind the registers: device reset and NVM auto-read, the NVM
// request/grant, the EEPROM read and write registers, a pin-level serial
// EEPROM or a flash with its update, configuration done, read-to-clear
// statistics, the software/firmware semaphores and the firmware-shared
// resource register, a fiber link partner, the manageability firmware's
// host interface, and the ways to the PHYs: the MDI control register and
// bit-banged MDIO pins on an MDIO bus, the MAC-to-PHY interconnect, the I2C
// command register on an I2C bus, the PHY reset lines, the mPHY window.
// Which of these a controller has is its personality's. This header is
// what tests and descriptions use; the engines and what they keep are the
// model's own (lan1g_internal.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/core/event_log.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/config_window.h"
#include "sim/devices/blocks/host_interface/firmware_load.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/devices/blocks/i2c/i2c_bit_bang.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/mdio_pins.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/blocks/wire/wire.h"
#include "sim/devices/lan1g/lan1g_flash.h"
#include "sim/devices/lan1g/lan1g_security.h"
#include "sim/devices/lan1g/lan1g_sorrel.h"

namespace sim {

// What the model hands out or takes by reference; a file that uses one
// includes its header.
class ChipsetSpiController;
struct ChipsetSpiSetup;
struct CopperPartner;
class DmaRings;
struct DmaReceiveInfo;
struct Lan1gFennickFlash;
struct Lan1gFennickFlashSetup;
struct Lan1gFennickFlashStorage;
class Lan1gVf;
class Mailbox;
class MailboxResponder;
class MacPhyInterconnect;
class MicrowireEeprom;
class OtpController;
class Phy;
struct PhyKind;
class SerialEeprom;
class SpiEeprom;
class Sriov;
class TimeSyncClock;

// One per chip family. The register layout is the oldest MAC's or the
// later one; the rest of what a family does differently is its features.
enum class Lan1gPersonality {
  kKelbin,   // the oldest MAC: older table offsets, no read register, no grant, no manageability, no PHY
  kGeneric,  // a later controller
  kPlimsby,  // MAC type 2: its PHY also on bit-banged pins, the PHY reset pin, signal detect low
  kCobbet,   // MAC type 3: signal detect low
  kLomrey,   // MAC types 4-8: the EEPROM size strap; types 6 and 8 take the device reset at 0x0004
  kSarrow,   // MAC types 9-12: the EEPROM type and width straps
  kDunvick,  // MAC types 13-17: the EEPROM size field, flash, the write register, configuration done
  kPrattonlan,  // MAC type 18: as dunvick, with the interconnect and the firmware-shared semaphore
  kPellam,      // MAC types 25-29: the server family's media (link mode, SFP, SGMII PHY routing), I2C lines
  kFennick,  // MAC types 30-31: a shadow RAM over a flash or the iNVM, the flash update (lan1g_fennick.cpp)
  kChipset,  // MAC types 19-24: LANPHYPC, LAN init done, the chipset's configuration (lan1g_chipset.cpp)
};

// How software reaches the packet buffer: mapped at 0x10000 (MAC types
// below 25), a 4 KB page of it there chosen by 0x3400 (type 25), or 16-byte
// lines through 0x3100 (types 26 on).
enum class Lan1gPacketBufferWindow : std::uint8_t { kMapped, kPaged, kLines };

// What a personality gives a controller besides its layout; each is a
// switch a test may flip after the model is made.
struct Lan1gFeatures {
  bool mdic = true;               // the MDI control register runs commands on the MDIO bus
  bool mdio_pins = false;         // device control pins 20 (data) and 21 (clock) are an MDIO station
  bool signal_detect_low = false;  // the signal-detect pin reads clear while there is signal
  bool reset_register = false;    // 0x0004 is device control again, its reset bit included
  bool phy_reset_pin = false;     // extended control pin 4 driven low holds the PHY in reset
  bool nvm_grant = true;          // the EEPROM lines reach the part only while software is granted them
  // EEPROM control bit 9 is the size strap (set: a part of 256 words or
  // more) in place of auto-read done; the auto-read still runs.
  bool eeprom_size_strap = false;
  bool mphy = false;  // the mPHY window: address control 0x24, data 0xE10
  // EEPROM control straps of the part fitted: bit 13 set for SPI (else
  // Microwire) and bit 10 for the larger part (SPI: 16 address bits;
  // Microwire: 8), which software may force.
  bool eeprom_type_strap = false;
  // EEPROM control straps: bit 10 the larger part, bits 11-14 the size
  // field s (words = 1 << (s + 6)), bits 15-16 both set for flash.
  bool eeprom_size_field = false;
  // Configuration done in 0x1010 is bit 18 + the LAN function (else bit 18).
  bool config_done_per_function = false;
  // 0x102C is the I2C parameters register (bits 8-14 the lines of `i2c`,
  // driven by software) in place of the EEPROM write register.
  bool i2c_bit_bang = false;
  // The server family's media: the link mode and I2C enable in extended
  // control, an SGMII PHY on the MDIO bus only while routed there (MDI
  // control bit 31 on MAC types 25-26, MDICNFG bit 31 from 27), else on the
  // I2C bus at its address; I2C commands only with I2C enabled; EEPROM
  // control's present bit and access errors.
  bool server_media = false;
  // Control bit 29 is a device reset (as bit 26) that sets status bit 20,
  // which a 1 written clears.
  bool full_device_reset = false;
  // Status bits 12 and 13 are the 2.5 Gb/s part and its override
  // (`rate_2500`), not the bus's width and PCI-X bits.
  bool status_2500 = false;
  // A 16 KB MSI-X table behind memory BAR 3 (MAC types 16, 17 and 25 on).
  bool msix = false;
  Lan1gPacketBufferWindow packet_buffer_window = Lan1gPacketBufferWindow::kMapped;
  bool secondary_buffer = false;  // the paged windows at 0x6000/0x7000 (MAC types 25 on)
};

struct Lan1gPersonalityName {
  std::string_view name;  // as a description's `personality` names it
  Lan1gPersonality personality;
};
// "kelbin", "generic", "plimsby", "cobbet", "lomrey", "sarrow", "dunvick",
// "prattonlan", "pellam", "fennick", "baltreelan".
extern const std::array<Lan1gPersonalityName, 11> kLan1gPersonalityNames;

// The family of a device ID (0x1000 | MAC type << 4 | n), by its MAC type;
// an ID of no family built here is a later controller's.
Lan1gPersonality Lan1gPersonalityFor(std::uint16_t device_id);
// What the personality does on the device of that ID.
Lan1gFeatures Lan1gFeaturesOf(Lan1gPersonality personality, std::uint16_t device_id);

namespace lan1g {
// Registers at the later controllers' offsets (Lan1g::At gives the
// personality's own).
constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kEepromRead = 0x0014;
constexpr std::uint32_t kControlAlias = 0x0004;  // device control again (reset register)
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kMdiControl = 0x0020;
constexpr std::uint32_t kMphyControl = 0x0024;
constexpr std::uint32_t kInterconnect = 0x0034;  // the MAC-to-PHY interconnect's control/status
constexpr std::uint32_t kInterruptCause = 0x00C0;
constexpr std::uint32_t kInterruptMaskSet = 0x00D0;
constexpr std::uint32_t kInterruptMaskClear = 0x00D8;
constexpr std::uint32_t kTransmitConfigWord = 0x0178;
constexpr std::uint32_t kReceiveConfigWord = 0x0180;
constexpr std::uint32_t kLedControl = 0x0E00;
// The later server parts' thermal sensors: three control words (bit 24
// enables the sensor) and a status of alarms and threshold flags, which
// only the device sets; the LED pin mux of the last of them.
constexpr std::uint32_t kThermalControl0 = 0x8104;
constexpr std::uint32_t kThermalControl1 = 0x8108;
constexpr std::uint32_t kThermalControl2 = 0x810C;
constexpr std::uint32_t kThermalStatus = 0x8110;
constexpr std::uint32_t kLedPinMux = 0x8130;
// A 64-bit hardware information value, low then high half, read-only.
constexpr std::uint32_t kHardwareInfoLow = 0x5B7C;
constexpr std::uint32_t kHardwareInfoHigh = 0x5B80;
constexpr std::uint32_t kMphyData = 0x0E10;
constexpr std::uint32_t kMdiConfig = 0x0E04;          // MDICNFG (server family from type 27)
constexpr std::uint32_t kExtConfigControl = 0x0F00;
// Bits 0-9: the receive share in KB (software's); bits 16-31: the transmit
// share in KB, which the hardware fills from the total at each write (the
// sarrow family reads the low half as the transmit FIFO's start / 128).
constexpr std::uint32_t kPacketBuffer = 0x1000;
constexpr std::uint32_t kManageabilityEeprom = 0x1010;  // configuration done
constexpr std::uint32_t kI2cCommand = 0x1028;
constexpr std::uint32_t kEepromWrite = 0x102C;
constexpr std::uint32_t kFlashState = 0x103C;  // bits 8-15: the firmware's flash state
constexpr std::uint32_t kTxFifoHead = 0x3410;
constexpr std::uint32_t kTxFifoTail = 0x3418;
constexpr std::uint32_t kTxFifoSavedHead = 0x3420;
constexpr std::uint32_t kTxFifoSavedTail = 0x3428;
constexpr std::uint32_t kTxDescriptorHead = 0x3810;
constexpr std::uint32_t kTxDescriptorTail = 0x3818;
constexpr std::uint32_t kTxDescriptorControl = 0x3828;
constexpr std::uint32_t kStatistics = 0x4000;  // 64 dwords, read-to-clear (later controllers: to 0x4138)
constexpr std::uint32_t kPcsLinkControl = 0x4208;
constexpr std::uint32_t kPcsLinkStatus = 0x420C;
constexpr std::uint32_t kPcsAdvertisement = 0x4218;
constexpr std::uint32_t kPcsPartnerAbility = 0x421C;
constexpr std::uint32_t kMulticastTable = 0x5200;      // 128 dwords
constexpr std::uint32_t kReceiveAddress = 0x5400;      // entries 0-15, low and high
constexpr std::uint32_t kReceiveAddressHigh = 0x54E0;  // entries 16-31 (later controllers)
constexpr std::uint32_t kVlanTable = 0x5600;           // 128 dwords
constexpr std::uint32_t kManageabilityControl = 0x5820;
constexpr std::uint32_t kPassThroughControl = 0x5B30;
constexpr std::uint32_t kSemaphore = 0x5B50;
constexpr std::uint32_t kFirmwareSemaphore = 0x5B54;
constexpr std::uint32_t kSwFwSync = 0x5B5C;
constexpr std::uint32_t kPortPair = 0x5B58;  // shared by the card's two ports; bit 1: the first port came up
constexpr std::uint32_t kHostRam = 0x8800;  // 0x8800-0x8EFF
constexpr std::uint32_t kHostRamBytes = 0x700;
constexpr std::uint32_t kHostControl = 0x8F00;
constexpr std::uint32_t kInvm = 0x12120;  // the integrated NVM, read-only dwords
constexpr std::uint32_t kInvmDwords = 64;
// The iNVM as an OTP (fennick): lock bit i (bit 0) at kOtpLocks + 4 i, one
// per 8 bytes; control (the unlock value while programming; reads as
// status, bit 0 ready, bit 2 busy); protection (bit 0).
constexpr std::uint32_t kOtpLocks = 0x12220;
constexpr std::uint32_t kOtpLockBits = 32;
constexpr std::uint32_t kOtpControl = 0x12324;
constexpr std::uint32_t kOtpProtection = 0x12114;
constexpr std::uint32_t kOtpUnlock = 0x5D3E71C4;
// The chipset family's (kChipset) registers of its own.
constexpr std::uint32_t kSmbusSource = 0x000C;
constexpr std::uint32_t kConfigSwitches = 0x0028;  // the flow control address low register elsewhere
constexpr std::uint32_t kExtConfigSize = 0x0F08;
constexpr std::uint32_t kReceiveAddressCrc = 0x5F50;

// Bits.
constexpr std::uint32_t kLinkReset = 0x00000008;       // control
constexpr std::uint32_t kSetLinkUp = 0x00000040;       // control
constexpr std::uint32_t kSignalDetect = 0x00080000;    // control, driven by the optics
constexpr std::uint32_t kDeviceReset = 0x04000000;     // control, self-clearing
constexpr std::uint32_t kPhyReset = 0x80000000;        // control: the PHY held in reset while set
constexpr std::uint32_t kForceSpeed = 0x00000800;      // control: speed from bits 8-9, not the PHY
constexpr std::uint32_t kForceDuplex = 0x00001000;     // control: duplex from bit 0, not the PHY
constexpr std::uint32_t kControlSpeed100 = 0x00000100;
constexpr std::uint32_t kControlSpeed1000 = 0x00000200;
constexpr std::uint32_t kMdioData = 0x00100000;        // control pins of the MDIO station
constexpr std::uint32_t kMdioClock = 0x00200000;
constexpr std::uint32_t kMdioDataOut = 0x01000000;     // direction: the station drives data
constexpr std::uint32_t kMdioClockOut = 0x02000000;
constexpr std::uint32_t kSpeed100 = 0x00000040;        // status
constexpr std::uint32_t kFullDuplex = 0x00000001;      // status
constexpr std::uint32_t kLinkUp = 0x00000002;          // status
constexpr std::uint32_t kSpeed1000 = 0x00000080;       // status
constexpr std::uint32_t kMasterPending = 0x00080000;   // status
constexpr std::uint32_t kMasterDisable = 0x00000004;   // control
constexpr std::uint32_t kEeClock = 0x01;               // EEPROM control
constexpr std::uint32_t kEeSelect = 0x02;
constexpr std::uint32_t kEeDataIn = 0x04;
constexpr std::uint32_t kEeDataOut = 0x08;
constexpr std::uint32_t kEeRequest = 0x40;
constexpr std::uint32_t kEeGrant = 0x80;
constexpr std::uint32_t kEeAutoReadDone = 0x200;
constexpr std::uint32_t kEeReadStart = 0x01;  // EEPROM read
constexpr std::uint32_t kEeReadDone = 0x02;
constexpr std::uint32_t kEeSizeStrap = 0x200;  // EEPROM control, on a strapped personality
constexpr std::uint32_t kEeWide = 0x400;         // EEPROM control straps: the larger part
constexpr std::uint32_t kEeSizeField = 0x7800;   // bits 11-14
constexpr std::uint32_t kEeSpi = 0x2000;
constexpr std::uint32_t kEeFlash = 0x18000;      // bits 15-16
constexpr std::uint32_t kEeFlashUpdate = 0x80000;  // set by software, cleared once the flash holds the words
constexpr std::uint32_t kEeFlashDetected = 0x80000;     // fennick EEPROM control: a flash is fitted
constexpr std::uint32_t kEeFlashCommit = 0x800000;      // fennick: software starts a flash update
constexpr std::uint32_t kEeFlashCommitDone = 0x4000000;  // fennick: no flash update in progress
constexpr std::uint32_t kEeOwnFlash = 0x2000000;  // MAC types 15-17: the protected flash is not shared with the EEPROM
constexpr std::uint32_t kEeWriteStart = 0x01;  // EEPROM write
constexpr std::uint32_t kEeWriteDone = 0x02;
constexpr std::uint32_t kConfigDone = 0x40000;  // 0x1010, LAN function 0 (function 1: the next bit)
constexpr std::uint32_t kNvmReload = 0x2000;  // extended control, self-clearing
constexpr std::uint32_t kPhyResetPin = 0x10;      // extended control pin 4
constexpr std::uint32_t kPhyResetPinOut = 0x100;  // its direction: driven
constexpr std::uint32_t kLinkModeMask = 0x00C00000;  // extended control (server family)
constexpr std::uint32_t kI2cEnable = 0x02000000;     // extended control (server family)
constexpr std::uint32_t kMdioRouted = 0x80000000;    // MDI control / MDICNFG: the SGMII PHY on MDIO
constexpr std::uint32_t kEePresent = 0x100;          // EEPROM control (server family)
constexpr std::uint32_t kEeAccessErrors = 0x38000;   // EEPROM control bits 15-17 (server family)
constexpr std::uint32_t kEeClearAccessError = 0x40000;
constexpr std::uint32_t kEeWidth8 = 0x8000;    // EEPROM control (dunvick, prattonlan serial parts): 8-bit addressing
constexpr std::uint32_t kEeWidth16 = 0x10000;  // 16-bit addressing
constexpr std::uint32_t kSemaphorePatch = 0x4;  // semaphore: software asks firmware to apply the NVM patch
constexpr std::uint32_t kFirmwarePatchHeld = 0x1;  // 0x5B54: firmware holds the semaphore while it patches
constexpr std::uint32_t kMdiData = 0x0000FFFF;  // MDI control
constexpr std::uint32_t kMdiRegister = 0x001F0000;
constexpr std::uint32_t kMdiAddress = 0x03E00000;
constexpr std::uint32_t kMdiWrite = 0x04000000;
constexpr std::uint32_t kMdiRead = 0x08000000;
constexpr std::uint32_t kMdiReady = 0x10000000;
constexpr std::uint32_t kMdiError = 0x40000000;
constexpr std::uint32_t kI2cData = 0x0000FFFF;  // I2C command: the first byte low, the second high
constexpr std::uint32_t kI2cOffset = 0x00FF0000;
constexpr std::uint32_t kI2cAddress = 0x07000000;
constexpr std::uint32_t kI2cRead = 0x08000000;  // else a write
constexpr std::uint32_t kI2cReady = 0x20000000;
constexpr std::uint32_t kI2cError = 0x80000000;
constexpr std::uint32_t kMphyAddress = 0x0000FFFF;  // mPHY address control
constexpr std::uint32_t kMphyBusy = 0x00010000;
constexpr std::uint32_t kMphyEnable = 0x40000000;
constexpr std::uint32_t kMphyDisabled = 0x80000000;
constexpr std::uint32_t kAutonegEnable = 0x80000000;  // transmit configuration word
constexpr std::uint32_t kConfigWords = 0x20000000;    // receive configuration word: /C/ received
constexpr std::uint32_t kSynchronised = 0x40000000;
constexpr std::uint32_t kInvalidSymbol = 0x08000000;
constexpr std::uint32_t kPcsAutonegComplete = 0x10000;  // PCS link status
constexpr std::uint32_t kSoftwareFlag = 0x20;           // extended configuration control
constexpr std::uint32_t kSemaphoreSoftware = 0x1;       // semaphore
constexpr std::uint32_t kSemaphoreFirmware = 0x2;
constexpr std::uint32_t kHostEnabled = 0x1;  // host interface control
constexpr std::uint32_t kHostCommand = 0x2;
constexpr std::uint32_t kHostStatusValid = 0x4;
constexpr std::uint32_t kHostFirmwareReset = 0x40;  // host interface control: a firmware reset asked
constexpr std::uint32_t kHostFirmwareResetGo = 0x80;
constexpr std::uint32_t kFirmwareValid = 0x8000;       // 0x5B54, with the mode in bits 1-3
constexpr std::uint32_t kFirmwareMode = 0xE;
constexpr std::uint32_t kFirmwareLoadMode = 0x8;  // mode 4: waiting for an image
constexpr std::uint32_t kManageabilityPhyBlock = 0x40000;  // 0x5820: firmware keeps the PHY out of reset
constexpr std::uint32_t kFlashBusyState = 0xDB;  // 0x103C bits 8-15: firmware holds the flash
constexpr std::uint32_t kLanphypcOverride = 0x10000;  // control (kChipset): drive the LANPHYPC pin
constexpr std::uint32_t kLanphypcValue = 0x20000;     // control: the level it drives
constexpr std::uint32_t kLanInitDone = 0x200;         // status (kChipset), cleared by a 0 written
constexpr std::uint32_t kPhyResetAsserted = 0x400;    // status (kChipset), cleared by a 0 written
constexpr std::uint32_t kLanphypcDone = 0x4;          // extended control (kChipset)
constexpr std::uint32_t kFirmwareResetAllowed = 0x40;  // 0x5B54: PHY resets allowed
constexpr std::uint32_t kFirmwareLocks = 0x380;        // 0x5B54 bits 7-9
}  // namespace lan1g

// What the chipset family's hardware and NVM leave in its configuration
// registers after each device reset.
struct Lan1gChipset {
  std::uint32_t extcnf = 0;       // EXTCNF_CTRL 0x0F00: LCD region 16-27, LCD write off 0, OEM write off 3
  std::uint32_t lcd_size = 0;     // 0x0F08: entries in 16-23
  std::uint32_t switches = 0;     // 0x0028: software LCD/OEM configuration enables 0 and 27
  std::uint32_t smbus = 0;        // 0x000C: SMBus frequency 12-13, address 17-23
  std::uint32_t phy_control = 0;  // 0x0F10
  std::uint16_t platform_latency = 0;  // PCI words 0xA8 and 0xAA, latency-tolerance encoding
};

// The far end of a fiber link and the optics between.
struct Lan1gFiberPartner {
  bool signal = true;         // the signal-detect pin
  bool config_words = true;   // sends /C/ ordered sets; false: silence (idles only)
  bool sync = true;           // the receiver is synchronised
  bool invalid_symbols = false;
  std::uint16_t ability = 0x01A0;  // its configuration word: full duplex, pause, asymmetric pause
};

// What one read of the receive configuration word sees (a scripted read).
struct Lan1gReceiveWord {
  bool sync = true;
  bool config_words = true;  // /C/ ordered sets, with the partner's ability
  bool invalid_symbols = false;
  bool operator==(const Lan1gReceiveWord&) const = default;
};

// What the manageability firmware does: the host interface agent's switches
// (enabled is host interface control bit 0; the RAM a reply sees is 448
// dwords), the resources it holds in the firmware-shared register 0x5B5C
// (`swfw_hold`, for `swfw_hold_us` or for ever), its holds on the
// semaphores and flag, what it leaves in the manageability registers, and
// how it reloads through the host interface and holds its flex memory.
struct Lan1gFirmware : HostInterfaceFirmware, SwFwSyncFirmware, LoadingFirmware {
  bool holds_semaphore = false;         // semaphore bit 0 reads set and software cannot take it
  bool holds_firmware_semaphore = false;  // semaphore bit 1 cannot be set by software
  bool holds_software_flag = false;     // extended configuration control bit 5 reads set
  bool refuses_software_flag = false;   // a 1 written to bit 5 never reads back
  std::uint32_t manageability_control = 0;  // 0x5820, set again at each reset
  std::uint32_t firmware_semaphore = 0;     // 0x5B54 (read-only to software)
  // 0x103C bits 8-15. In state 0xDB (kFlashBusyState) it holds the flash: a
  // flash update started then never ends unless software has asked a
  // firmware reset (host interface control bit 7 set), which clears it.
  std::uint8_t flash_state = 0;
  // The NVM patch (dunvick family): once software has set semaphore bit 2
  // and asks a firmware reset (0xC0 to host interface control), firmware
  // holds 0x5B54 bit 0 this long, then copies NVM word 0x3F into word 0x12
  // (lock or not) and lets go; none: it holds the bit for ever.
  std::optional<std::uint64_t> patch_hold_ms = 10;
};

// The server family's link mode, extended control bits 22-23.
enum class Lan1gLinkMode : std::uint8_t { kInternal, kKx, kSgmii, kSerdes };

// How the function sits on the bus (status bits and configuration words).
struct Lan1gBus {
  bool pci_x = false;
  std::uint8_t pci_x_speed = 0;  // status bits 14-15
  bool mhz66 = false;
  bool wide = false;  // 64-bit
  std::uint8_t lan_function = 0;  // status bits 2-3
  bool multi_function = false;    // header type bit 7
  std::uint16_t pci_x_command = 0x0008;    // read count field 2 (bits 2-3)
  std::uint32_t pci_x_status = 0x00400000;  // bits 21-22: the largest read count supported
};

// One transfer of the I2C command register, as the bus saw it.
struct Lan1gI2cTransfer {
  bool write;
  std::uint8_t address;
  std::uint8_t offset;
  I2cBytes bytes;  // written, or read (zero when nothing answered)
  bool answered;
  bool operator==(const Lan1gI2cTransfer&) const = default;
};

class Lan1g final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan1g";
  static constexpr std::uint64_t kWindowBytes = 0x20000;  // memory BAR 0
  static constexpr std::uint64_t kPortBytes = 0x8;        // I/O BAR 2: address, data
  static constexpr std::uint32_t kPortAddress = 0x0;
  static constexpr std::uint32_t kPortData = 0x4;
  static constexpr std::uint32_t kPciXCapability = 0xE4;  // command at 0xE6, status at 0xE8

  // The features are the personality's on a device of `device_id`.
  Lan1g(Clock& clock, Lan1gPersonality personality, std::uint16_t device_id = 0);
  ~Lan1g() override;
  Lan1g(const Lan1g&) = delete;
  Lan1g& operator=(const Lan1g&) = delete;

  // The offset of a register of the later layout on this controller
  // (table registers: their base moves, the element offset is added).
  std::uint32_t At(std::uint32_t offset) const;
  // Whether the controller has the register at all.
  bool Has(std::uint32_t offset) const;

  // The NVM: a pin-level Microwire or SPI part on the EEPROM control
  // register. Fitting one counts as the power-on auto-read: receive
  // address 0 holds words 0-2.
  void UseMicrowire(std::vector<std::uint16_t> words, int address_bits, std::uint32_t busy_polls = 0);
  void UseSpi(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
              std::uint32_t busy_polls = 0);
  // A flash NVM instead (the straps say so where the personality has them):
  // the read and write registers reach a copy of it loaded at each
  // auto-read; software's flash update (EEPROM control bit 19) stores the
  // copy into the flash. Fitting one counts as the power-on auto-read.
  void UseFlash(std::vector<std::uint16_t> words);
  bool has_flash() const;
  const std::vector<std::uint16_t>& flash() const;  // what the flash itself holds
  // The word the read register answers: the serial part's, or the flash copy's.
  std::uint16_t NvmWord(std::uint32_t index) const;
  SerialEeprom* nvm();
  // While set, every level the EEPROM control register drives onto the
  // serial part and every look at its data-out line, in order: a record of
  // what one access did to the part, to do it again on the part alone.
  struct NvmLine {
    bool look;  // a look at data out (`out`), else levels driven
    bool select;
    bool clock;
    bool data_in;
    bool out;
  };
  std::vector<NvmLine>* nvm_lines = nullptr;
  // The integrated NVM at 0x12120 (later layout): one-time-programmable
  // dwords that no reset changes; software writes them only through the
  // fennick personality's OTP. None fitted (the default): they read 0, an
  // empty list.
  std::optional<std::array<std::uint32_t, lan1g::kInvmDwords>> invm;
  // The fennick personality's iNVM as an OTP (lan1g_fennick.cpp): a dword
  // programmed where no iNVM was fitted fits an empty one first. None on
  // other personalities.
  OtpController* otp();
  MicrowireEeprom* microwire();
  SpiEeprom* spi();

  // A PHY of its own on the MDIO bus at `address` (0-31), its reset line
  // wired to the controller's; with a partner it has a cable plugged in.
  // Whether the port's link is the PHY's is `copper`.
  Phy& UsePhy(const PhyKind& kind, std::uint32_t id, std::uint8_t address, std::optional<CopperPartner> partner);
  Phy* phy();
  // The server family's I2C devices: an SFP module at 0 (and 1) whose
  // identifier (byte 0) and Ethernet compliance codes (byte 6) are these,
  // or whose EEPROM holds this image, and the external thermal sensor at
  // its address.
  SfpModule& UseSfp(std::uint8_t identifier, std::uint8_t ethernet);
  SfpModule& UseSfp(const std::vector<std::uint8_t>& image);
  SfpModule* sfp();
  ThermalSensor& UseThermalSensor();
  ThermalSensor* thermal_sensor();
  // Where the server family's PHY answers now (feature `server_media`).
  bool phy_on_mdio() const;

  // MAC types 19-24: the chipset's flash controller, its page as memory
  // BAR 1, over the platform flash that holds the NVM's two banks
  // (lan1g_chipset_flash.cpp). Attach fits a default one; fitting another
  // (before or after) replaces it.
  ChipsetSpiController& UseChipsetFlash(ChipsetSpiSetup setup);
  ChipsetSpiController* chipset_flash();

  // A flash part beside the controller (lan1g_flash.cpp): in the flash
  // window (Lan1gFlashPlace) and the I/O window, the SPI part also on FLA's
  // lines. Fit before Attach; on the chipset family it replaces the
  // chipset's controller (a validation board).
  ParallelPart& UseParallelFlash(const ParallelPartRow& row);
  SpiPart& UseSpiFlash(const SpiPartRow& row);
  ParallelPart* parallel_flash();
  SpiPart* spi_flash();
  Lan1gFlashPlace flash_place() const;
  Lan1gFlashSwitches flash_switches;
  std::uint32_t fla_erases() const;  // whole-flash erases FLA started
  // MAC types 15-17: the protected flash behind the flash NVM
  // (lan1g_sorrel.h), fitted before Attach; a flash NVM of 2048 erased
  // words comes with it when none is fitted.
  Lan1gProtectedFlash& UseProtectedFlash(const Lan1gProtectedPart& part,
                                         std::uint32_t size = kLan1gProtectedFlashBytes);
  Lan1gProtectedFlash* protected_flash();
  // Personality kFennick: the external flash behind the FLSW registers and
  // the bit-banged lines, with the firmware-update authenticator
  // (lan1g_fennick_flash.cpp). The shadow RAM is still UseFlash's.
  // With `storage`, it holds its memory in an earlier flash's.
  Lan1gFennickFlash& UseFennickFlash(const Lan1gFennickFlashSetup& setup);
  Lan1gFennickFlash& UseFennickFlash(const Lan1gFennickFlashSetup& setup, Lan1gFennickFlashStorage&& storage);
  Lan1gFennickFlash* fennick_flash();

  // Declares the BARs on `function` and fills its configuration words
  // (class, revision, command mask, header type, PCI-X capability); the
  // function must not outlive this model.
  void Attach(PciFunction& function, std::uint8_t revision = 2) override;
  std::string_view model() const override { return kModel; }
  void Reset() override { DeviceReset(); }
  const RegisterLog& log() const override { return registers.log; }

  // Puts the firmware's, the partner's and the bus's state and the NVM's
  // straps back into the registers (also after each device reset); call
  // after changing them (the partner's and the bus's also show at the next
  // read of their registers). A hold firmware gives up clears its bit.
  void Apply();

  // The host interface RAM as bytes, the device's side.
  void SetHostBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> HostBytes(std::uint32_t offset, std::uint32_t count) const;

  RegisterFile registers;
  Lan1gPersonality personality;
  Lan1gFeatures features;
  // The PF's side of the mailbox to its virtual functions (lan1g_vf.h), at
  // 0x800-0xC88 of the later layout: none until UseMailbox makes it and
  // hooks those registers; then the scripted PF software that answers the
  // VFs while no test plays the PF (placed VFs make it; a test may drop it).
  Mailbox& UseMailbox();
  std::unique_ptr<Mailbox> mailbox;
  std::unique_ptr<MailboxResponder> mailbox_responder;

  // Its virtual functions' traffic (lan1g_vf_traffic.cpp). AttachVf makes
  // `vf` VF `number` (below lan1g_vf::kPfVfs; others are ignored): plugged
  // into the mailbox, sending through this port, taking what the receive
  // side sorts to it; a VF already at that number is detached first. The
  // PF and its VFs may go in either order.
  void AttachVf(Lan1gVf& vf, std::uint32_t number);
  void DetachVf(std::uint32_t number);
  Lan1gVf* vf(std::uint32_t number) const;
  // The link bits of status (up, duplex, speed), as a read of it finds them.
  std::uint32_t LinkStatus();
  // The gates of VF `number`: transmit control on and its 0xC90 bit; its 0xC8C bit.
  bool VfTransmitAllowed(std::uint32_t number) const;
  bool VfReceiveAllowed(std::uint32_t number) const;
  // A frame a VF sends: counted as the port's and onto the wire (or the
  // loopback in force).
  void SendFromVf(std::span<const std::uint8_t> frame);

  // Single-root I/O virtualization (lan1g_sriov.cpp). UseSriov, before
  // Attach, gives the function the capability at kSriovCapability
  // (`total_vfs`, 1-15, and the system page size register's first value,
  // one of the supported sizes) and memory BAR 1: the space that, while the
  // VFs are off, holds room for their register and MSI-X windows. Placed (a
  // test calls it once the function has its place) connects it: VF enable
  // then makes a Lan1gVf for each VF, attached as VF n, which the
  // machine holds among its adapters until the VFs go.
  static constexpr std::uint32_t kSriovCapability = 0x160;
  void UseSriov(std::uint16_t total_vfs, std::uint32_t page_size = 1);
  Sriov* sriov() const;
  // The model of VF n while it exists.
  Lan1gVf* sriov_vf(std::uint32_t n) const;
  void Placed(Machine& machine) override;
  // The buses to the PHYs and modules: tests may attach devices of their own.
  MdioBus mdio;
  // The MAC-to-PHY interconnect behind 0x34 and the firmware-shared
  // resource register 0x5B5C (guarded by semaphore bit 1); later
  // controllers only.
  MacPhyInterconnect* interconnect();
  // Interconnect registers that hold these after each device reset (the
  // PHY side's revision and straps); the others reset to 0.
  std::map<std::uint8_t, std::uint16_t> interconnect_reset_values;
  SwFwSync* swfw_sync();
  // A firmware reload through the host interface RAM (the image it took)
  // and the flex memory's busy bit; later controllers only.
  FirmwareLoadAgent* firmware_load();
  // The I2C command register's address field is 3 bits: an SFP module's
  // EEPROM sits at 0 (the ninth bit of its byte address lands in the field,
  // so bytes 256-511 answer at 1), a PHY at one of 1-7.
  I2cBus i2c;
  // The bit-banged lines to `i2c` (feature `i2c_bit_bang`), with their faults.
  I2cBitBang i2c_lines{i2c};
  // The port's link is the PHY's: status shows its link, speed and duplex
  // (or the speed and duplex device control forces); else the fiber partner's.
  bool copper = false;

  // Switches.
  std::uint64_t auto_read_us = 500;  // a reset or NVM reload sets auto-read done after this long
  bool auto_read_never = false;
  // Grant this many reads of EEPROM control after the request bit is set
  // (0: the read that follows); none: never (later controllers only).
  std::optional<std::uint32_t> grant_after_reads = 0;
  std::uint32_t eeprom_read_after_reads = 1;  // the read register's done bit
  bool eeprom_read_never_done = false;
  // The write register: done this many reads after a start (the word is
  // then in the NVM), or never.
  std::uint32_t eeprom_write_after_reads = 1;
  bool eeprom_write_never_done = false;
  std::uint64_t flash_update_us = 20000;  // a flash update ends this long after software asks it
  bool flash_update_never = false;
  // Configuration done (0x1010) sets this long after a device reset, or never.
  std::uint64_t config_done_us = 1000;
  bool config_done_never = false;
  // Semaphore bit 0 (on the dunvick family the bit the card's two ports
  // share; on the fennick family SMBI) stays set whatever software writes.
  bool inter_port_stuck = false;
  // The reads of the receive configuration word to come, one entry each;
  // once it is empty the word follows the partner again. Status and the
  // PCS registers follow the partner throughout.
  std::deque<Lan1gReceiveWord> receive_script;
  bool master_requests_stuck = false;  // status keeps master requests pending under master disable
  // Status bits 12/13 on a controller with `status_2500`: a 2.5 Gb/s part,
  // and the override that holds it at 1 Gb/s.
  struct Rate2500 {
    bool part = false;
    bool override = false;
  } rate_2500;
  bool rx_queues_stuck = false;  // the receive queues' enable bits read set whatever is written
  // An MDI command is ready after this many reads of the register see it
  // busy (0: the first read sees it done); none: never.
  std::optional<std::uint32_t> mdi_ready_after_reads = 0;
  bool mdi_wrong_register = false;  // a command's answer names the next register
  bool mdi_error = false;           // every command completes with the error bit (a PHY access that fails)
  bool mdi_write_error = false;     // write commands complete with the error bit, unapplied; reads work
  // The total packet buffer in KB, of which the transmit share is what the
  // receive share written leaves.
  std::uint32_t packet_buffer_kb = 64;
  bool indirect_never_done = false;  // the chipset family's indirect window never reports done
  // An I2C command is ready after this many reads see it busy, or this long
  // after it was written, whichever comes first; neither: never.
  std::optional<std::uint32_t> i2c_ready_after_reads;
  std::optional<std::uint64_t> i2c_ready_us = 100;
  // Reads of the mPHY address control that see it busy after each access
  // of the window; none: busy for ever.
  std::optional<std::uint32_t> mphy_busy_reads = 0;
  std::map<std::uint16_t, std::uint32_t> mphy_registers;  // the mPHY's registers by address
  Lan1gFiberPartner partner;
  Lan1gFirmware firmware;
  Lan1gChipset chipset;  // personality kChipset
  // What Attach gives the function: the memory BAR, the I/O BAR and the
  // MSI-X BAR (where the family has one) can be missing, and the power
  // state (PMCSR bits 0-1 at configuration 0xCC) is D0 to D3.
  bool memory_bar = true;
  bool io_bar = true;
  bool msix_bar = true;
  std::uint8_t power_state = 0;
  static constexpr std::uint32_t kPowerCapability = 0xC8;  // PMCSR at 0xCC
  static constexpr std::uint64_t kMsixBytes = 0x4000;
  // The configuration I/O window at dwords 0x26/0x27 (`broken`: it reads all ones).
  ConfigWindow config_window;
  Lan1gBus bus;
  // The server family's straps, loaded at each device reset (`Apply` shows a
  // change): the link mode, and whether the NVM routes the SGMII PHY to MDIO.
  Lan1gLinkMode link_mode = Lan1gLinkMode::kInternal;
  bool sgmii_phy_on_mdio = false;
  // EEPROM control bit 8, the NVM present and valid (later controllers;
  // read-only to software): none follows whether an NVM is fitted. On MAC
  // types 13-14 the bit also locks NVM word 0x12: writes to it change nothing.
  std::optional<bool> eeprom_valid;
  // EEPROM control bits 15-16 of a serial part on the dunvick and prattonlan
  // families: its address width as software last programmed it (0x8000
  // 8-bit, 0x10000 16-bit); fitting a part sets its own.
  std::uint32_t eeprom_width = 0;
  // EEPROM control access errors (bits 15-17) the NVM interface has seen;
  // software's bit 18 clears them (on MAC type 27 also a 1 in bit 15).
  std::uint32_t eeprom_access_errors = 0;

  // The packet buffer's dwords by PacketBufferKey: the mapped and paged
  // windows reach region 0, the line window the region its address word
  // names (bits 19-20). Dwords never written read 0.
  std::map<std::uint64_t, std::uint32_t> packet_buffer;
  static std::uint64_t PacketBufferKey(std::uint32_t region, std::uint32_t byte);
  // The secondary buffer's receive [0] and transmit [1] parts by dword
  // (page x 1024 + dword of the page); software only reads them.
  std::array<std::map<std::uint32_t, std::uint32_t>, 2> secondary_buffer;

  // Observations.
  std::uint32_t packet_buffer_writes = 0;  // dwords stored into the packet buffer through its windows
  EventLog<HostInterfaceCommand> host_commands;
  EventLog<MdioFrame> mdi_commands;  // MDI control commands completed
  EventLog<Lan1gI2cTransfer> i2c_transfers;
  const MdioPins& mdio_pins() const;  // the bit-banged frames
  std::uint32_t device_resets = 0;
  std::uint32_t full_device_resets = 0;  // through control bit 29
  std::uint32_t auto_reads = 0;  // completed
  std::uint32_t phy_resets = 0;  // times the PHY reset line was let go
  std::uint32_t mphy_refused = 0;  // data accesses while access was disabled
  std::uint32_t nvm_writes = 0;     // words the write register carried out
  std::uint32_t flash_updates = 0;  // completed
  std::uint32_t firmware_resets = 0;  // asked through host interface control for a flash update
  std::uint32_t lanphypc_toggles = 0;  // the LANPHYPC override pulsed low and let go (kChipset)
  std::uint32_t patches_applied = 0;   // NVM patches firmware carried out

  // Keeps every log from growing (long runs); counters go on.
  void SetLogging(bool on) override;

  // Traffic: adds `count` to the read-to-clear statistics counter at
  // `offset` (0x4000-0x4138, later layout), as frames passing would.
  void AddCount(std::uint32_t offset, std::uint32_t count);

  // The transmit/receive path (lan1g_rings.cpp): the descriptor rings of
  // the queue map (DmaRings: faults, counters, Receive to put a frame on a
  // ring past the filters) in the memory the PCI function's bus mastering
  // reaches, and the wire their frames cross (`wire.peer`, `wire.Inject`
  // from the far end, `wire.sent`). Frames arriving pass receive control's
  // filters and are counted in the statistics.
  DmaRings& rings();
  Wire wire;
  // The IEEE 1588 clock of the MAC types that carry one (null otherwise).
  TimeSyncClock* time_sync();

  // The link-security registers and the IPsec SA engine
  // (lan1g_security.h): its tables, and the reads of the receive SA control
  // that see it busy after each command (none: busy for ever, from the start).
  Lan1gIpsec ipsec;
  std::optional<std::uint32_t> ipsec_busy_reads = 1;

 private:
  void AddLaterEngines();
  void AddRings();  // lan1g_rings.cpp
  void AddTimeSync();  // lan1g_rings.cpp
  // lan1g_vf_traffic.cpp: the gates' hooks; a received frame handed to the
  // VFs its address's pool bits name (true: it is theirs, not the PF's).
  void AddVfTraffic();
  bool SortToVfs(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info);
  WireLoopback LoopbackInForce() const;
  void ReceiveFromWire(const WireFrame& frame);
  bool AddressAccepted(std::span<const std::uint8_t> frame, std::uint32_t rctl) const;
  // The high words of the valid receive-address entries the destination
  // matches, ORed (their pool bits); none when no entry matches.
  std::optional<std::uint32_t> MatchingAddressEntries(std::span<const std::uint8_t> frame) const;
  void AddBuffers();  // lan1g_buffers.cpp
  void AddSecurity();  // lan1g_security.cpp
  // Memory BAR 0: the register file, with the buffers' windows in front.
  DeviceAccess WindowAccess();
  std::uint32_t* MemoryDword(std::uint64_t offset, int width);
  void AddServerEngines();
  void ApplyServer();
  void ResetServer();
  void RouteServerPhy();
  void ExtendedControlWritten();
  void EepromControlWritten(std::uint64_t written);
  void ShowEepromBits();
  bool I2cEnabled() const;
  void AddServerLink();  // lan1g_server_link.cpp
  void AttachChipsetFlash(PciFunction& function);  // lan1g_chipset_flash.cpp
  std::uint16_t ChipsetNvmWord(std::uint32_t index) const;  // lan1g_chipset_flash.cpp
  void AttachChipsetLink(PciFunction& function);   // lan1g_chipset_link.cpp
  void AttachProtectedFlash(PciFunction& function);  // lan1g_sorrel.cpp
  void LoadProtectedFlop();                          // lan1g_sorrel.cpp
  void CommitProtectedFlash();                       // lan1g_sorrel.cpp
  void DeviceReset();
  void ControlWritten(std::uint32_t written);
  void UpdatePhyReset();
  void DrivePins();
  void CompleteMdi();
  void StartI2c();
  void CompleteI2c();
  void AddMphy();
  void StartMphyBusy();
  void StartAutoRead();
  void LoadStationAddress();
  void DriveLines(std::uint32_t value);
  void AddNvmWrites();
  void AddInvm();
  void AddFennick();
  void AddFlashLines();  // lan1g_flash.cpp
  void AttachFla();
  void AttachFlash(PciFunction& function);
  bool LomreyFlashLines() const;
  void DriveLomreyFlashLines();
  void ShowLomreyFlashData(RegisterFile& file, std::uint32_t offset);
  bool FlashFitted() const;
  std::uint64_t FlashWindowBytes() const;
  std::uint64_t ReadFlashWindow(std::uint64_t offset, int width);
  void WriteFlashWindow(std::uint64_t offset, std::uint64_t value, int width);
  void AddFennickFlash();  // lan1g_fennick_flash.cpp
  void FennickLinesWritten(std::uint32_t value);
  void AddChipset();  // lan1g_chipset.cpp
  void AddChipsetMac();  // lan1g_chipset_mac.cpp
  void ChipsetControlWritten(std::uint32_t written);
  std::uint32_t FennickEepromBits() const;
  std::uint16_t InvmWord(std::uint32_t index) const;
  void StartFlashUpdate();
  void StartConfigDone();
  void ShowConfigDone();
  void ApplyStraps();
  bool EepromValid() const;
  bool WordLocked(std::uint32_t word) const;
  bool WidthProgrammable() const;
  void ShowEepromValid();
  void ProgramEepromWidth(std::uint64_t written);
  void AddPatchAgent();  // lan1g_patch.cpp
  void StartPatch();
  void FitSerial();
  void UpdateLink();
  std::uint32_t CopperStatus(std::uint32_t control) const;
  void AttachSriov(PciFunction& function);  // lan1g_sriov.cpp

  Clock& clock_;
  // Everything else the model keeps (lan1g_internal.h), behind one pointer
  // so that what uses the model compiles without the blocks behind it.
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim
