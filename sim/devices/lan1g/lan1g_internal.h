// The gigabit controller model's own: the registers only the model names
// and the state Lan1g keeps behind its pointer, shared by the model's
// sources. Nothing outside this folder includes it (the layering check
// holds every *_internal.h of a model to its folder); tests, fuzz targets
// and benchmarks reach the model through lan1g.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/host_interface/firmware_load.h"
#include "sim/devices/blocks/host_interface/host_interface_agent.h"
#include "sim/devices/blocks/i2c/i2c_bus.h"
#include "sim/devices/blocks/line_window.h"
#include "sim/devices/blocks/mac_phy_interconnect.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mdio_pins.h"
#include "sim/devices/blocks/nvm_words.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/plain_window.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/semaphores.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/blocks/swfw_sync.h"
#include "sim/devices/blocks/time_sync/time_sync.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "sim/devices/lan1g/lan1g_flash.h"
#include "sim/devices/lan1g/lan1g_sorrel.h"
#include "sim/devices/lan1g/lan1g_vf.h"
#include "sim/devices/otp/otp_controller.h"
#include "sim/hardware/sriov.h"

namespace sim {

namespace lan1g {
// Registers at the later controllers' offsets (as lan1g.h's) that only the
// model itself names.
constexpr std::uint32_t kPhyPowerManagement = 0x0E14;  // server family
constexpr std::uint32_t kMacPhyControl = 0x0F10;
constexpr std::uint32_t kEarlyReceive = 0x2008;
constexpr std::uint32_t kQueues = 16;  // receive and transmit queues of the later layout
constexpr std::uint32_t kStatisticsEnd = 0x413C;
constexpr std::uint32_t kShadowRamWrite = 0x12018;  // fennick: data 31:16, word 15:2, done 1, start 0
constexpr std::uint32_t kLinkChange = 0x00000004;  // interrupt cause: the link went up or down
constexpr std::uint32_t kLockableWord = 0x12;      // the NVM size word the dunvick parts lock
// The firmware reload through the host interface RAM.
constexpr std::uint32_t kFirmwareResetStatus = 0x1500;  // bit 18: a firmware reset has taken effect
constexpr std::uint32_t kHostWindowBase = 0x8F40;       // the image part the RAM shows in a firmware load
constexpr std::uint32_t kHostWindowEnabled = 0x200;     // host interface control: the RAM may take an image
constexpr std::uint32_t kFirmwareResetDone = 0x40000;   // 0x1500
constexpr std::uint32_t kFlexBusy = 0x40000000;         // 0x5820
// Fennick's external flash (lan1g_fennick_flash.h).
constexpr std::uint32_t kFlashAccess = 0x001C;  // FLA
constexpr std::uint32_t kFlashLines = 0x1201C;
constexpr std::uint32_t kFlswRetry = 0x12044;  // bit 19, which software clears before a retried erase
constexpr std::uint32_t kFlswControl = 0x12048;
constexpr std::uint32_t kFlswData = 0x1204C;
constexpr std::uint32_t kFlswCount = 0x12050;
constexpr std::uint32_t kFlashId = 0x12068;
constexpr std::uint32_t kFirmwareUpdate = 0x12108;
constexpr std::uint32_t kFlashPresence = 0x5BFC;
constexpr std::uint32_t kEeActiveBank = 0x2000000;  // fennick EEPROM control bit 25
// The chipset family's registers of its own that only its register table
// names.
constexpr std::uint32_t kPhyConfigTiming = 0x003C;
constexpr std::uint32_t kChipsetRegisters[] = {kSmbusSource, kPhyConfigTiming, kExtConfigSize, 0x1008, 0x100C,
                                               0x3004, kReceiveAddressCrc};
// The chipset family's indirect window: command/status (1 read, 3 write;
// bit 2 done), address, read data, write data.
constexpr std::uint32_t kIndirectCommand = 0x5B60;
constexpr std::uint32_t kIndirectAddress = 0x5B64;
constexpr std::uint32_t kIndirectReadData = 0x5B68;
constexpr std::uint32_t kIndirectWriteData = 0x5B6C;
// The chipset family's OBFF control, thresholds and latency tolerance, and
// the platform's latency words in PCI configuration space.
constexpr std::uint32_t kChipsetLinkRegisters[] = {0x00F0, 0x00F4, 0x00F8, 0x5F40};
constexpr std::uint32_t kPciMaxSnoopLatency = 0xA8;
constexpr std::uint32_t kPciMaxNoSnoopLatency = 0xAA;
}  // namespace lan1g

// What a Lan1g keeps besides what tests may set and see: the engines and
// parts it fits, their pending events, and the registers' hidden state.
// Its members are made, and go, in this order.
struct Lan1g::State {
  State(MdioBus& mdio, Clock& clock, const ShadowRamBits& update_bits, const std::uint64_t* update_us,
        const bool* update_never)
      : shadow(clock, update_bits, update_us, update_never), pins(mdio) {}

