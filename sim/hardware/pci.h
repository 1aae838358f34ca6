// PCI: functions with their configuration spaces, capabilities and BARs, and
// the bus that reaches them (0xCF8/0xCFC, ECAM) and decodes their windows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/hardware/device_access.h"

namespace sim {

class PhysicalMemory;
class Ports;
class Interrupts;

// Header registers the machine itself acts on, and their bits.
constexpr std::uint32_t kPciCommand = 0x04;
constexpr std::uint32_t kPciStatus = 0x06;
constexpr std::uint32_t kPciFirstBar = 0x10;
constexpr std::uint32_t kPciInterruptPin = 0x3D;
constexpr std::uint32_t kPciDecodeIo = 0x0001;  // command
constexpr std::uint32_t kPciDecodeMemory = 0x0002;
constexpr std::uint32_t kPciBusMaster = 0x0004;
constexpr std::uint32_t kPciInterruptDisable = 0x0400;
constexpr std::uint8_t kPciInterruptStatus = 0x08;  // status, low byte
constexpr std::uint8_t kPciCapabilityList = 0x10;
constexpr std::uint32_t kPciHeaderType = 0x0E;
constexpr std::uint8_t kPciMultiFunction = 0x80;  // header type
constexpr std::uint32_t kPciCapabilityPointer = 0x34;

// Capability IDs the builders below lay out.
constexpr std::uint8_t kPciCapabilityMsi = 0x05;
constexpr std::uint8_t kPciCapabilityPciX = 0x07;
constexpr std::uint8_t kPciCapabilityExpress = 0x10;
constexpr std::uint8_t kPciCapabilityMsiX = 0x11;

// The registers of a PCI Express capability, from its start, and the bits
// the machine acts on.
constexpr std::uint32_t kPcieCapabilities = 0x02;  // bits 4-7 port type, bit 8 slot implemented
constexpr std::uint32_t kPcieDeviceCapabilities = 0x04;
constexpr std::uint32_t kPcieDeviceControl = 0x08;  // bits 5-7 Max Payload Size
constexpr std::uint32_t kPcieDeviceStatus = 0x0A;
constexpr std::uint32_t kPcieLinkCapabilities = 0x0C;
constexpr std::uint32_t kPcieLinkControl = 0x10;
constexpr std::uint32_t kPcieLinkStatus = 0x12;
constexpr std::uint32_t kPcieSlotCapabilities = 0x14;
constexpr std::uint32_t kPcieSlotControl = 0x18;
constexpr std::uint32_t kPcieSlotStatus = 0x1A;
constexpr std::uint32_t kPcieCapabilitySize = 0x3C;  // version 2, through the slot and root registers
constexpr std::uint32_t kPcieSlotImplemented = 0x0100;
constexpr std::uint32_t kPcieSlotPowerController = 0x0002;  // slot capabilities
constexpr std::uint32_t kPcieSlotAttentionIndicator = 0x0008;
constexpr std::uint32_t kPcieSlotPowerIndicator = 0x0010;
constexpr std::uint32_t kPcieSlotHotPlugCapable = 0x0040;
constexpr std::uint32_t kPcieSlotPowerOff = 0x0400;         // slot control: power controller control
constexpr std::uint32_t kPcieSlotPresenceDetected = 0x0040;  // slot status: presence detect state
constexpr std::uint32_t kPcieSlotPresenceChanged = 0x0008;   // slot status: an event, cleared by a 1 written

// A slot of a root or downstream port, as its slot registers describe it.
struct PciExpressSlot {
  std::uint16_t number = 0;  // the physical slot number, 13 bits
  bool hot_plug = true;
  bool power_controller = true;
  bool attention_indicator = true;
  bool power_indicator = true;
  bool present = true;      // presence detect state
  bool powered_off = false;  // the power controller control bit as it comes out of reset
};

struct PciExpress {
  std::uint8_t port_type = 0;              // 0 endpoint, 4 root port, 5 switch upstream, 6 switch downstream
  std::uint8_t max_payload_supported = 2;  // device capabilities bits 0-2: 128 << n bytes
  std::uint8_t max_payload = 0;            // device control bits 5-7, out of reset
  std::optional<PciExpressSlot> slot;
};

enum class BarKind : std::uint8_t { kMemory32, kMemory64, kIo };

// How the operating system shows a function (sim/windows/pci_windows.cpp derives
// its views from the configuration space), and the faults of those views.
struct PciOsView {
  enum class Resources : std::uint8_t {
    kAllocated,  // "Control\AllocConfig" and "LogConf\BootConfig"
    kBoot,       // "LogConf\BootConfig" only
    kNone,       // neither list
    kCorrupt,    // an AllocConfig whose count of partial descriptors runs past the value
  };
  bool location_fails = false;  // its location information cannot be read
  bool enum_key = true;         // false: no Enum\PCI key
  Resources resources = Resources::kAllocated;
  // The interrupt vector of its translated list in the resource map; unset:
  // the raw one.
  std::optional<std::uint32_t> translated_vector;
};

// A base address register a device declares, and the window it decodes.
struct Bar {
  BarKind kind = BarKind::kMemory32;
  std::uint64_t size = 0;  // a power of two: at least 16 bytes of memory or 4 ports
  bool prefetchable = false;
  DeviceAccess device;
  std::optional<std::uint64_t> decoded;  // where it decodes now, when it does
};

struct PciFunction {
  std::array<std::uint8_t, 4096> config{};
  // Per bit, what configuration writes may change and which bits a 1 written
  // clears. Empty: the standard header's (writable command, cache line,
  // latency timer, interrupt line and bridge bus numbers and windows;
  // write-1-to-clear error bits of the status registers; the rest of the
  // header read-only; offsets 0x40 and up plain read-write).
  std::vector<std::uint8_t> writable;
  std::vector<std::uint8_t> write_clears;
  std::array<std::optional<Bar>, 6> bars;
  PciOsView os_view;
  // Runs after every configuration write that reaches the function.
  std::function<void(PciFunction& function, std::uint32_t offset, std::uint32_t value, int width)> on_write;
  // Runs before every configuration read that reaches the function; a value
  // it answers stands for the stored bytes (a register behind a window).
  std::function<std::optional<std::uint32_t>(std::uint32_t offset, int width)> on_read;
  // Runs when the function comes back on as out of reset (its slot's power).
  std::function<void(PciFunction& function)> on_reset;
  // Off while the power controller of a slot above it holds it off: its
  // space reads all ones, ignores writes and its BARs decode nowhere.
  bool powered = true;
  // The space as it came out of reset, kept at the first configuration write
  // (before it, `config` is that); a power-on puts it back.
  std::vector<std::uint8_t> reset_config;
  // What its bus-master accesses (a device model's DMA) reach: the
  // machine's physical memory; none on a bus of configuration spaces alone.
  PhysicalMemory* bus_memory = nullptr;

