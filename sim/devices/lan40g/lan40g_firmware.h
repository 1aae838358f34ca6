// The 40-gigabit controller's firmware as the admin queue reaches it: the
// opcodes it answers (versions, the NVM resource, capabilities, the switch
// configuration and its elements, MAC/VLAN and VLAN filters, receive
// modes, the link status, the self-test, the alternate RAM and the NVM
// commands) on what the description gives it, with return codes a
// description or a test may force per opcode. Any other
// opcode is the queue's: logged and answered with its unknown code.
//
// What each answers (byte offsets in the descriptor; buffers as the queue
// hands them, never more than software lent):
//   0x0001 versions: firmware major/minor at 24/26, API major/minor at 28/30.
//   0x0008 request resource (ID at 16, access at 18): granted, the time in
//          ms at 20-23 (`nvm_grant_ms`); while another owner holds the NVM
//          (resource 1, `nvm_held_ms`) code 12 with the ms left at 20-23.
//   0x0009 release resource (ID at 16).
//   0x000A/0x000B function/device capabilities: 32-byte elements (ID at 0,
//          number at 4, logical at 8, physical at 12), the count at 20-23;
//          a buffer too short for the list: code kNoSpace and the data
//          length the bytes needed.
//   0x0106 MAC address: read at 20-25; bit 15 of 16 set writes it.
//   0x0200 switch configuration: a 16-byte header (u16 reported, u16
//          total) and the 16-byte elements that fit (type, revision, u16
//          SEID, uplink, downlink); a buffer shorter than the header:
//          kNoSpace with the bytes needed.
//   0x0212 element parameters of the SEID at 16: its 128 bytes start with
//          its element; words 18/20/22 say its number among the elements
//          of its type, how many of its type there are, and 0. An unknown
//          SEID: kInvalid.
//   0x0250/0x0251 add/remove MAC/VLAN filters (count at 16, 16-byte
//          entries, matched by address and VLAN, bytes 0-7): a count of 0
//          or past the buffer: kInvalid.
//   0x0252/0x0253 add/remove VLAN filters (count at 16, 8-byte entries
//          {u16 VLAN ID, flag byte, ...}, element ID at 18 with bit 15): a
//          count of 0 or past the buffer, or an element ID without bit 15
//          or of no element: kInvalid, nothing changed.
//   0x0254 receive modes: the bits of the word at 16 that the word at 18
//          selects (bit 0 unicast, 1 multicast, 2 broadcast promiscuous)
//          take their value; element ID at 20 (0: the function's own VSI):
//          one of no element: kInvalid.
//   0x0600 PHY abilities: 532 bytes, the PHY-type word at 0 and the speed
//          bits at 4 from `abilities`; without a buffer: kInvalid.
//   0x0601 PHY configuration: bytes 16-31 kept (`phy_config`).
//   0x0605 link restart: counted (`link_restarts`).
//   0x0607 link status: bytes 18-22 from `link`; the word at 16 is 3 when
//          the host asked for link events (3), else 0. With events on,
//          each change of the link (`SetLink`) posts a 0x0607 event with
//          the same parameter bytes on the queue that asked for them.
//   0x0618 self-test: the tests of the mask at 16 that `failing_tests`
//          names fail it with kFailed.
//   0x0900/0x0902 write/read one or two alternate-RAM dwords (addresses at
//          16/24, values at 20/28; a second address 0xFFFFFFFF is none);
//   0x0901/0x0903 write/read a dword buffer (address at 16, count at 20);
//   0x0904 write done. An address or range outside the 2048 dwords, or a
//          count past the buffer: kInvalid, nothing moved.
//   0x0701/0x0702/0x0703 read/erase/update NVM (byte 16 bit 0 the last
//          command, 17 the module pointer, 18 the length, 20 the byte
//          offset in the module): a read fills `length` bytes of the
//          buffer, an erase sets `length` 4-KB units to 0xFF, an update
//          writes the buffer's first `length` bytes in place. Module
//          pointer 0 is the shadow RAM (little-endian words); another
//          pointer p is the flash from shadow-RAM word p (bit 15 set: in
//          4-KB units of its low 15 bits, else bytes). A pointer word past
//          the shadow RAM, no flash, a range past the store or a length
//          past the buffer: kInvalid, nothing moved; an update or erase of
//          a read-only shadow-RAM word (`nvm_read_only`): kFailed, nothing
//          written. An accepted erase or update is followed, on the queue
//          it came through, by an event of its opcode (parameter bytes 1
//          the module pointer, 2-3 the length, 4-7 the offset; return
//          value `nvm_event_return`) `nvm_event_ms` later, error-flagged
//          or left out as `nvm_completion` says.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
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
inline constexpr std::uint8_t kLan40gLinkUp = 0x01;  // `info` bit 0
struct Lan40gLinkBytes {
  std::uint8_t phy_type = 0;
  std::uint8_t speed = 0;
  std::uint8_t info = 0x01;  // bit 0 link up
  std::uint8_t an_info = 0;
  std::uint8_t ext_info = 0;
  bool operator==(const Lan40gLinkBytes&) const = default;
};