  std::unique_ptr<DmaRings> rings;
  std::unique_ptr<TimeSyncClock> time_sync;
  std::array<Lan1gVf*, lan1g_vf::kPfVfs> vfs{};  // attached VFs by number
  std::optional<SriovSettings> sriov_settings;
  std::unique_ptr<Sriov> sriov;
  std::array<Lan1gVf*, lan1g_vf::kPfVfs> sriov_vfs{};  // the VFs it made, by number
  std::vector<std::uint8_t> untagged;  // a frame whose tag the MAC takes off
  bool serdes_loopback = false;         // 0x24 last written 0x410: the transceiver loops frames back
  std::unique_ptr<SerialEeprom> nvm;
  int nvm_address_bits = 0;
  ShadowRam shadow;  // a flash NVM: its words, and the copy the read and write registers reach
  std::optional<NvmWordRegister> eeprom_read;
  std::optional<NvmWordRegister> eeprom_write;  // 0x102C, or 0x12018 on fennick
  std::optional<HostInterfaceAgent> host_interface;  // later controllers
  std::optional<FirmwareLoadAgent> firmware_load;
  std::optional<Semaphores> semaphores;
  std::optional<MacPhyInterconnect> interconnect;
  std::optional<SwFwSync> swfw_sync;
  std::uint32_t grant_reads = 0;
  std::uint32_t port_address = 0;
  std::optional<Clock::EventId> auto_read_event;
  std::optional<Clock::EventId> config_done_event;
  std::optional<Clock::EventId> patch_event;
  bool config_done = true;
  std::unique_ptr<Phy> phy;
  std::unique_ptr<ChipsetSpiController> chipset_flash;
  std::unique_ptr<LineWindow> packet_buffer_lines;  // the line window (0x3100)
  std::unique_ptr<ParallelPart> parallel_flash;
  std::unique_ptr<SpiPart> spi_flash;
  bool lomrey_flash_data = false;  // control bit 19 as software last wrote it (the pin reads signal detect)
  std::unique_ptr<FlaLines> fla;  // FLA, the later families'
  std::unique_ptr<Lan1gProtectedFlash> protected_flash;
  std::unique_ptr<Lan1gFennickFlash> fennick_flash;
  std::unique_ptr<FirmwareAuthenticator> authenticator;  // fennick's, for its flash's settings
  std::unique_ptr<OtpController> otp;
  std::unique_ptr<PlainWindow> msix;  // the MSI-X table (MAC types with `features.msix`)
  MdioPins pins;
  bool phy_reset_line = false;
  bool mdi_pending = false;
  std::uint32_t mdi_reads = 0;
  bool i2c_pending = false;
  std::uint32_t i2c_reads = 0;
  std::optional<Clock::EventId> i2c_event;
  std::optional<std::uint32_t> mphy_busy_left = 0;  // none: busy for ever
  std::uint8_t phy_address = 0;
  std::uint8_t mac_type = 0;  // of the device ID; 0 for an ID of no family
  std::unique_ptr<SfpModule> sfp;
  std::unique_ptr<ThermalSensor> thermal;
  std::unique_ptr<I2cPhy> i2c_phy;  // the PHY on the I2C bus while not on MDIO
  Phy* routed_phy = nullptr;        // the PHY the last routing placed
  std::optional<std::uint8_t> i2c_phy_at;
  bool phy_on_mdio = true;
  bool i2c_enable_kept = false;  // software's I2C enable, which a device reset leaves
  std::optional<Lan1gLinkMode> shown_link_mode;
  std::optional<std::uint32_t> shown_routing;  // the routing strap and PHY address last loaded
  bool full_device_reset_done = false;  // status bit 20
  std::uint32_t status_held = 0;  // status bits an engine holds until software clears them
  bool lanphypc_low = false;      // the LANPHYPC override drives the pin low
  bool phy_reset_pending = false;  // device control bit 31 written, not yet let go
  bool link_seen = false;  // the link state the interrupt cause last reported a change to
};

}  // namespace sim