  std::uint32_t Dword(std::uint32_t offset) const;
  void SetDword(std::uint32_t offset, std::uint32_t value);
  // Raw bytes, as the device itself sees them: no masks, no hook.
  std::uint32_t Get(std::uint32_t offset, int width) const;
  void Set(std::uint32_t offset, std::uint32_t value, int width);
  // Which bits of `width` bytes at `offset` writes change and which a 1
  // written clears (a bit in neither is read-only).
  void SetMasks(std::uint32_t offset, int width, std::uint32_t writable_bits, std::uint32_t clear_bits = 0);
  bool IsBridge() const { return (config[0x0E] & 0x7F) == 1; }
  // The offset of the first capability with this ID, or 0.
  std::uint32_t FindCapability(std::uint8_t id) const;
  // Links a capability at `offset` at the end of the list (setting the
  // status register's list bit); `body` holds the bytes after its ID and
  // next pointer, and those two bytes are read-only. The offset is a dword in
  // 0x40-0xFC and the capability ends within the 256-byte header; one that
  // cannot be is a fault of the model and ends the run.
  void AddCapability(std::uint32_t offset, std::uint8_t id, const std::vector<std::uint8_t>& body = {});
  // A PCI Express capability at `offset` (kPcieCapabilitySize bytes) with
  // its registers' behaviour: device, link and slot control writable (a
  // slot's indicator and power controls only when it has them), the
  // status registers' events cleared by a 1 written, the rest read-only. A
  // slot with a power controller powers the functions on its secondary to
  // subordinate buses off while its power controller control bit (slot
  // control bit 10) is written 1, and back on, as out of reset, when it is
  // written 0.
  void AddPciExpress(std::uint32_t offset, const PciExpress& express);
  // Declares BAR `index` (a 64-bit BAR takes the next register too) with
  // the window it decodes once software gives it an address and enables
  // decoding in the command register. A declaration that cannot be is a
  // fault of the model and ends the run.
  void DeclareBar(int index, BarKind kind, std::uint64_t size, bool prefetchable, DeviceAccess device);
};

class Pci {
 public:
  // Configuration spaces alone: BARs decode nowhere.
  Pci() = default;
  // The machine's bus: BARs decode into `memory` and `ports`, the
  // configuration ports 0xCF8-0xCFF are claimed, and writes to the command
  // register reach the function's interrupt line.
  Pci(PhysicalMemory& memory, Ports& ports, Interrupts& interrupts);

