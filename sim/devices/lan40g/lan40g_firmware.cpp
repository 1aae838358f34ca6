#include "sim/devices/lan40g/lan40g_firmware.h"

#include <algorithm>
#include <utility>

#include "sim/devices/blocks/receive_filter/receive_filter.h"

namespace sim {
namespace {

constexpr std::uint16_t kVersions = 0x0001;
constexpr std::uint16_t kRequestResource = 0x0008;
constexpr std::uint16_t kReleaseResource = 0x0009;
constexpr std::uint16_t kFunctionCaps = 0x000A;
constexpr std::uint16_t kDeviceCaps = 0x000B;
constexpr std::uint16_t kMacAddress = 0x0106;
constexpr std::uint16_t kSwitchConfig = 0x0200;
constexpr std::uint16_t kElementParams = 0x0212;
constexpr std::uint16_t kAddMacVlan = 0x0250;
constexpr std::uint16_t kRemoveMacVlan = 0x0251;
constexpr std::uint16_t kAddVlan = 0x0252;
constexpr std::uint16_t kRemoveVlan = 0x0253;
constexpr std::uint16_t kSetReceiveModes = 0x0254;
constexpr std::uint16_t kPhyAbilities = 0x0600;
constexpr std::uint16_t kPhyConfig = 0x0601;
constexpr std::uint16_t kRestartLink = 0x0605;
constexpr std::uint16_t kLinkStatus = 0x0607;
constexpr std::uint16_t kSelfTest = 0x0618;
constexpr std::uint16_t kAltWrite = 0x0900;
constexpr std::uint16_t kAltWriteBuffer = 0x0901;
constexpr std::uint16_t kAltRead = 0x0902;
constexpr std::uint16_t kAltReadBuffer = 0x0903;
constexpr std::uint16_t kAltDone = 0x0904;
constexpr std::uint16_t kReadNvm = 0x0701;
constexpr std::uint16_t kEraseNvm = 0x0702;
constexpr std::uint16_t kUpdateNvm = 0x0703;
constexpr std::uint16_t kOpcodes[] = {kVersions,     kRequestResource, kReleaseResource, kFunctionCaps,
                                      kDeviceCaps,   kMacAddress,      kSwitchConfig,    kElementParams,
                                      kAddMacVlan,   kRemoveMacVlan,   kAddVlan,         kRemoveVlan,
                                      kSetReceiveModes, kLinkStatus,      kSelfTest,
                                      kPhyAbilities, kPhyConfig,       kRestartLink,
                                      kAltWrite,     kAltWriteBuffer,  kAltRead,         kAltReadBuffer,
                                      kAltDone,      kReadNvm,         kEraseNvm,        kUpdateNvm};

constexpr std::uint16_t kNvmResource = 1;
constexpr std::uint16_t kMacWrite = 0x8000;
constexpr std::uint16_t kLinkEventsOn = 0x0003;
constexpr std::size_t kPhyAbilitiesBytes = 532;
constexpr std::size_t kParamsBytes = 16;
constexpr std::uint16_t kBufferFlag = 0x1000;
constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;
constexpr std::size_t kCapabilityBytes = 32;
constexpr std::size_t kSwitchHeaderBytes = 16;
constexpr std::size_t kSwitchElementBytes = 16;
constexpr std::size_t kElementParamsBytes = 128;
constexpr std::size_t kFilterBytes = 16;
constexpr std::size_t kFilterKeyBytes = 8;  // address and VLAN
constexpr std::size_t kVlanBytes = 8;
constexpr std::uint16_t kVlanIdMask = 0x0FFF;
constexpr std::uint16_t kSeidValid = 0x8000;
constexpr std::uint16_t kSeidMask = 0x7FFF;
constexpr std::uint16_t kOwnVsi = 0;  // the function's own VSI, whatever its SEID
constexpr std::size_t kAddressBytes = 6;
constexpr std::size_t kHeaderBytes = 14;
constexpr std::uint16_t kVlanType = 0x8100;
constexpr std::uint64_t kNvmSector = 4096;   // an erase's unit, and a pointer word's with bit 15
constexpr std::uint16_t kPointerInSectors = 0x8000;
constexpr std::size_t kNvmEventParams = 8;  // the command's bytes 16-23, as its completion carries them

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, static_cast<std::uint16_t>(value));
  Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16) |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The bytes of an element: a switch configuration's entry, and the start
