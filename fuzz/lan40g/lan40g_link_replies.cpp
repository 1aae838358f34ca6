// The 40-gigabit module's link operations against a firmware that answers
// anything: link-status (0x0607) and PHY-abilities (0x0600) replies of any
// bytes, return value and data length, refused or silent configuration and
// restart commands, and event streams of any opcode, flags, length and head,
// through link reset, link state, the link-change test, the supported
// speeds, the PHY abilities and the media type, on a bare adapter record
// whose registers are the target's (no adapter opened per input).
//
// Input: the settings byte (bits 0-3 the entries of each admin-queue ring
// less one; bit 4 the fixed-link device), then steps of an operation byte
// (modulo 7) and its operands:
//   0 link reset: a byte (bit 0 settings given, bit 1 a state asked for,
//     bit 2 auto-negotiation on), the advertised and the forced
//     speed/duplex (2 bytes each), the loopback mode (a byte);
//   1 link state; 2 the link-change test; 3 the supported speeds; 4 the
//     PHY abilities; 5 the media type;
//   6 events: a count byte (modulo 40), each opcode (2), flags (2), data
//     length (2) and head byte (0xFF: the next slot, else the head given).
// Each command the firmware takes reads its answer from the stream: a mode
// byte (bit 0 never written back), the return value (a byte), the data
// length (2); a link status then its bytes 16-22, the abilities reply its
// first 5 bytes and a byte that fills the rest.
// Every status is its routine's; every field of the state lies within its
// values (the caller's loopback mode kept); the speed byte a reset sends is
// the settings' row and the abilities byte bit 1 or nothing; the speeds and
// abilities hold only their bits, nothing after a refusal; the change test
// receives at most one more event than the ring holds; the fixed-link
// device answers its fixed values and touches no register; after each input
// the queue is down and nothing is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>

#include "adapters/module5/lan40g_context.h"
#include "adapters/module5/lan40g_i_link.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "lan40g_context.h"
#include "shared/lan40g/lan40g_adminq.h"

namespace {

using fuzz::Check;

constexpr std::uint16_t kFixedLinkDevice = 0x5909;
constexpr std::uint16_t kBufferBytes = 4096;
constexpr std::uint32_t kMacConfig = 0x1E2000;
constexpr std::uint32_t kLinkSpeeds[] = {0, 0x0008, 0x0020, 0x0080, 0x0800};
constexpr std::uint32_t kMediaTypes[] = {0, 1, 3, 0xFFFF};
constexpr std::uint32_t kSupportedBits = 0x08A8;
constexpr std::uint32_t kAbilityBits = 0xA84;
constexpr std::uint32_t kLoopbackSentinel = 0x5A5A5A5A;

// The firmware: registers the target keeps, answers from the stream.
struct Firmware {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  lan40g_hw* hw = nullptr;
  std::map<std::uint32_t, std::uint32_t> registers;
  std::uint32_t send_taken = 0;
  std::uint32_t receive_at = 0;
  std::uint32_t accesses = 0;          // register reads and writes
  std::uint32_t receive_returns = 0;   // receive tail writes: one per event taken
  std::uint8_t expected_speed = 0xFF;  // the speed byte the next configuration must carry (0xFF: any)
  std::uint8_t expected_autoneg = 0;

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }

