// PCI configuration spaces, their BARs and the two ways software reaches
// them: the configuration ports and the memory-mapped window.
#include "sim/hardware/pci.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "sim/core/fault.h"
#include "sim/core/limits.h"
#include "sim/hardware/interrupts.h"
#include "sim/hardware/memory.h"
#include "sim/hardware/ports.h"

namespace sim {

namespace {

// The standard header's masks, per byte: {writable, write-1-to-clear}. The
// status registers' error bits clear on a 1 written; device-specific space
// is plain read-write unless a model narrows it.
struct ByteMasks {
  std::uint8_t writable = 0;
  std::uint8_t clears = 0;
};
struct HeaderMask {
  std::uint32_t offset;
  ByteMasks masks;
};
constexpr HeaderMask kCommonHeader[] = {
    {0x04, {0x47, 0}},  // I/O, memory, bus master, parity error response
    {0x05, {0x05, 0}},  // SERR# enable, interrupt disable
    {0x07, {0, 0xF9}},  // status errors
    {0x0C, {0xFF, 0}},  // cache line size
    {0x0D, {0xFF, 0}},  // latency timer
    {0x3C, {0xFF, 0}},  // interrupt line
};
constexpr HeaderMask kBridgeHeader[] = {
    {0x18, {0xFF, 0}}, {0x19, {0xFF, 0}}, {0x1A, {0xFF, 0}}, {0x1B, {0xFF, 0}},  // bus numbers, latency
    {0x1C, {0xF0, 0}}, {0x1D, {0xF0, 0}},                                        // I/O base and limit
    {0x1F, {0, 0xF9}},                                                           // secondary status errors
    {0x20, {0xF0, 0}}, {0x21, {0xFF, 0}}, {0x22, {0xF0, 0}}, {0x23, {0xFF, 0}},  // memory window
    {0x24, {0xF0, 0}}, {0x25, {0xFF, 0}}, {0x26, {0xF0, 0}}, {0x27, {0xFF, 0}},  // prefetchable window
    {0x28, {0xFF, 0}}, {0x29, {0xFF, 0}}, {0x2A, {0xFF, 0}}, {0x2B, {0xFF, 0}},  // its upper halves
    {0x2C, {0xFF, 0}}, {0x2D, {0xFF, 0}}, {0x2E, {0xFF, 0}}, {0x2F, {0xFF, 0}},
    {0x30, {0xFF, 0}}, {0x31, {0xFF, 0}}, {0x32, {0xFF, 0}}, {0x33, {0xFF, 0}},  // I/O upper halves
    {0x3E, {0xFF, 0}}, {0x3F, {0x0F, 0}},                                        // bridge control
};

ByteMasks DefaultMasks(const PciFunction& function, std::uint32_t offset) {
  if (offset >= 0x40) return {0xFF, 0};
  for (const HeaderMask& row : kCommonHeader) {
    if (row.offset == offset) return row.masks;
  }
  if (function.IsBridge()) {
    for (const HeaderMask& row : kBridgeHeader) {
      if (row.offset == offset) return row.masks;
    }
  }
  return {};
}

ByteMasks MasksAt(const PciFunction& function, std::uint32_t offset) {
  if (function.writable.empty()) return DefaultMasks(function, offset);
  return {function.writable[offset], function.write_clears[offset]};
}

bool WithinDword(std::uint32_t offset, int width) {
  return offset < 4096 && (width == 1 || width == 2 || width == 4) &&
         offset % 4 + static_cast<std::uint32_t>(width) <= 4;
}

bool IsPowerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

}  // namespace

std::uint32_t PciFunction::Dword(std::uint32_t offset) const { return Get(offset & 0xFFC, 4); }

void PciFunction::SetDword(std::uint32_t offset, std::uint32_t value) { Set(offset & 0xFFC, value, 4); }

std::uint32_t PciFunction::Get(std::uint32_t offset, int width) const {
  std::uint32_t value = 0;
  std::memcpy(&value, &config[offset], static_cast<std::size_t>(width));
  return value;
}

void PciFunction::Set(std::uint32_t offset, std::uint32_t value, int width) {
  std::memcpy(&config[offset], &value, static_cast<std::size_t>(width));
}

void PciFunction::SetMasks(std::uint32_t offset, int width, std::uint32_t writable_bits, std::uint32_t clear_bits) {
  if (writable.empty()) {
    writable.resize(config.size());
    write_clears.resize(config.size());
    for (std::uint32_t at = 0; at < config.size(); ++at) {
      const ByteMasks masks = DefaultMasks(*this, at);
      writable[at] = masks.writable;
      write_clears[at] = masks.clears;
    }
  }
  for (int i = 0; i < width; ++i) {
    writable[offset + i] = static_cast<std::uint8_t>(writable_bits >> (8 * i));
    write_clears[offset + i] = static_cast<std::uint8_t>(clear_bits >> (8 * i));
  }
}

std::uint32_t PciFunction::FindCapability(std::uint8_t id) const {
  if ((config[kPciStatus] & kPciCapabilityList) == 0) return 0;
  std::uint32_t at = config[0x34] & 0xFCu;
  // A list that loops back on itself ends after as many steps as fit.
  for (int steps = 0; steps < 48 && at >= 0x40; ++steps) {
    if (config[at] == id) return at;
    at = config[at + 1] & 0xFCu;
  }
  return 0;
}

void PciFunction::AddCapability(std::uint32_t offset, std::uint8_t id, const std::vector<std::uint8_t>& body) {
  if (offset % 4 != 0 || offset < 0x40 || offset + 2 + body.size() > 0x100) {
    MachineFault("a device model places a capability at " + std::to_string(offset) + " with " +
                 std::to_string(body.size() + 2) + " bytes, which the header cannot hold");
  }
  config[offset] = id;
  config[offset + 1] = 0;
  std::copy(body.begin(), body.end(), config.begin() + offset + 2);
  SetMasks(offset, 2, 0);
  // The last link of the list (bounded, as the list may loop) points to it.
  std::uint32_t link = kPciCapabilityPointer;
  if ((config[kPciStatus] & kPciCapabilityList) != 0) {
    for (int steps = 0; steps < 48 && (config[link] & 0xFCu) >= 0x40; ++steps) link = (config[link] & 0xFCu) + 1;
  }
  config[link] = static_cast<std::uint8_t>(offset);
  config[kPciStatus] |= kPciCapabilityList;
}

void PciFunction::AddPciExpress(std::uint32_t offset, const PciExpress& express) {
  AddCapability(offset, kPciCapabilityExpress, std::vector<std::uint8_t>(kPcieCapabilitySize - 2));
  const std::uint32_t at = offset;
  const bool has_slot = express.slot.has_value();
  Set(at + kPcieCapabilities, 0x2u | (express.port_type & 0xFu) << 4 | (has_slot ? kPcieSlotImplemented : 0u), 2);
  Set(at + kPcieDeviceCapabilities, express.max_payload_supported & 0x7u, 4);
  Set(at + kPcieDeviceControl, (express.max_payload & 0x7u) << 5, 2);
  Set(at + kPcieLinkCapabilities, 0x00000011, 4);  // 2.5 GT/s, one lane
  Set(at + kPcieLinkStatus, 0x0011, 2);
  SetMasks(at + kPcieCapabilities, 2, 0);
  SetMasks(at + kPcieDeviceCapabilities, 4, 0);
  SetMasks(at + kPcieDeviceControl, 2, 0xFFFF);
  SetMasks(at + kPcieDeviceStatus, 2, 0, 0x000F);  // error events
  SetMasks(at + kPcieLinkCapabilities, 4, 0);
  SetMasks(at + kPcieLinkControl, 2, 0x0FFF);
  SetMasks(at + kPcieLinkStatus, 2, 0, 0xC000);  // bandwidth events
  SetMasks(at + kPcieSlotCapabilities, 4, 0);
  SetMasks(at + kPcieSlotControl, 2, 0);
  SetMasks(at + kPcieSlotStatus, 2, 0);
  if (!has_slot) return;
  const PciExpressSlot& slot = *express.slot;
  Set(at + kPcieSlotCapabilities,
      (slot.power_controller ? kPcieSlotPowerController : 0u) |
          (slot.attention_indicator ? kPcieSlotAttentionIndicator : 0u) |
          (slot.power_indicator ? kPcieSlotPowerIndicator : 0u) | (slot.hot_plug ? kPcieSlotHotPlugCapable : 0u) |
          static_cast<std::uint32_t>(slot.number & 0x1FFF) << 19,
      4);
  // Out of reset the attention indicator is off, the power indicator on and
  // power applied. Controls the slot lacks ignore writes.
  Set(at + kPcieSlotControl,
      (slot.attention_indicator ? 0x00C0u : 0u) | (slot.power_indicator ? 0x0100u : 0u), 2);
  SetMasks(at + kPcieSlotControl, 2,
           0x103Fu | (slot.attention_indicator ? 0x00C0u : 0u) | (slot.power_indicator ? 0x0300u : 0u) |
               (slot.power_controller ? kPcieSlotPowerOff : 0u));
  Set(at + kPcieSlotStatus, slot.present ? kPcieSlotPresenceDetected : 0u, 2);
  SetMasks(at + kPcieSlotStatus, 2, 0, 0x011F);  // button, fault, sensor, presence, command and link events
}

void PciFunction::DeclareBar(int index, BarKind kind, std::uint64_t size, bool prefetchable, DeviceAccess device) {
  const int registers = kind == BarKind::kMemory64 ? 2 : 1;
  const int count = IsBridge() ? 2 : 6;
  const std::uint64_t least = kind == BarKind::kIo ? 4 : 16;
  if (index < 0 || index + registers > count || bars[index] || (registers == 2 && bars[index + 1]) ||
      !IsPowerOfTwo(size) || size < least || (kind != BarKind::kMemory64 && size > 0x80000000u) ||
      (kind == BarKind::kIo && size > 256)) {
    MachineFault("a device model declares BAR " + std::to_string(index) + " of size " + std::to_string(size) +
                 ", which its function cannot have");
  }
  const std::uint32_t offset = kPciFirstBar + 4 * static_cast<std::uint32_t>(index);
  const std::uint64_t address_bits = ~(size - 1);
  if (kind == BarKind::kIo) {
    SetDword(offset, 0x1);
    SetMasks(offset, 4, static_cast<std::uint32_t>(address_bits) & ~0x3u);
  } else {
    SetDword(offset, (kind == BarKind::kMemory64 ? 0x4u : 0u) | (prefetchable ? 0x8u : 0u));
    SetMasks(offset, 4, static_cast<std::uint32_t>(address_bits) & ~0xFu);
    if (kind == BarKind::kMemory64) {
      SetDword(offset + 4, 0);
      SetMasks(offset + 4, 4, static_cast<std::uint32_t>(address_bits >> 32));
    }
  }
  bars[index] = Bar{kind, size, prefetchable, std::move(device), std::nullopt};
}

Pci::Pci(PhysicalMemory& memory, Ports& ports, Interrupts& interrupts)
    : memory_(&memory), ports_(&ports), interrupts_(&interrupts) {
  PortRegion mechanism;
  mechanism.base = 0xCF8;
  mechanism.size = 8;
  mechanism.read = [this](std::uint64_t offset, int width) { return PortRead(offset, width); };
  mechanism.write = [this](std::uint64_t offset, std::uint64_t value, int width) { PortWrite(offset, value, width); };
  ports.Add(std::move(mechanism));
}

PciFunction& Pci::Add(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                      std::uint16_t device_id) {
  PciFunction& added = functions[Key(bus, device, function)];
  added.bus_memory = memory_;
  added.SetDword(0, (static_cast<std::uint32_t>(device_id) << 16) | vendor_id);
  return added;
}

PciFunction& Pci::AddBridge(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                            std::uint16_t device_id, std::uint8_t secondary, std::uint8_t subordinate) {
  PciFunction& bridge = Add(bus, device, function, vendor_id, device_id);
  bridge.Set(0x0A, 0x0604, 2);  // class: PCI-to-PCI bridge
  bridge.config[0x0E] = 0x01;
  bridge.config[0x18] = static_cast<std::uint8_t>(bus);
  bridge.config[0x19] = secondary;
  bridge.config[0x1A] = subordinate;
  return bridge;
}

PciFunction* Pci::Find(std::uint32_t key) {
  const auto found = functions.find(key);
  return found == functions.end() ? nullptr : &found->second;
}

const PciFunction* Pci::Find(std::uint32_t key) const { return const_cast<Pci*>(this)->Find(key); }

std::uint32_t Pci::Read(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset) const {
  const auto found = functions.find(Key(bus, device, function));
  if (found == functions.end() || !found->second.powered || offset >= 4096) return 0xFFFFFFFFu;
  return found->second.Dword(offset);
}

std::uint32_t Pci::ConfigRead(std::uint32_t key, std::uint32_t offset, int width) const {
  const PciFunction* function = Find(key);
  if (function == nullptr || !function->powered || !WithinDword(offset, width)) {
    return static_cast<std::uint32_t>(WidthMask(width));
  }
  if (function->on_read) {
    if (const std::optional<std::uint32_t> value = function->on_read(offset, width)) return *value;
  }
  return function->Get(offset, width);
}

void Pci::ConfigWrite(std::uint32_t key, std::uint32_t offset, std::uint32_t value, int width) {
  PciFunction* function = Find(key);
  if (function == nullptr || !function->powered || !WithinDword(offset, width)) return;
  if (function->reset_config.empty()) function->reset_config.assign(function->config.begin(), function->config.end());
  for (int i = 0; i < width; ++i) {
    const std::uint32_t at = offset + static_cast<std::uint32_t>(i);
    const ByteMasks masks = MasksAt(*function, at);
    const std::uint8_t written = static_cast<std::uint8_t>(value >> (8 * i));
    const std::uint8_t writable = masks.writable & static_cast<std::uint8_t>(~masks.clears);
    std::uint8_t& byte = function->config[at];
    byte = static_cast<std::uint8_t>((byte & ~writable & ~(masks.clears & written)) | (written & writable));
  }
  const std::uint32_t end = offset + static_cast<std::uint32_t>(width);
  const std::uint32_t bars_end = kPciFirstBar + 4 * (function->IsBridge() ? 2 : 6);
  if ((offset < kPciCommand + 2 && end > kPciCommand) || (offset < bars_end && end > kPciFirstBar)) Decode(*function);
  if (interrupts_ != nullptr && offset < kPciCommand + 2 && end > kPciCommand) interrupts_->Update(key);
  if (function->on_write) function->on_write(*function, offset, value, width);
  FollowSlotPower(key, *function, offset, width);
}

// A slot's power controller: its control bit holds the functions on the
// bridge's secondary to subordinate buses off; clearing it brings them back
// as they came out of reset. A bridge whose bus numbers are not set up
// (secondary not above its own bus) powers nothing.
void Pci::FollowSlotPower(std::uint32_t key, const PciFunction& bridge, std::uint32_t offset, int width) {
  if (!bridge.IsBridge()) return;
  const std::uint32_t at = bridge.FindCapability(kPciCapabilityExpress);
  if (at == 0) return;
  const std::uint32_t control = at + kPcieSlotControl;
  if (offset >= control + 2 || offset + static_cast<std::uint32_t>(width) <= control) return;
  if ((bridge.Get(at + kPcieCapabilities, 2) & kPcieSlotImplemented) == 0 ||
      (bridge.Get(at + kPcieSlotCapabilities, 4) & kPcieSlotPowerController) == 0) {
    return;
  }
  const bool on = (bridge.Get(control, 2) & kPcieSlotPowerOff) == 0;
  const std::uint32_t secondary = bridge.config[0x19];
  const std::uint32_t subordinate = bridge.config[0x1A];
  if (secondary <= (key >> 8) || subordinate < secondary) return;
  std::vector<std::uint32_t> reset;
  for (auto& [below, function] : functions) {
    const std::uint32_t bus = below >> 8;
    if (bus < secondary || bus > subordinate || function.powered == on) continue;
    function.powered = on;
    if (on && !function.reset_config.empty()) {
      std::copy(function.reset_config.begin(), function.reset_config.end(), function.config.begin());
    }
    Decode(function);
    if (on && function.on_reset) reset.push_back(below);
  }
  // After the walk: a function's reset may add or remove functions.
  for (std::uint32_t below : reset) {
    if (PciFunction* function = Find(below); function != nullptr && function->on_reset) function->on_reset(*function);
  }
}

// Moves each BAR's window to where its registers say, when the command
// register lets it decode. A BAR at address 0 is unassigned; one whose
// window would overlap another decodes nowhere until it moves.
void Pci::Decode(PciFunction& function) {
  if (memory_ == nullptr) return;
  const std::uint32_t command = function.Get(kPciCommand, 2);
  for (std::size_t index = 0; index < function.bars.size(); ++index) {
    if (!function.bars[index]) continue;
    Bar& bar = *function.bars[index];
    const std::uint32_t offset = kPciFirstBar + 4 * static_cast<std::uint32_t>(index);
    const bool io = bar.kind == BarKind::kIo;
    std::uint64_t address = function.Dword(offset) & (io ? ~0x3u : ~0xFu);
    if (bar.kind == BarKind::kMemory64) address |= static_cast<std::uint64_t>(function.Dword(offset + 4)) << 32;
    const bool enabled = function.powered && (command & (io ? kPciDecodeIo : kPciDecodeMemory)) != 0;
    const bool fits = io ? address + bar.size - 1 <= 0xFFFF : address + (bar.size - 1) >= address;
    const std::optional<std::uint64_t> target =
        enabled && address != 0 && fits ? std::optional<std::uint64_t>(address) : std::nullopt;
    if (target == bar.decoded) continue;
    if (bar.decoded) {
      if (io) {
        ports_->Remove(*bar.decoded);
      } else {
        memory_->Remove(*bar.decoded);
      }
      bar.decoded.reset();
    }
    if (!target) continue;
    bool added = false;
    if (io) {
      PortRegion region;
      static_cast<DeviceAccess&>(region) = bar.device;
      region.base = static_cast<std::uint32_t>(*target);
      region.size = static_cast<std::uint32_t>(bar.size);
      added = ports_->Add(std::move(region));
    } else {
      MemoryRegion region;
      static_cast<DeviceAccess&>(region) = bar.device;
      region.base = *target;
      region.size = bar.size;
      added = memory_->Add(std::move(region));
    }
    if (added) bar.decoded = target;
  }
}

// Configuration mechanism #1: the address register at 0xCF8 (dword accesses
// only), the data window at 0xCFC-0xCFF onto the dword it names.
std::uint32_t Pci::PortRead(std::uint64_t offset, int width) {
  if (offset < 4) return offset == 0 && width == 4 ? config_address : static_cast<std::uint32_t>(WidthMask(width));
  const std::uint32_t lane = static_cast<std::uint32_t>(offset - 4);
  if ((config_address & 0x80000000u) == 0 || lane + static_cast<std::uint32_t>(width) > 4) {
    return static_cast<std::uint32_t>(WidthMask(width));
  }
  return ConfigRead((config_address >> 8) & 0xFFFF, (config_address & 0xFC) + lane, width);
}

void Pci::PortWrite(std::uint64_t offset, std::uint64_t value, int width) {
  if (offset < 4) {
    if (offset == 0 && width == 4) config_address = static_cast<std::uint32_t>(value) & 0x80FFFFFCu;
    return;
  }
  const std::uint32_t lane = static_cast<std::uint32_t>(offset - 4);
  if ((config_address & 0x80000000u) == 0 || lane + static_cast<std::uint32_t>(width) > 4) return;
  ConfigWrite((config_address >> 8) & 0xFFFF, (config_address & 0xFC) + lane, static_cast<std::uint32_t>(value), width);
}

bool Pci::MapEcam(std::uint64_t base, std::uint8_t first_bus, std::uint8_t last_bus) {
  if (memory_ == nullptr || last_bus < first_bus || (base & 0xFFFFF) != 0) return false;
  const std::optional<Ecam> before = ecam_;
  UnmapEcam();
  if (AddEcam({base, first_bus, last_bus})) return true;
  if (before) AddEcam(*before);
  return false;
}

bool Pci::AddEcam(const Ecam& ecam) {
  const std::uint32_t first = ecam.first_bus;
  MemoryRegion window;
  window.base = ecam.base;
  window.size = static_cast<std::uint64_t>(ecam.last_bus - ecam.first_bus + 1) << 20;
  // Offsets are bus, device and function above the 12 bits of the register.
  window.read = [this, first](std::uint64_t offset, int width) -> std::uint64_t {
    const std::uint32_t key = static_cast<std::uint32_t>(offset >> 12) + (first << 8);
    const std::uint32_t at = static_cast<std::uint32_t>(offset & 0xFFF);
    if (width < 8) return ConfigRead(key, at, width);
    return ConfigRead(key, at, 4) | static_cast<std::uint64_t>(ConfigRead(key, at + 4, 4)) << 32;
  };
  window.write = [this, first](std::uint64_t offset, std::uint64_t value, int width) {
    const std::uint32_t key = static_cast<std::uint32_t>(offset >> 12) + (first << 8);
    const std::uint32_t at = static_cast<std::uint32_t>(offset & 0xFFF);
    ConfigWrite(key, at, static_cast<std::uint32_t>(value), width < 8 ? width : 4);
    if (width == 8) ConfigWrite(key, at + 4, static_cast<std::uint32_t>(value >> 32), 4);
  };
  if (!memory_->Add(std::move(window))) return false;
  ecam_ = ecam;
  return true;
}

void Pci::UnmapEcam() {
  if (ecam_ && memory_ != nullptr) memory_->Remove(ecam_->base);
  ecam_.reset();
}

std::string Pci::Name(std::uint32_t key) {
  char name[16];
  std::snprintf(name, sizeof(name), "%02x:%02x.%x", (key >> 8) & 0xFF, (key >> 3) & 0x1F, key & 7);
  return name;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes the hexadecimal digits at the front of text; false when there are
// none. The value stops growing at 0xFFFFFFFF.
bool TakeHex(std::string_view& text, std::uint32_t& value) {
  value = 0;
  std::size_t used = 0;
  for (; used < text.size() && HexDigit(text[used]) >= 0; ++used) {
    value = value > 0x0FFFFFFF ? 0xFFFFFFFF : value << 4 | static_cast<std::uint32_t>(HexDigit(text[used]));
  }
  text.remove_prefix(used);
  return used > 0;
}

bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "[dddd:]bb:dd.f", then the end or a space before the class and name.
bool ParseHeader(std::string_view line, std::uint32_t& bus, std::uint32_t& device, std::uint32_t& function) {
  std::uint32_t first = 0, second = 0;
  if (!TakeHex(line, first) || !Take(line, ':') || !TakeHex(line, second)) return false;
  bus = first;
  device = second;
  if (Take(line, ':')) {  // the first number was the domain
    bus = second;
    if (!TakeHex(line, device)) return false;
  }
  const std::size_t digits = line.size();
  if (!Take(line, '.') || !TakeHex(line, function) || digits - line.size() != 2) return false;
  return line.empty() || line.front() == ' ';
}

}  // namespace

// Lines of the form "00:16.0 Class: name" start a function (a domain prefix
// "0000:" may come first); lines "40: 45 02 00 90 ..." hold its bytes.
// Indented lines (lspci's verbose details) are skipped.
std::string Pci::LoadLspci(const std::string& text) {
  // Read into a draft first: a refused text changes nothing.
  std::map<std::uint32_t, PciFunction> loaded;
  std::map<std::uint32_t, std::size_t> header_lines;
  PciFunction* current = nullptr;
  std::uint32_t current_key = 0;
  bool current_has_bytes = false;
  std::size_t line_number = 0;
  const auto at = [&line_number](const std::string& problem) {
    return "line " + std::to_string(line_number) + ": " + problem;
  };
  const auto no_bytes = [&]() {
    return "line " + std::to_string(header_lines[current_key]) + ": function " + Name(current_key) +
           " has no configuration bytes";
  };

  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;

    std::string_view bytes = line;
    std::uint32_t offset = 0;
    if (!TakeHex(bytes, offset) || !Take(bytes, ':')) {
      return at("neither a function header nor configuration bytes");
    }
    if (!bytes.empty() && bytes.front() != ' ' && bytes.front() != '\t') {
      std::uint32_t bus = 0, device = 0, function = 0;
      if (!ParseHeader(line, bus, device, function)) return at("not a function header");
      if (bus > 255 || device > 31 || function > 7) return at("no such function");
      if (current != nullptr && !current_has_bytes) return no_bytes();
      current_key = Key(bus, device, function);
      if (const auto first = header_lines.find(current_key); first != header_lines.end()) {
        return at("function " + Name(current_key) + " is described again (first at line " +
                  std::to_string(first->second) + ")");
      }
      if (functions.count(current_key) != 0) return at("function " + Name(current_key) + " is already described");
      if (functions.size() + loaded.size() >= kMaxPciFunctions) {
        return at("more than " + std::to_string(kMaxPciFunctions) + " functions");
      }
      header_lines[current_key] = line_number;
      current = &loaded[current_key];
      current_has_bytes = false;
      continue;
    }

    if (current == nullptr) return at("bytes before any function header");
    while (true) {
      while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t')) bytes.remove_prefix(1);
      if (bytes.empty()) break;
      const std::string_view byte = bytes.substr(0, bytes.find_first_of(" \t"));
      bytes.remove_prefix(byte.size());
      if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0) {
        return at("bad configuration byte '" + std::string(byte) + "'");
      }
      if (offset >= current->config.size()) {
        char name[16];
        std::snprintf(name, sizeof(name), "0x%X", offset);
        return at("offset " + std::string(name) + " is past the 4 KiB configuration space");
      }
      current->config[offset++] = static_cast<std::uint8_t>(HexDigit(byte[0]) << 4 | HexDigit(byte[1]));
      current_has_bytes = true;
    }
  }
  if (current == nullptr) return "no function header";
  if (!current_has_bytes) return no_bytes();
  functions.merge(loaded);
  return "";
}

}  // namespace sim