// of its parameters.
void PutElement(std::vector<std::uint8_t>& bytes, std::size_t at, const Lan40gSwitchElement& element) {
  bytes[at] = element.type;
  bytes[at + 1] = element.revision;
  Put16(bytes, at + 2, element.seid);
  Put16(bytes, at + 4, element.uplink);
  Put16(bytes, at + 6, element.downlink);
}

}  // namespace

Lan40gFirmware::Lan40gFirmware(Clock& clock, Lan40gFirmwareSettings given)
    : settings(std::move(given)), clock_(clock), given_at_(clock.Now()) {}

Lan40gFirmware::~Lan40gFirmware() { Reset(); }

void Lan40gFirmware::Configure(Lan40gFirmwareSettings given) {
  settings = std::move(given);
  given_at_ = clock_.Now();
}

void Lan40gFirmware::Reset() {
  for (const auto& [key, event] : pending_) clock_.Cancel(event);
  pending_.clear();
}

void Lan40gFirmware::Install(AdminQueue& queue) {
  for (std::uint16_t opcode : kOpcodes) {
    queue.Handle(opcode, [this, &queue](AdminCommand& command) { return Answer(command, queue); });
  }
}

std::uint16_t Lan40gFirmware::Answer(AdminCommand& command, AdminQueue& queue) {
  const std::uint16_t opcode = command.opcode();
  if (const auto forced = settings.return_codes.find(opcode); forced != settings.return_codes.end()) {
    return forced->second;
  }
  switch (opcode) {
    case kVersions:
      command.set_u16(24, settings.fw_major);
      command.set_u16(26, settings.fw_minor);
      command.set_u16(28, settings.api_major);
      command.set_u16(30, settings.api_minor);
      return 0;
    case kRequestResource:
      return RequestResource(command);
    case kReleaseResource:
      if (command.u16(16) == kNvmResource) nvm_owned = false;
      return 0;
    case kFunctionCaps:
      return Capabilities(command, settings.function_caps);
    case kDeviceCaps:
      return Capabilities(command, settings.device_caps);
    case kMacAddress:
      if ((command.u16(16) & kMacWrite) != 0) {
        for (std::size_t i = 0; i < settings.mac.size(); ++i) settings.mac[i] = command.descriptor[20 + i];
      } else {
        std::copy(settings.mac.begin(), settings.mac.end(), command.descriptor.begin() + 20);
      }
      return 0;
    case kSwitchConfig:
      return SwitchConfiguration(command);
    case kElementParams:
      return ElementParameters(command);
    case kAddMacVlan:
      return MacVlan(command, true);
    case kRemoveMacVlan:
      return MacVlan(command, false);
    case kAddVlan:
      return Vlan(command, true);
    case kRemoveVlan:
      return Vlan(command, false);
    case kSetReceiveModes:
      return SetReceiveModes(command);
    case kLinkStatus:
      link_events = (command.u16(16) & kLinkEventsOn) == kLinkEventsOn;
      link_queue_ = link_events ? &queue : nullptr;
      PutLink(std::span(command.descriptor).subspan(16, kParamsBytes));
      return 0;
    case kPhyAbilities:
      return PhyAbilities(command);
    case kPhyConfig:
      phy_config.emplace();
      std::copy_n(command.descriptor.begin() + 16, kParamsBytes, phy_config->begin());
      return 0;
    case kRestartLink:
      ++link_restarts;
      return 0;
    case kSelfTest:
      return (command.u16(16) & settings.failing_tests) != 0 ? kFailed : 0;
    case kAltDone:
      alt_ram_done = true;
      return 0;
    case kReadNvm:
    case kEraseNvm:
    case kUpdateNvm:
      return Nvm(command, queue);
    default:
      return AltRam(command);
  }
}

// Bytes 16-31 of a link-status answer or event.
void Lan40gFirmware::PutLink(std::span<std::uint8_t> params) const {
  params[0] = static_cast<std::uint8_t>(link_events ? kLinkEventsOn : 0);
  params[1] = 0;
  params[2] = settings.link.phy_type;
  params[3] = settings.link.speed;
  params[4] = settings.link.info;
  params[5] = settings.link.an_info;
  params[6] = settings.link.ext_info;
}

void Lan40gFirmware::SetLink(const Lan40gLinkBytes& link) {
  if (link == settings.link) return;
  settings.link = link;
  if (!link_events || link_queue_ == nullptr) return;
  std::array<std::uint8_t, kParamsBytes> params{};
  PutLink(params);
  link_queue_->PostEvent(kLinkStatus, 0, {}, params);
}