// The PHY-abilities answer's PHY-type word (bytes 0-3) and speed bits
// (byte 4).
struct Lan40gPhyAbilities {
  std::uint32_t phy_types = 1u << 3;
  std::uint8_t speeds = 0x10;
};

// How an accepted NVM erase or update is reported done: a plain event, an
// event with the error flag, or nothing.
enum class Lan40gNvmCompletion { kEvent, kErrorEvent, kNone };

struct Lan40gFirmwareSettings {
  std::uint16_t fw_major = 4;
  std::uint16_t fw_minor = 1;
  std::uint16_t api_major = 1;
  std::uint16_t api_minor = 0;
  std::map<std::uint16_t, std::uint16_t> return_codes;  // by opcode: answered with this code, nothing done
  // The NVM resource held by another owner for this long (ms): requests
  // answer code 12 with the time left, counting down in virtual time from
  // when the firmware got its settings (made, or `Configure`).
  std::optional<std::uint32_t> nvm_held_ms;
  std::uint32_t nvm_grant_ms = 3000;  // the time a granted request carries
  std::vector<Lan40gCapability> function_caps;
  std::vector<Lan40gCapability> device_caps;
  std::vector<Lan40gSwitchElement> switch_elements;
  std::optional<std::uint16_t> switch_reported;  // none: the element count (a lie may be larger)
  std::optional<std::uint32_t> caps_count;       // none: the list's count (a lie may be larger)
  Lan40gLinkBytes link;
  Lan40gPhyAbilities abilities;
  std::array<std::uint8_t, 6> mac{0x02, 0x7A, 0x1C, 0x40, 0x00, 0x01};
  std::uint16_t failing_tests = 0;  // self-tests (bit n: test n) that fail
  // NVM commands: shadow-RAM words (word offsets) no update or erase may
  // change, and how an accepted erase or update is reported done.
  std::set<std::uint32_t> nvm_read_only;
  Lan40gNvmCompletion nvm_completion = Lan40gNvmCompletion::kEvent;
  std::uint16_t nvm_event_return = 0;  // the completion event's return value
  std::uint32_t nvm_event_ms = 0;      // the event comes this long after the write-back
};

// The NVM the firmware's NVM commands reach, set by the model: the shadow
// RAM's words (module pointer 0) and the flash's bytes (none without a
// flash).
struct Lan40gNvmStore {
  std::vector<std::uint16_t>* shadow_ram = nullptr;
  std::function<std::vector<std::uint8_t>*()> flash;
};

class Lan40gFirmware {
 public:
  static constexpr std::uint32_t kAltRamDwords = 2048;
  // Its return codes.
  static constexpr std::uint16_t kFailed = 0x0001;
  static constexpr std::uint16_t kBusy = 0x000C;  // the resource is held elsewhere
  static constexpr std::uint16_t kInvalid = 0x000E;
  static constexpr std::uint16_t kNoSpace = 0x0010;

