// The 40-gigabit controller's firmware as the admin queue reaches it: the
// opcodes it answers (versions, the NVM resource, capabilities, the switch
// configuration and its elements, MAC/VLAN filters, the link status, the
// self-test and the alternate RAM) on what the description gives it, with
// return codes a description or a test may force per opcode.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/admin_queue/admin_queue.h"

namespace sim {

// One element of a capability list (32 bytes on the wire: ID, number,
// logical ID, physical ID).
struct Lan40gCapability {
  std::uint16_t id = 0;
  std::uint32_t number = 0;
  std::uint32_t logical = 0;
  std::uint32_t physical = 0;
};

// One switch element (16 bytes on the wire).
struct Lan40gSwitchElement {
  std::uint8_t type = 0;
  std::uint8_t revision = 0;
  std::uint16_t seid = 0;
  std::uint16_t uplink = 0;
  std::uint16_t downlink = 0;
};

// The link-status answer's bytes 18-22.
struct Lan40gLinkBytes {
  std::uint8_t phy_type = 0;
  std::uint8_t speed = 0;
  std::uint8_t info = 0x01;  // bit 0 link up
  std::uint8_t an_info = 0;
  std::uint8_t ext_info = 0;
};

struct Lan40gFirmwareSettings {
  std::uint16_t fw_major = 4;
  std::uint16_t fw_minor = 1;
  std::uint16_t api_major = 1;
  std::uint16_t api_minor = 0;
  std::map<std::uint16_t, std::uint16_t> return_codes;  // by opcode: answered with this code
  // The NVM resource held by another owner for this long (ms): requests
  // answer code 12 with the time left, counting down in virtual time.
  std::optional<std::uint32_t> nvm_held_ms;
  std::uint32_t nvm_grant_ms = 3000;  // the time a granted request carries
  std::vector<Lan40gCapability> function_caps;
  std::vector<Lan40gCapability> device_caps;
  std::vector<Lan40gSwitchElement> switch_elements;
  std::optional<std::uint16_t> switch_reported;  // none: the element count (a lie may be larger)
  std::optional<std::uint32_t> caps_count;       // none: the list's count (a lie may be larger)
  Lan40gLinkBytes link;
  std::array<std::uint8_t, 6> mac{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01};
  std::uint16_t failing_tests = 0;  // self-tests (bit n: test n) that fail
};

class Lan40gFirmware {
 public:
  static constexpr std::uint32_t kAltRamDwords = 2048;

  Lan40gFirmware(Clock& clock, Lan40gFirmwareSettings settings);
  // Puts the opcode handlers into a queue (a function's primary and
  // alternate sets share the firmware).
  void Install(AdminQueue& queue);

  Lan40gFirmwareSettings settings;
  std::array<std::uint32_t, kAltRamDwords> alt_ram{};
  std::vector<std::array<std::uint8_t, 16>> macvlan_filters;  // added and not removed
  bool nvm_owned = false;  // this function holds the NVM resource

 private:
  [[maybe_unused]] Clock& clock_;
};

}  // namespace sim