std::uint16_t Lan40gFirmware::PhyAbilities(AdminCommand& command) const {
  if ((command.flags() & kBufferFlag) == 0) return kInvalid;
  command.buffer.assign(kPhyAbilitiesBytes, 0);
  Put32(command.buffer, 0, settings.abilities.phy_types);
  command.buffer[4] = settings.abilities.speeds;
  command.buffer_out = true;
  return 0;
}

std::uint16_t Lan40gFirmware::RequestResource(AdminCommand& command) {
  if (command.u16(16) != kNvmResource) {
    command.set_u32(20, settings.nvm_grant_ms);
    return 0;
  }
  if (settings.nvm_held_ms) {
    const std::uint64_t until = given_at_ + std::uint64_t{*settings.nvm_held_ms} * kMillisecond;
    const std::uint64_t now = clock_.Now();
    if (now < until) {
      // Rounded up: a hold with any time left is never reported as 0 ms.
      command.set_u32(20, static_cast<std::uint32_t>((until - now + kMillisecond - 1) / kMillisecond));
      return kBusy;
    }
  }
  nvm_owned = true;
  command.set_u32(20, settings.nvm_grant_ms);
  return 0;
}

std::uint16_t Lan40gFirmware::Capabilities(AdminCommand& command, const std::vector<Lan40gCapability>& list) {
  const std::size_t needed = list.size() * kCapabilityBytes;
  if (command.buffer.size() < needed) {
    command.set_u16(4, static_cast<std::uint16_t>(std::min<std::size_t>(needed, 0xFFFF)));
    return kNoSpace;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t at = i * kCapabilityBytes;
    std::fill_n(command.buffer.begin() + static_cast<std::ptrdiff_t>(at), kCapabilityBytes, 0);
    Put16(command.buffer, at, list[i].id);
    Put32(command.buffer, at + 4, list[i].number);
    Put32(command.buffer, at + 8, list[i].logical);
    Put32(command.buffer, at + 12, list[i].physical);
  }
  command.set_u16(4, static_cast<std::uint16_t>(needed));
  command.set_u32(20, settings.caps_count.value_or(static_cast<std::uint32_t>(list.size())));
  return 0;
}

std::uint16_t Lan40gFirmware::SwitchConfiguration(AdminCommand& command) {
  if (command.buffer.size() < kSwitchHeaderBytes) {
    command.set_u16(4, static_cast<std::uint16_t>(kSwitchHeaderBytes));
    return kNoSpace;
  }
  const std::vector<Lan40gSwitchElement>& elements = settings.switch_elements;
  const std::size_t fit = std::min(elements.size(), (command.buffer.size() - kSwitchHeaderBytes) / kSwitchElementBytes);
  std::fill_n(command.buffer.begin(), kSwitchHeaderBytes + fit * kSwitchElementBytes, 0);
  Put16(command.buffer, 0, settings.switch_reported.value_or(static_cast<std::uint16_t>(fit)));
  Put16(command.buffer, 2, static_cast<std::uint16_t>(elements.size()));
  for (std::size_t i = 0; i < fit; ++i) {
    PutElement(command.buffer, kSwitchHeaderBytes + i * kSwitchElementBytes, elements[i]);
  }
  command.set_u16(4, static_cast<std::uint16_t>(kSwitchHeaderBytes + fit * kSwitchElementBytes));
  return 0;
}

std::uint16_t Lan40gFirmware::ElementParameters(AdminCommand& command) {
  const std::uint16_t seid = command.u16(16);
  const std::vector<Lan40gSwitchElement>& elements = settings.switch_elements;
  const auto found =
      std::find_if(elements.begin(), elements.end(), [seid](const Lan40gSwitchElement& e) { return e.seid == seid; });
  if (found == elements.end()) return kInvalid;
  std::uint16_t number = 0, of_type = 0;
  for (auto e = elements.begin(); e != elements.end(); ++e) {
    if (e->type != found->type) continue;
    if (e < found) ++number;
    ++of_type;
  }
  command.set_u16(18, number);
  command.set_u16(20, of_type);
  command.set_u16(22, 0);
  std::vector<std::uint8_t> parameters(kElementParamsBytes, 0);
  PutElement(parameters, 0, *found);
  const std::size_t fit = std::min(command.buffer.size(), parameters.size());
  std::copy_n(parameters.begin(), fit, command.buffer.begin());
  command.set_u16(4, static_cast<std::uint16_t>(fit));
  return 0;
}

