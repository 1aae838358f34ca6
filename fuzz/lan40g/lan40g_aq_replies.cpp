// The 40-gigabit shared code's admin queue against a firmware that answers
// anything: write-backs of any return value, length and flags, buffers of
// any bytes, heads that lie or never move, and event streams of any
// length, flags and heads, through the shared code's start, send, reclaim
// and receive on a hand-built context whose registers are the target's.
//
// Input: the settings byte (bits 0-3 the entries of each ring less one,
// bit 4 a slow-poll device, bit 5 the queue comes up through the whole
// start with its version command, else ring by ring; bit 6 the alternate
// register set; bit 7 a VF), the buffer-size byte (bits 0-3 the receive
// buffers', bits 4-7 the send buffers', each of 32, 64, 100, 512, 513,
// 1024, 4096 and larger sizes), the write-back wait in 10-us steps, then
// steps of an operation byte (modulo 6) and its operands:
//   0 send: opcode (2), buffer size (2; 0xFFFF no buffer), options byte
//     (bit 0 given, bit 1 asynchronous, bit 2 postpone, bit 3 callback,
//     bit 4 cookie), then the firmware's answer: mode byte (bits 0-1
//     answer, stay silent, answer with the head put at the next byte,
//     answer without moving the head), return value (2), data length (2),
//     flags (2) and the byte its buffer is filled with;
//   1 receive: capacity (2; bit 15 no buffer);
//   2 event: opcode (2), return value (2), data length (2), flags (2),
//     fill byte, head byte (0xFF: the next slot, else the head given);
//   3 the send head put at the next byte;
//   4 reclaim;
//   5 a command wrapper: the firmware's answer as for a send, then the
//     wrapper's byte (modulo 6: versions, capability discovery of the
//     function or device with a buffer of the next word's size modulo
//     4097, the capability parser on the next byte times 8 bytes of the
//     stream with the next dword's count, the switch configuration with a
//     buffer of the next word's size modulo 4097, the MAC address read,
//     the NVM resource requested and released).
// Every status is among its routine's; the next indexes stay inside their
// rings; an event is never longer than the caller's room or the slot's
// buffer, and nothing of the caller's buffer past it changes; a wrapper's
// status is 0 or one of the shared code's codes; every caller
// buffer sits in a block of its exact size; callbacks come no more often
// than commands that carried one; the firmware's bytes never go past the
// buffers the host lent; and after the shutdown nothing is left.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "fuzz_support.h"
#include "hwl_connection.h"
#include "lan40g_context.h"
#include "shared/lan40g/lan40g_adminq.h"
#include "shared/lan40g/lan40g_commands.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "shared/lan40g/lan40g_osdep.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 3;
constexpr std::uint16_t kBufferSizes[16] = {32, 64, 100, 512, 513, 1024, 4096, 4096,
                                            48, 256, 2048, 4095, 200, 600, 3000, 4096};
constexpr std::uint8_t kUntouched = 0xEE;


struct Script {
  std::uint8_t mode = 0;
  std::uint8_t head = 0;
  std::uint16_t retval = 0;
  std::uint16_t datalen = 0;
  std::uint16_t flags = 0;
  std::uint8_t fill = 0;
};

struct Firmware {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  lan40g_hw* hw = nullptr;
  std::map<std::uint32_t, std::uint32_t> registers;
  std::uint32_t send_taken = 0;  // the next send slot the firmware has not taken
  std::uint32_t receive_at = 0;  // the slot the next event goes into
  Script script;
  std::uint32_t callbacks = 0;
  std::uint32_t time = 0;

  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  // The firmware's answer to the next command.
  void ReadScript() {
    script.mode = Byte();
    script.head = Byte();
    script.retval = Word();
    script.datalen = Word();
    script.flags = Word();
    script.fill = Byte();
  }
  std::uint16_t Word() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  // The queue's registers hold what was written; the shadow RAM's control
  // reads done and the time base runs a millisecond a read, so that a wait
  // of the start's NVM read ends.
  std::uint32_t Value(std::uint32_t offset) {
    if (offset == LAN40G_GLNVM_SRCTL) return LAN40G_SRCTL_DONE;
    if (offset == LAN40G_GLVFGEN_TIMER) return time += 500;
    const auto found = registers.find(offset);
    return found == registers.end() ? 0 : found->second;
  }