  // A command taken: its answer read from the stream, written back unless
  // the firmware stays silent.
  bool Answer(std::uint32_t slot) {
    lan40g_aq_queue& asq = hw->asq;
    lan40g_aq_descriptor desc;
    HwlCopyFromMappedMemory(&desc, asq.ring.va + slot * 32, 32);
    const std::uint8_t mode = Byte();
    const std::uint16_t retval = Byte();
    const std::uint16_t datalen = Word();
    std::uint8_t* params = desc.params;
    if (desc.opcode == 0x0601) {
      for (std::uint32_t i = 0; i < 16; ++i) {
        if (i != 4 && i != 5) Check(params[i] == 0, "a configuration byte that is not the speed or abilities");
      }
      Check(params[5] == expected_autoneg, "the abilities byte is not the settings'");
      Check(expected_speed == 0xFF || params[4] == expected_speed, "the speed byte is not the settings' row");
    } else if (desc.opcode == 0x0607) {
      for (std::uint32_t i = 0; i < 7; ++i) params[i] = Byte();
    } else if (desc.opcode == 0x0600) {
      Check((desc.flags & LAN40G_AQ_FLAG_BUF) != 0 && desc.datalen == 532, "an abilities request without its buffer");
      std::uint8_t head[5];
      for (std::uint8_t& b : head) b = Byte();
      const std::uint8_t fill = Byte();
      const std::uint32_t room = static_cast<std::uint32_t>(asq.buffers[slot].size);
      const std::uint32_t lent = std::min<std::uint32_t>(desc.datalen, room);
      HwlFillMappedMemory(asq.buffers[slot].va, fill, lent);
      HwlCopyToMappedMemory(asq.buffers[slot].va, head, std::min<std::uint32_t>(lent, sizeof head));
    }
    if ((mode & 1) != 0) return false;
    desc.flags = static_cast<std::uint16_t>(desc.flags | 0x0003);
    desc.retval = retval;
    desc.datalen = datalen;
    HwlCopyToMappedMemory(asq.ring.va + slot * 32, &desc, 32);
    return true;
  }

  void SendTail(std::uint32_t tail) {
    const std::uint16_t count = hw->asq.count;
    if (count == 0 || tail >= count) return;
    bool answered = true;
    while (send_taken != tail) {
      answered = Answer(send_taken);
      send_taken = (send_taken + 1) % count;
    }
    if (answered) registers[hw->asq.head] = send_taken;
  }

  void Post(std::uint16_t opcode, std::uint16_t flags, std::uint16_t datalen, std::uint8_t head) {
    if (hw->arq.count == 0) return;
    receive_at = fuzz::PostReceiveEvent(hw, receive_at, opcode, 0, datalen, flags, 0xA5);
    registers[hw->arq.head] = head == 0xFF ? receive_at : head;
  }
};

Firmware* gFirmware = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  ++gFirmware->accesses;
  const auto found = gFirmware->registers.find(offset);
  *value = found == gFirmware->registers.end() ? 0 : found->second;
  return HWL_SUCCESS;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Firmware& f = *gFirmware;
  ++f.accesses;
  f.registers[offset] = value;
  if (f.hw->asq.count != 0 && offset == f.hw->asq.tail) f.SendTail(value);
  if (f.hw->arq.count != 0 && offset == f.hw->arq.tail) ++f.receive_returns;
  return HWL_SUCCESS;
}

// The adapter record and its module context, made at the first input and
// kept for the run.
struct Device {
  HwlAdapter* adapter = nullptr;
  Lan40gAdapterContext* context = nullptr;

  static Device& Get() {
    static Device* const device = [] {
      fuzz::RunMachine& run = fuzz::RunMachine::Get();
      auto* made = new Device;
      HWL_DEVICE_LOCATION location{};
      Check(_HwlAllocateAdapterHandle(&location, &made->adapter) == HWL_SUCCESS, "no adapter record");
      made->context = new Lan40gAdapterContext{};
      made->adapter->ModuleContext = made->context;
      HwlAdapterOperations& ops = made->adapter->Operations;
      ops.ReadMacRegister32 = ReadRegister;
      ops.WriteMacRegister32 = WriteRegister;
      ops.GetLinkState = _HwlLan40gGetLinkState;
      ops.GetLinkSettings = _HwlLan40gGetLinkSettings;
      ops.HasLinkStateChanged = _HwlLan40gHasLinkStateChanged;
      ops.GetMediaType = _HwlLan40gGetMediaType;
      run.Keep();
      return made;
    }();
    return *device;
  }
};