std::uint16_t Lan40gFirmware::MacVlan(AdminCommand& command, bool add) {
  const std::size_t count = command.u16(16);
  if (count == 0 || count * kFilterBytes > command.buffer.size()) return kInvalid;
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, kFilterBytes> entry{};
    std::copy_n(command.buffer.begin() + static_cast<std::ptrdiff_t>(i * kFilterBytes), kFilterBytes, entry.begin());
    const auto same = [&entry](const std::array<std::uint8_t, kFilterBytes>& kept) {
      return std::equal(entry.begin(), entry.begin() + kFilterKeyBytes, kept.begin());
    };
    const auto kept = std::find_if(macvlan_filters.begin(), macvlan_filters.end(), same);
    if (add && kept == macvlan_filters.end()) macvlan_filters.push_back(entry);
    if (!add) std::erase_if(macvlan_filters, same);
  }
  return 0;
}

bool Lan40gFirmware::KnownElement(std::uint16_t seid) const {
  return std::any_of(settings.switch_elements.begin(), settings.switch_elements.end(),
                     [seid](const Lan40gSwitchElement& e) { return e.seid == seid; });
}

std::uint16_t Lan40gFirmware::Vlan(AdminCommand& command, bool add) {
  const std::size_t count = command.u16(16);
  const std::uint16_t seid = command.u16(18);
  if (count == 0 || count * kVlanBytes > command.buffer.size()) return kInvalid;
  if ((seid & kSeidValid) == 0 || !KnownElement(seid & kSeidMask)) return kInvalid;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = i * kVlanBytes;
    const auto id = static_cast<std::uint16_t>((command.buffer[at] | command.buffer[at + 1] << 8) & kVlanIdMask);
    // Removing a VLAN that is not there is no failure.
    if (add) {
      vlan_filters.insert(id);
    } else {
      vlan_filters.erase(id);
    }
  }
  return 0;
}

std::uint16_t Lan40gFirmware::SetReceiveModes(AdminCommand& command) {
  const std::uint16_t seid = command.u16(20) & kSeidMask;
  if (seid != kOwnVsi && !KnownElement(seid)) return kInvalid;
  const std::uint16_t chosen = command.u16(18);
  receive_modes = static_cast<std::uint16_t>((receive_modes & ~chosen) | (command.u16(16) & chosen));
  return 0;
}

bool Lan40gFirmware::Accepts(std::span<const std::uint8_t> frame) const {
  if (frame.size() < kHeaderBytes) return false;
  if (const std::optional<std::uint16_t> tag = VlanTagOf(frame, kVlanType)) {
    const std::uint16_t id = *tag & kVlanIdMask;
    const bool filtering = vlan_filters.upper_bound(0) != vlan_filters.end();
    if (id != 0 && filtering && !vlan_filters.contains(id)) return false;
  }
  const ReceiveModes modes{.broadcast = (receive_modes & kBroadcast) != 0,
                           .multicast_promiscuous = (receive_modes & kMulticastPromiscuous) != 0,
                           .unicast_promiscuous = (receive_modes & kUnicastPromiscuous) != 0};
  if (DestinationByModes(frame, modes).value_or(false)) return true;
  const auto destination = frame.first(kAddressBytes);
  if (std::equal(destination.begin(), destination.end(), settings.mac.begin())) return true;
  return std::any_of(macvlan_filters.begin(), macvlan_filters.end(), [&destination](const auto& entry) {
    return std::equal(destination.begin(), destination.end(), entry.begin());
  });
}

std::uint16_t Lan40gFirmware::AltRam(AdminCommand& command) {
  const std::uint16_t opcode = command.opcode();
  const std::uint32_t address = command.u32(16);
  const auto inside = [](std::uint32_t first, std::uint64_t dwords) {
    return first < kAltRamDwords && first + dwords <= kAltRamDwords;
  };
  if (opcode == kAltWrite || opcode == kAltRead) {
    const std::uint32_t second = command.u32(24);
    if (!inside(address, 1) || (second != kNoAddress && !inside(second, 1))) return kInvalid;
    if (opcode == kAltWrite) {
      alt_ram[address] = command.u32(20);
      if (second != kNoAddress) alt_ram[second] = command.u32(28);
    } else {
      command.set_u32(20, alt_ram[address]);
      if (second != kNoAddress) command.set_u32(28, alt_ram[second]);
    }
    return 0;
  }
  const std::uint32_t count = command.u32(20);
  if (!inside(address, count) || std::uint64_t{count} * 4 > command.buffer.size()) return kInvalid;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (opcode == kAltWriteBuffer) {
      alt_ram[address + i] = Get32(command.buffer, 4 * i);
    } else {
      Put32(command.buffer, 4 * i, alt_ram[address + i]);
    }
  }
  // A read's buffer is its reply even where the command marks it read-only.
  if (opcode == kAltReadBuffer) command.buffer_out = true;
  return 0;
}