  // The firmware writes a slot's descriptor back and fills the buffer it
  // was lent, never past it.
  void Answer(std::uint32_t slot) {
    lan40g_aq_queue& asq = hw->asq;
    lan40g_aq_descriptor desc;
    HwlCopyFromMappedMemory(&desc, asq.ring.va + slot * 32, 32);
    if ((desc.flags & LAN40G_AQ_FLAG_BUF) != 0 && desc.datalen != 0) {
      const std::uint32_t room = static_cast<std::uint32_t>(asq.buffers[slot].size);
      HwlFillMappedMemory(asq.buffers[slot].va, script.fill, std::min<std::uint32_t>(desc.datalen, room));
    }
    desc.flags = static_cast<std::uint16_t>(desc.flags | script.flags | 0x0003);
    desc.retval = script.retval;
    desc.datalen = script.datalen;
    HwlCopyToMappedMemory(asq.ring.va + slot * 32, &desc, 32);
  }

  void SendTail(std::uint32_t tail) {
    const std::uint16_t count = hw->asq.count;
    if (count == 0 || tail >= count) return;
    const std::uint32_t mode = script.mode & 3;
    if (mode == 1) return;  // silent
    while (send_taken != tail) {
      Answer(send_taken);
      send_taken = (send_taken + 1) % count;
    }
    if (mode == 0) registers[hw->asq.head] = send_taken;
    if (mode == 2) registers[hw->asq.head] = script.head;
  }

  void Post(std::uint16_t opcode, std::uint16_t retval, std::uint16_t datalen, std::uint16_t flags,
            std::uint8_t fill, std::uint8_t head) {
    if (hw->arq.count == 0) return;
    receive_at = fuzz::PostReceiveEvent(hw, receive_at, opcode, retval, datalen, flags, fill);
    registers[hw->arq.head] = head == 0xFF ? receive_at : head;
  }
};

Firmware* gFirmware = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = gFirmware->Value(offset);
  return HWL_SUCCESS;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  Firmware& f = *gFirmware;
  f.registers[offset] = value;
  if (f.hw->asq.count != 0 && offset == f.hw->asq.tail) f.SendTail(value);
  return HWL_SUCCESS;
}

void CountCallback(lan40g_hw*, lan40g_aq_descriptor*) { ++gFirmware->callbacks; }

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

void CheckIndexes(const lan40g_hw* hw) {
  for (const lan40g_aq_queue* queue : {&hw->asq, &hw->arq}) {
    if (queue->count == 0) continue;
    Check(queue->next_to_use < queue->count && queue->next_to_clean < queue->count, "a next index past its ring");
  }
}

void Send(Firmware& f, std::uint32_t* with_callback) {
  lan40g_hw* hw = f.hw;
  const std::uint16_t opcode = f.Word();
  const std::uint16_t size = f.Word();
  const std::uint8_t option_bits = f.Byte();
  f.ReadScript();

  lan40g_aq_send_options options{};
  options.async = (option_bits >> 1) & 1;
  options.postpone = (option_bits >> 2) & 1;
  if ((option_bits & 8) != 0) options.callback = CountCallback;
  if ((option_bits & 16) != 0) options.cookie = 0x0123456789ABCDEFull;
  const bool given = (option_bits & 1) != 0;

  lan40g_aq_descriptor desc;
  lan40g_fill_default_descriptor(&desc, opcode);
  std::vector<std::uint8_t> buffer;
  const bool with_buffer = size != 0xFFFF;
  if (with_buffer) {
    buffer.assign(size, 0x5A);
    desc.flags |= LAN40G_AQ_FLAG_BUF | (size > LAN40G_AQ_LARGE_BUFFER ? LAN40G_AQ_FLAG_LB : 0);
  }
  const std::uint16_t before = hw->asq.next_to_use;
  const bool up = hw->asq.count != 0;
  const std::int32_t status = lan40g_send_admin_command(hw, &desc, with_buffer ? buffer.data() : nullptr,
                                                        with_buffer ? size : 0, given ? &options : nullptr);
  Check(OneOf(status, {LAN40G_SUCCESS, LAN40G_ERR_INVALID_SIZE, LAN40G_ERR_PARAM, LAN40G_ERR_ADMIN_QUEUE_FULL,
                       LAN40G_ERR_ADMIN_QUEUE_ERROR, LAN40G_ERR_ADMIN_QUEUE_TIMEOUT, LAN40G_ERR_NOT_INITIALIZED}),
        "a send status outside its set");
  Check(up || status == LAN40G_ERR_NOT_INITIALIZED, "a send on a queue that is down");
  const bool placed = OneOf(status, {LAN40G_SUCCESS, LAN40G_ERR_ADMIN_QUEUE_ERROR, LAN40G_ERR_ADMIN_QUEUE_TIMEOUT});
  Check(placed || hw->asq.next_to_use == before, "a refused send moved next to use");
  if (placed && given && options.callback != nullptr) ++*with_callback;
  if (status == LAN40G_ERR_ADMIN_QUEUE_ERROR) Check(hw->asq_last_status != 0, "an error with status 0");
  if (with_buffer && size > hw->asq_buf_size) Check(status == LAN40G_ERR_INVALID_SIZE || !up, "an oversize buffer taken");
}