  Lan40gFirmware(Clock& clock, Lan40gFirmwareSettings settings);
  ~Lan40gFirmware();
  Lan40gFirmware(const Lan40gFirmware&) = delete;
  Lan40gFirmware& operator=(const Lan40gFirmware&) = delete;
  // Puts the opcode handlers into a queue (a function's primary and
  // alternate sets share the firmware).
  void Install(AdminQueue& queue);
  // New settings; another owner's hold of the NVM counts from now.
  void Configure(Lan40gFirmwareSettings given);
  // The device's reset: NVM completion events still to come are dropped.
  void Reset();
  // NVM completion events scheduled and not yet posted.
  std::size_t pending_events() const { return pending_.size(); }
  // The link changes to `link`; a change posts a link-status event while
  // the host has link events on.
  void SetLink(const Lan40gLinkBytes& link);

  Lan40gFirmwareSettings settings;
  Lan40gNvmStore nvm;
  std::array<std::uint32_t, kAltRamDwords> alt_ram{};
  std::vector<std::array<std::uint8_t, 16>> macvlan_filters;  // added and not removed
  std::set<std::uint16_t> vlan_filters;                        // VLAN IDs added and not removed
  // Receive modes (0x0254's bits): unicast, multicast and broadcast
  // promiscuous; broadcast is on out of reset.
  static constexpr std::uint16_t kUnicastPromiscuous = 0x1;
  static constexpr std::uint16_t kMulticastPromiscuous = 0x2;
  static constexpr std::uint16_t kBroadcast = 0x4;
  std::uint16_t receive_modes = kBroadcast;
  // Whether the filters take a frame coming in (its bytes from the
  // destination address on): a frame shorter than a header never; a frame
  // tagged with a VLAN other than 0 only while no VLAN other than 0 is
  // filtered or its VLAN is; then its destination: the station address,
  // an address of the MAC/VLAN filters, or a kind the modes let through.
  bool Accepts(std::span<const std::uint8_t> frame) const;
  bool nvm_owned = false;    // this function holds the NVM resource
  bool link_events = false;  // the host asked for link-status events
  std::optional<std::array<std::uint8_t, 16>> phy_config;  // the last PHY configuration's bytes 16-31
  std::uint32_t link_restarts = 0;
  bool alt_ram_done = false;  // the host said its alternate-RAM writes are done

 private:
  std::uint16_t Answer(AdminCommand& command, AdminQueue& queue);
  std::uint16_t RequestResource(AdminCommand& command);
  std::uint16_t Capabilities(AdminCommand& command, const std::vector<Lan40gCapability>& list);
  std::uint16_t SwitchConfiguration(AdminCommand& command);
  std::uint16_t ElementParameters(AdminCommand& command);
  std::uint16_t MacVlan(AdminCommand& command, bool add);
  std::uint16_t Vlan(AdminCommand& command, bool add);
  std::uint16_t SetReceiveModes(AdminCommand& command);
  bool KnownElement(std::uint16_t seid) const;
  std::uint16_t AltRam(AdminCommand& command);
  std::uint16_t Nvm(AdminCommand& command, AdminQueue& queue);
  void CompleteNvm(const AdminCommand& command, AdminQueue& queue);

  std::uint16_t PhyAbilities(AdminCommand& command) const;
  void PutLink(std::span<std::uint8_t> params) const;

  Clock& clock_;
  AdminQueue* link_queue_ = nullptr;  // where link events go: the queue that asked for them
  std::uint64_t given_at_ = 0;  // when the settings came, in virtual nanoseconds
  std::map<std::uint64_t, Clock::EventId> pending_;  // NVM completion events to come, by their own key
  std::uint64_t next_pending_ = 0;
};

}  // namespace sim