std::uint16_t Lan40gFirmware::Nvm(AdminCommand& command, AdminQueue& queue) {
  const std::uint16_t opcode = command.opcode();
  const std::uint8_t module = command.descriptor[17];
  const std::uint16_t length = command.u16(18);
  std::vector<std::uint16_t>* const words = nvm.shadow_ram;
  if (words == nullptr) return kInvalid;
  // The module's place: the shadow RAM's bytes, or the flash's from the
  // module's pointer word.
  std::vector<std::uint8_t>* flash = nullptr;
  std::uint64_t first = command.u32(20);
  std::uint64_t store = std::uint64_t{words->size()} * 2;
  if (module != 0) {
    if (module >= words->size()) return kInvalid;
    flash = nvm.flash ? nvm.flash() : nullptr;
    if (flash == nullptr) return kInvalid;
    const std::uint16_t pointer = (*words)[module];
    first += (pointer & kPointerInSectors) != 0 ? std::uint64_t{pointer & 0x7FFFu} * kNvmSector : pointer;
    store = flash->size();
  }
  const std::uint64_t bytes = opcode == kEraseNvm ? length * kNvmSector : length;
  if (first + bytes > store) return kInvalid;
  if (opcode != kEraseNvm && bytes > command.buffer.size()) return kInvalid;
  if (flash == nullptr && opcode != kReadNvm) {
    const auto touched = settings.nvm_read_only.lower_bound(static_cast<std::uint32_t>(first / 2));
    if (bytes != 0 && touched != settings.nvm_read_only.end() && *touched <= (first + bytes - 1) / 2) return kFailed;
  }
  const auto byte_at = [&](std::uint64_t at) {
    return flash != nullptr ? (*flash)[at] : static_cast<std::uint8_t>((*words)[at / 2] >> (8 * (at % 2)));
  };
  const auto put = [&](std::uint64_t at, std::uint8_t value) {
    if (flash != nullptr) {
      (*flash)[at] = value;
      return;
    }
    std::uint16_t& word = (*words)[at / 2];
    const unsigned shift = 8 * (at % 2);
    word = static_cast<std::uint16_t>((word & ~(0xFFu << shift)) | unsigned{value} << shift);
  };
  for (std::uint64_t i = 0; i < bytes; ++i) {
    if (opcode == kReadNvm) {
      command.buffer[i] = byte_at(first + i);
    } else {
      put(first + i, opcode == kEraseNvm ? std::uint8_t{0xFF} : command.buffer[i]);
    }
  }
  if (opcode == kReadNvm) {
    // A read's buffer is its reply even where the command marks it read-only.
    command.buffer_out = true;
    return 0;
  }
  CompleteNvm(command, queue);
  return 0;
}

// The event that tells software an erase or update is over, as the
// settings choose it.
void Lan40gFirmware::CompleteNvm(const AdminCommand& command, AdminQueue& queue) {
  if (settings.nvm_completion == Lan40gNvmCompletion::kNone) return;
  std::array<std::uint8_t, kNvmEventParams> params{};
  std::copy_n(command.descriptor.begin() + 16, kNvmEventParams, params.begin());
  const std::uint16_t opcode = command.opcode();
  const std::uint16_t retval = settings.nvm_event_return;
  const bool error = settings.nvm_completion == Lan40gNvmCompletion::kErrorEvent;
  const auto post = [&queue, opcode, retval, params, error] {
    const bool kept = queue.faults.event_error;
    queue.faults.event_error = kept || error;
    queue.PostEvent(opcode, retval, {}, params);
    queue.faults.event_error = kept;
  };
  if (settings.nvm_event_ms == 0) return post();
  const std::uint64_t key = next_pending_++;
  pending_[key] = clock_.At(clock_.Now() + std::uint64_t{settings.nvm_event_ms} * kMillisecond, [this, key, post] {
    pending_.erase(key);
    post();
  });
}

}  // namespace sim