  // By (bus << 8) | (device << 3) | function.
  std::map<std::uint32_t, PciFunction> functions;

  static std::uint32_t Key(std::uint32_t bus, std::uint32_t device, std::uint32_t function) {
    return (bus << 8) | (device << 3) | function;
  }
  // A key as lspci names the function, "bb:dd.f".
  static std::string Name(std::uint32_t key);
  // A function with its vendor and device IDs (the rest of its space zero).
  PciFunction& Add(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                   std::uint16_t device_id);
  // A PCI-to-PCI bridge (header type 1, class 0x0604) with its bus numbers.
  PciFunction& AddBridge(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                         std::uint16_t device_id, std::uint8_t secondary, std::uint8_t subordinate);
  PciFunction* Find(std::uint32_t key);
  const PciFunction* Find(std::uint32_t key) const;
  // An absent or powered-off function reads all ones.
  std::uint32_t Read(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset) const;

  // Configuration accesses as software makes them, of 1, 2 or 4 bytes within
  // one dword. An absent or powered-off function reads all ones and ignores
  // writes. A write changes only writable bits, clears write-1-to-clear bits
  // written 1, moves the function's BAR windows to where its registers now
  // say, runs the function's hook, then, when it reached the slot control of
  // a slot with a power controller, powers the functions below it off or on.
  std::uint32_t ConfigRead(std::uint32_t key, std::uint32_t offset, int width) const;
  void ConfigWrite(std::uint32_t key, std::uint32_t offset, std::uint32_t value, int width);

  // The memory-mapped configuration window: 1 MiB per bus from `first_bus`
  // at `base`, in place of the one before. False, keeping the one before,
  // when the window would overlap other memory.
  bool MapEcam(std::uint64_t base, std::uint8_t first_bus, std::uint8_t last_bus);
  void UnmapEcam();
  // The base of the configuration window, when mapped.
  std::optional<std::uint64_t> ecam_base() const { return ecam_ ? std::optional(ecam_->base) : std::nullopt; }

  // The address latched at port 0xCF8.
  std::uint32_t config_address = 0;

  // Reads the configuration text that `lspci -xxxx` prints (one or more
  // functions, each described once and none already here); "" on success,
  // else what is wrong and where. A refused text changes nothing.
  std::string LoadLspci(const std::string& text);

 private:
  struct Ecam {
    std::uint64_t base;
    std::uint8_t first_bus, last_bus;
  };
  void Decode(PciFunction& function);
  void FollowSlotPower(std::uint32_t key, const PciFunction& bridge, std::uint32_t offset, int width);
  std::uint32_t PortRead(std::uint64_t offset, int width);
  void PortWrite(std::uint64_t offset, std::uint64_t value, int width);
  bool AddEcam(const Ecam& ecam);

  PhysicalMemory* memory_ = nullptr;
  Ports* ports_ = nullptr;
  Interrupts* interrupts_ = nullptr;
  std::optional<Ecam> ecam_;
};

}  // namespace sim