bool OneOf(std::uint32_t value, std::initializer_list<std::uint32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}
template <std::size_t N>
bool In(std::uint32_t value, const std::uint32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

std::uint8_t SpeedRow(std::uint32_t speed_duplex) {
  if ((speed_duplex & 0x000C) != 0) return 0x02;
  if ((speed_duplex & 0x0020) != 0) return 0x04;
  if ((speed_duplex & 0x0080) != 0) return 0x08;
  if ((speed_duplex & 0x0800) != 0) return 0x10;
  return 0;
}

void CheckState(const HwlLinkState& state, bool fixed) {
  Check(state.Size == sizeof(HwlLinkState), "a state without its size");
  if (fixed) {
    Check(state.LinkEstablished == 1 && state.MediaPresent == 1 && state.LinkSpeedDuplex == 0x0020 &&
              state.MediaType == 1 && state.LoopbackMode == 1,
          "the fixed link's state is not its fixed values");
    return;
  }
  Check(state.LinkEstablished <= 1 && state.MediaPresent <= 1, "a flag beyond 1");
  Check(state.LinkFlowControl <= 3, "flow control beyond 3");
  Check(In(state.LinkSpeedDuplex, kLinkSpeeds), "a speed of no link code");
  Check(In(state.MediaType, kMediaTypes), "a media type of no class");
  Check(state.LoopbackMode == kLoopbackSentinel, "the caller's loopback mode changed");
}

void Step(Firmware& f, HwlAdapter* adapter, bool fixed) {
  const std::uint32_t accesses = f.accesses;
  constexpr std::uint32_t kFailed = HWL_ADMIN_QUEUE_COMMAND_FAILED;
  const std::uint8_t operation = f.Byte() % 7;
  switch (operation) {
    case 0: {
      const std::uint8_t bits = f.Byte();
      HwlLinkSettings settings{};
      settings.Size = sizeof(settings);
      settings.AutoNegEnabled = (bits >> 2) & 1;
      settings.AutoNegAdvertisedSpeedDuplex = f.Word();
      settings.ForcedSpeedDuplex = f.Word();
      settings.LoopbackMode = f.Byte() & 3;
      HwlLinkSettings applied = settings;
      if ((bits & 1) == 0) (void)_HwlLan40gGetLinkSettings(adapter, &applied);
      f.expected_autoneg = applied.AutoNegEnabled != 0 ? 0x02 : 0;
      f.expected_speed =
          SpeedRow(applied.AutoNegEnabled != 0 ? applied.AutoNegAdvertisedSpeedDuplex : applied.ForcedSpeedDuplex);
      HwlLinkState state{};
      state.LoopbackMode = kLoopbackSentinel;
      const std::uint32_t before = f.registers[kMacConfig];
      const HWL_STATUS status =
          _HwlLan40gResetLink(adapter, (bits & 1) != 0 ? &settings : nullptr, (bits & 2) != 0 ? &state : nullptr);
      f.expected_speed = 0xFF;
      Check(OneOf(status, {HWL_SUCCESS, kFailed}), "a reset status outside its set");
      if ((bits & 2) != 0) CheckState(state, fixed);
      const std::uint32_t after = f.registers[kMacConfig];
      // Mode 1 loops the MAC back, mode 0 takes that away again, other modes leave it.
      const bool applies = status == HWL_SUCCESS && !fixed;
      const std::uint32_t want = !applies                      ? before
                                 : applied.LoopbackMode == 1 ? (before | 0x8000) & ~0x80000u
                                 : applied.LoopbackMode == 0 ? before & ~0x8000u
                                                             : before;
      Check(after == want, "the MAC configuration is not the mode's");
      break;
    }
    case 1: {
      HwlLinkState state{};
      state.LoopbackMode = kLoopbackSentinel;
      Check(_HwlLan40gGetLinkState(adapter, &state) == HWL_SUCCESS, "a link state that failed");
      CheckState(state, fixed);
      break;
    }
    case 2: {
      const std::uint32_t returns = f.receive_returns;
      const bool changed = _HwlLan40gHasLinkStateChanged(adapter);
      Check(f.receive_returns - returns <= std::uint32_t{f.hw->num_arq_entries} + 1u,
            "more receives than one pass of the ring and one");
      Check(!fixed || !changed, "the fixed link changed");
      break;
    }
    case 3: {
      std::uint32_t mask = 0xDEAD0000;
      const HWL_STATUS status = _HwlLan40gGetSupportedSpeedDuplex(adapter, &mask);
      if (fixed) {
        Check(status == HWL_NOT_IMPLEMENTED && mask == 2, "the fixed link's speeds");
      } else {
        Check(OneOf(status, {HWL_SUCCESS, kFailed}), "a speeds status outside its set");
        Check((mask & ~kSupportedBits) == 0, "a speed of no row");
      }
      break;
    }
    case 4: {
      std::uint32_t abilities = 0xDEAD0000;
      const HWL_STATUS status = _HwlLan40gGetPhySpeedAbilities(adapter, &abilities);
      if (fixed) {
        Check(status == HWL_NOT_IMPLEMENTED && abilities == 0, "the fixed link's abilities");
      } else {
        Check(OneOf(status, {HWL_SUCCESS, kFailed}), "an abilities status outside its set");
        Check((abilities & ~kAbilityBits) == 0, "an ability of no row");
      }
      break;
    }
    case 5:
      Check(In(_HwlLan40gGetMediaType(adapter), kMediaTypes), "a media type of no class");
      break;
    default: {
      const std::uint32_t count = f.Byte() % 40u;
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint16_t opcode = f.Word();
        const std::uint16_t flags = f.Word();
        const std::uint16_t datalen = f.Word();
        f.Post(opcode, flags, datalen, f.Byte());
      }
      return;  // the firmware's own doing: no access counted
    }
  }
  // The media type is asked of the controller even for the fixed-link device.
  constexpr std::uint8_t kMediaType = 5;
  Check(!fixed || operation == kMediaType || f.accesses == accesses, "the fixed link touched a register");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Device& device = Device::Get();
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  run.BeginInput();
  const fuzz::Lan40gPollsRestore restore;
  lan40g_polls.asq_timeout_us = 100;

  const std::uint8_t settings = data[0];
  const bool fixed = (settings & 0x10) != 0;
  *device.context = {};
  device.adapter->LinkSettings = {};
  lan40g_hw* const hw = &device.context->Hw;
  hw->adapter = device.adapter;
  hw->vendor_id = LAN40G_VENDOR_ID;
  hw->device_id = fixed ? kFixedLinkDevice : lan40g_device_ids[0].device_id;
  hw->mac_type = LAN40G_MAC_PF;
  const auto entries = static_cast<std::uint16_t>((settings & 0xF) + 1);
  hw->num_asq_entries = entries;
  hw->num_arq_entries = entries;
  hw->asq_buf_size = kBufferBytes;
  hw->arq_buf_size = kBufferBytes;
  hw->get_link_info = 1;

  Firmware firmware;
  firmware.data = data;
  firmware.size = size;
  firmware.at = 1;
  firmware.hw = hw;
  gFirmware = &firmware;
  lan40g_set_admin_queue_registers(hw);
  Check(lan40g_init_send_queue(hw) == LAN40G_SUCCESS, "the send ring did not come up");
  Check(lan40g_init_receive_queue(hw) == LAN40G_SUCCESS, "the receive ring did not come up");

  while (firmware.at < size) Step(firmware, device.adapter, fixed);

  Check(lan40g_shutdown_admin_queue(hw) == LAN40G_SUCCESS, "the shutdown failed");
  gFirmware = nullptr;
  run.CheckNothingLeftOnRun();
  return 0;
}