void Receive(Firmware& f) {
  lan40g_hw* hw = f.hw;
  const std::uint16_t word = f.Word();
  const bool no_buffer = (word & 0x8000) != 0;
  const std::uint16_t capacity = word & 0x7FFF;
  // The caller's room, then bytes that must stay as they are.
  std::vector<std::uint8_t> room(capacity, kUntouched);
  lan40g_aq_event event{};
  event.msg_len = capacity;
  event.msg_buf = no_buffer ? nullptr : room.data();
  std::uint16_t pending = 0xFFFF;
  const std::int32_t status = lan40g_receive_admin_event(hw, &event, &pending);
  Check(OneOf(status, {LAN40G_SUCCESS, LAN40G_ERR_ADMIN_QUEUE_ERROR, LAN40G_ERR_ADMIN_QUEUE_NO_WORK,
                       LAN40G_ERR_NOT_INITIALIZED}),
        "a receive status outside its set");
  Check(pending < std::max<std::uint16_t>(hw->arq.count, 1), "more pending than the ring holds");
  if (status == LAN40G_SUCCESS) {
    Check(event.msg_len <= capacity && event.msg_len <= hw->arq_buf_size, "an event longer than its room");
    Check(event.msg_len <= event.desc.datalen, "an event longer than the firmware said");
    if (!no_buffer) {
      Check(std::all_of(room.begin() + event.msg_len, room.end(), [](std::uint8_t b) { return b == kUntouched; }),
            "bytes written past the event");
    }
  } else {
    Check(event.msg_len == capacity, "a failed receive changed the length");
  }
}

constexpr std::int32_t kCodes[] = {LAN40G_SUCCESS,
                                   LAN40G_ERR_NVM,
                                   LAN40G_ERR_NVM_CHECKSUM,
                                   LAN40G_ERR_CONFIG,
                                   LAN40G_ERR_PARAM,
                                   LAN40G_ERR_MAC_ADDR,
                                   LAN40G_ERR_DEVICE_NOT_SUPPORTED,
                                   LAN40G_ERR_RESET_FAILED,
                                   LAN40G_ERR_NO_MEMORY,
                                   LAN40G_ERR_BAD_PTR,
                                   LAN40G_ERR_INVALID_SIZE,
                                   LAN40G_ERR_NOT_INITIALIZED,
                                   LAN40G_ERR_TIMEOUT,
                                   LAN40G_ERR_ADMIN_QUEUE_ERROR,
                                   LAN40G_ERR_ADMIN_QUEUE_TIMEOUT,
                                   LAN40G_ERR_ADMIN_QUEUE_FULL,
                                   LAN40G_ERR_NVM_BLANK_MODE,
                                   LAN40G_ERR_NOT_READY};

// A buffer of exactly `size` bytes (none for 0) filled from the stream.
std::vector<std::uint8_t> Bytes(Firmware& f, std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& b : bytes) b = f.Byte();
  return bytes;
}

void Wrapper(Firmware& f) {
  lan40g_hw* hw = f.hw;
  f.ReadScript();
  std::int32_t status = LAN40G_SUCCESS;
  switch (f.Byte() % 6) {
    case 0: {
      std::uint16_t versions[4] = {};
      status = lan40g_aq_get_firmware_version(hw, &versions[0], &versions[1], &versions[2], &versions[3], nullptr);
      break;
    }
    case 1: {
      const std::uint16_t word = f.Word();
      std::vector<std::uint8_t> buffer(word % 4097u);
      std::uint16_t required = 0;
      status = lan40g_aq_discover_capabilities(hw, buffer.empty() ? nullptr : buffer.data(),
                                               static_cast<std::uint16_t>(buffer.size()), &required,
                                               (word & 0x8000) != 0 ? 0x000B : 0x000A, nullptr);
      break;
    }
    case 2: {
      const std::size_t bytes = 8u * f.Byte();
      std::uint32_t count = f.Word();
      count |= static_cast<std::uint32_t>(f.Word()) << 16;
      const std::vector<std::uint8_t> list = Bytes(f, bytes);
      lan40g_parse_capabilities(hw, list.empty() ? nullptr : list.data(), static_cast<std::uint32_t>(list.size()),
                                count, (count & 1) != 0 ? 0x000B : 0x000A);
      break;
    }
    case 3: {
      std::vector<std::uint8_t> buffer(f.Word() % 4097u);
      status = lan40g_aq_get_switch_config(hw, buffer.empty() ? nullptr : buffer.data(),
                                           static_cast<std::uint16_t>(buffer.size()), nullptr);
      break;
    }
    case 4: {
      std::uint8_t address[6] = {};
      status = lan40g_aq_access_mac_address(hw, false, address, nullptr);
      break;
    }
    default: {
      std::uint64_t timeout = 0;
      status = lan40g_aq_request_resource(hw, 1, 1, 0, &timeout, nullptr);
      Check(std::find(std::begin(kCodes), std::end(kCodes), status) != std::end(kCodes), "a status of no code");
      status = lan40g_aq_release_resource(hw, 1, 0, nullptr);
      break;
    }
  }
  Check(std::find(std::begin(kCodes), std::end(kCodes), status) != std::end(kCodes), "a status of no code");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  static fuzz::Lan40gContext* const context = [&run] {
    auto* made = new fuzz::Lan40gContext(ReadRegister, WriteRegister);
    run.Keep();
    return made;
  }();
  run.BeginInput();
  const fuzz::Lan40gPollsRestore restore;

  const std::uint8_t settings = data[0];
  const std::uint8_t sizes = data[1];
  lan40g_polls.asq_timeout_us = 10u * data[2];
  lan40g_polls.srctl_done = 2;

  context->Reset();
  lan40g_hw* const hw = context->hw();
  const std::uint16_t entries = static_cast<std::uint16_t>((settings & 0xF) + 1);
  hw->num_asq_entries = entries;
  hw->num_arq_entries = entries;
  hw->arq_buf_size = kBufferSizes[sizes & 0xF];
  hw->asq_buf_size = kBufferSizes[sizes >> 4];
  if ((settings & 0x10) != 0) hw->device_id = 0x590A;
  hw->alternate_register_set = (settings >> 6) & 1;
  if ((settings & 0x80) != 0) hw->mac_type = LAN40G_MAC_VF;
  hw->debug_mask = 0;

  Firmware firmware;
  firmware.data = data;
  firmware.size = size;
  firmware.at = kHeader;
  firmware.hw = hw;
  gFirmware = &firmware;

  if ((settings & 0x20) != 0) {
    // The version command's answer comes first in the stream.
    firmware.script.mode = firmware.Byte();
    firmware.script.head = firmware.Byte();
    firmware.script.retval = firmware.Word();
    firmware.script.datalen = firmware.Word();
    firmware.script.flags = firmware.Word();
    const std::int32_t status = lan40g_init_admin_queue(hw);
    Check(OneOf(status, {LAN40G_SUCCESS, LAN40G_ERR_ADMIN_QUEUE_FULL, LAN40G_ERR_ADMIN_QUEUE_ERROR,
                         LAN40G_ERR_ADMIN_QUEUE_TIMEOUT, LAN40G_ERR_FIRMWARE_API_VERSION}),
          "a start status outside its set");
    Check((status == LAN40G_SUCCESS) == (hw->asq.count != 0 && hw->arq.count != 0), "a failed start left a ring");
    if (status == LAN40G_SUCCESS) Check(hw->api_maj_ver == 1 && hw->api_min_ver == 0, "a start on another API");
  } else {
    lan40g_set_admin_queue_registers(hw);
    Check(lan40g_init_send_queue(hw) == LAN40G_SUCCESS, "the send ring did not come up");
    Check(lan40g_init_receive_queue(hw) == LAN40G_SUCCESS, "the receive ring did not come up");
  }
  CheckIndexes(hw);

  std::uint32_t with_callback = 0;
  while (firmware.at < size) {
    switch (firmware.Byte() % 6) {
      case 0:
        Send(firmware, &with_callback);
        break;
      case 1:
        Receive(firmware);
        break;
      case 2: {
        const std::uint16_t opcode = firmware.Word();
        const std::uint16_t retval = firmware.Word();
        const std::uint16_t datalen = firmware.Word();
        const std::uint16_t flags = firmware.Word();
        const std::uint8_t fill = firmware.Byte();
        firmware.Post(opcode, retval, datalen, flags, fill, firmware.Byte());
        break;
      }
      case 3:
        firmware.registers[hw->asq.head] = firmware.Byte();
        break;
      case 5:
        Wrapper(firmware);
        break;
      default:
        if (hw->asq.count != 0) {
          const std::uint16_t free = lan40g_clean_send_queue(hw);
          Check(free < hw->asq.count, "more free slots than the ring has");
        }
        break;
    }
    CheckIndexes(hw);
    Check(firmware.callbacks <= with_callback, "a callback without its command");
  }

  Check(lan40g_shutdown_admin_queue(hw) == LAN40G_SUCCESS, "the shutdown failed");
  Check(hw->asq.count == 0 && hw->arq.count == 0, "a ring left up");
  gFirmware = nullptr;
  run.CheckNothingLeftOnRun();
  return 0;
}
