// The lan10o module's PHY access on any answers: the PHY slots with any
// device and register, the identifier, identification, the link and the
// bring-up scripts, against a register window the target plays, whose MDIO
// register answers the input's bytes and whose completion bit comes when an
// input byte says. Every frame written must stay within its fields: the
// turnaround 10, a clause-22 start with a read or write, the PHY address P or
// P | f of the function, and a slot call whose device, register or PHY
// address does not fit sends nothing and answers 1; one that fits sends
// exactly its frames.
//
// Input: byte 0 the settings (bit 0 the adapter is function 1), byte 1 the
// PHY type byte and byte 2 the PHY address byte the EEPROM gives, then steps,
// each an operation byte (modulo 9) and its operands (0 once the input has
// run out):
//   0 ReadPhyRegister16 (register: 16 bits, and bit 0 of a byte adds 0x10000);
//   1 ReadPhyRegister16Ex (device byte, register as above);
//   2 WritePhyRegister16 (register, 16-bit value); 3 WritePhyRegister16Ex
//   (device byte, register, value); 4 GetPhyId; 5 the link state and what
//   changed; 6 identification again; 7 the PHY reset; 8 the PHY set-up of the
//   open.
// Each read of the MDIO register answers the next two input bytes, each read
// of its status register the next byte (bit 0: complete).
//
// The adapter is opened once for the run without hardware work; each input
// starts from its context as the open left it, with no PHY identified.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_flash.h"
#include "adapters/module4/lan10o_i_devices.h"
#include "adapters/module4/lan10o_i_link.h"
#include "adapters/module4/lan10o_phy.h"
#include "adapters/module4/lan10o_phy_bringup.h"
#include "adapters/module4/lan10o_polls.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "lan10o_board.h"
#include "sim/hardware/device_access.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kBus = 0x25;
constexpr std::uint32_t kWindow = 0xF2100000;
using lan10o_fuzz::kSection2;
using lan10o_fuzz::kWords;

using Input = fuzz::Stream;

// The register window: the EEPROM controller answers at once from `words`;
// the indirect windows reach a plain store, but the MDIO register, which
// logs each frame and answers the input, and its status register, which
// answers the input.
struct PlayedWindow {
  std::vector<std::uint16_t> words = std::vector<std::uint16_t>(kWords, 0);
  std::map<std::uint32_t, std::uint32_t> indirect;
  std::uint32_t direct[kWords / 4 * 4] = {};
  std::vector<std::uint32_t> frames;
  Input* in = nullptr;

  sim::DeviceAccess Access() {
    return sim::DeviceAccess{
        .read = [this](std::uint64_t offset, int) { return Read(static_cast<std::uint32_t>(offset)); },
        .write = [this](std::uint64_t offset, std::uint64_t value,
                        int) { Write(static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(value)); },
        .peek = {}};
  }

 private:
  std::uint32_t Read(std::uint32_t offset) {
    offset &= 0xFFC;
    if (offset == 0x54 || offset == 0x5C) {
      const std::uint32_t reg = direct[(offset - 4) / 4];
      if (reg == LAN10O_IR_MDIO) return (indirect[reg] & 0xFFFF0000u) | (in != nullptr ? in->Half() : 0u);
      if (reg == LAN10O_IR_MDIO_STATUS) return in != nullptr ? in->Byte() : 0u;
      return indirect[reg];
    }
    return direct[offset / 4];
  }
  void Write(std::uint32_t offset, std::uint32_t value) {
    offset &= 0xFFC;
    direct[offset / 4] = value;
    if (offset == 0x20) {
      // The EEPROM controller: a read puts the word in 0x24, a write takes it; done at once.
      const std::uint32_t word = value & 0xFFFF;
      if ((value & 0x10000) != 0) direct[0x24 / 4] = word < words.size() ? words[word] : 0xFFFF;
      if ((value & 0x20000) != 0 && word < words.size()) words[word] = static_cast<std::uint16_t>(direct[0x24 / 4]);
      direct[0x20 / 4] = word;
    } else if (offset == 0x54 || offset == 0x5C) {
      const std::uint32_t reg = direct[(offset - 4) / 4];
      indirect[reg] = value;
      if (reg == LAN10O_IR_MDIO) frames.push_back(value);
    }
  }
};

// The PHY type and address bytes of `function` in section 2, its checksum right.
std::vector<std::uint16_t> Image(std::uint8_t type, std::uint8_t address, std::uint32_t function) {
  std::vector<std::uint16_t> image = lan10o_fuzz::ChainedSections();
  const int shift = (function & 1) == 0 ? 8 : 0;
  image[kSection2 + 12] = static_cast<std::uint16_t>(type << shift);
  image[kSection2 + 56] = static_cast<std::uint16_t>(address << shift);
  lan10o_fuzz::SumSection2(image);
  return image;
}

class Device {
 public:
  static Device& Get() {
    static Device* const device = new Device(fuzz::RunMachine::Get());
    return *device;
  }
  HwlAdapter* adapter() const { return adapter_; }
  PlayedWindow& window() { return window_; }
  // The context as the open left it: each input starts from it.
  const Lan10oContext& opened() const { return opened_; }

 private:
  explicit Device(fuzz::RunMachine& run) : plugged_(run.machine, kBus, 0, 0, LAN10O_VENDOR_ID, LAN10O_DEVICE_ID_0) {
    window_.words = Image(1, 0, 0);
    lan10o_fuzz::PlugAndOpen(run, plugged_, kBus, kWindow, window_.Access(), adapter_);
    // A frame that never completes or a firmware that never comes costs a few polls, not seconds.
    gLan10oPolls.MdioCompletion = 4;
    gLan10oPolls.PhyCoreReset = 3;
    gLan10oPolls.PhyFirmwareState = 3;
    gLan10oPolls.PhyHeartbeat = 2;
    gLan10oPolls.PhyHeartbeatType9 = 2;
    opened_ = *Lan10oCtx(adapter_);
    run.Keep();
  }

  fuzz::PluggedFunction plugged_;
  PlayedWindow window_;
  HwlAdapter* adapter_ = nullptr;
  Lan10oContext opened_{};
};

// Every frame: turnaround 10, a start of clause 22 (read or write) or 45, at
// the PHY's address P or P | 1 (a device of 32 to 63 names the port's PHY
// beside it).
void CheckFrames(const Lan10oContext* context, const std::vector<std::uint32_t>& frames) {
  for (const std::uint32_t frame : frames) {
    fuzz::Check((frame >> 16 & 3) == 2, "a frame without its turnaround");
    const std::uint32_t start = frame >> 30;
    const std::uint32_t op = frame >> 28 & 3;
    fuzz::Check(start == 0 || (start == 1 && (op == 1 || op == 2)), "a frame with another start or operation");
    const std::uint32_t address = frame >> 23 & 0x1F;
    fuzz::Check(context->phy.address < 32, "a frame for a PHY address past the field");
    fuzz::Check(address == context->phy.address || address == (context->phy.address | 1u), "a frame for another PHY");
  }
}

// A slot call with (device, register) sends exactly its frames, or none and answers 1.
void CheckCall(const Lan10oContext* context, const std::vector<std::uint32_t>& frames, HWL_STATUS status,
               std::uint32_t device, std::uint32_t reg, bool write, std::uint16_t value) {
  const bool clause22 = context->phy.clause22 != 0;
  const bool fits = context->phy.address < 32 && (clause22 ? reg < 32 : device < 64 && reg <= 0xFFFF);
  if (!fits) {
    fuzz::Check(frames.empty() && status == 1, "an argument past its field sent a frame");
    return;
  }
  if (context->phy.type == 0) return;  // identification failed: nothing was sent
  const std::uint32_t p = context->phy.address << 23;
  if (clause22) {
    const std::uint32_t frame = 0x40000000u | (write ? 0x10000000u | value : 0x20000000u) | p | reg << 18 | 0x20000;
    fuzz::Check(frames == std::vector<std::uint32_t>{frame}, "a clause-22 frame is not the call's");
    return;
  }
  const std::uint32_t address = p | device << 18 | 0x20000 | reg;
  const std::uint32_t second = p | device << 18 | 0x20000 | (write ? 0x10000000u | value : 0x30000000u);
  const bool whole = frames == std::vector<std::uint32_t>{address, second};
  const bool cut = frames == std::vector<std::uint32_t>{address} && status == HWL_TIMEOUT_ERROR;
  fuzz::Check(whole || cut, "clause-45 frames are not the call's");
}

std::uint32_t Register(Input& in) {
  const std::uint32_t reg = in.Half();
  return (in.Byte() & 1) != 0 ? reg | 0x10000 : reg;
}

void Run(HwlAdapter* adapter, PlayedWindow& window, Input& in) {
  Lan10oContext* context = Lan10oCtx(adapter);
  while (in.more()) {
    const std::uint32_t op = in.Byte() % 9;
    std::uint32_t device = 1;
    std::uint32_t reg = 0;
    std::uint16_t value = 0;
    bool write = false;
    bool call = true;
    window.frames.clear();
    HWL_STATUS status = HWL_SUCCESS;
    switch (op) {
      case 0:
        reg = Register(in);
        status = HwlReadPhyRegister16(adapter, reg, &value);
        break;
      case 1:
        device = in.Byte();
        reg = Register(in);
        status = HwlReadPhyRegister16Ex(adapter, device, reg, &value);
        break;
      case 2:
        reg = Register(in);
        value = in.Half();
        write = true;
        status = HwlWritePhyRegister16(adapter, reg, value);
        break;
      case 3:
        device = in.Byte();
        reg = Register(in);
        value = in.Half();
        write = true;
        status = HwlWritePhyRegister16Ex(adapter, device, reg, value);
        break;
      case 4: {
        call = false;
        std::uint32_t id = 0;
        (void)HwlGetPhyId(adapter, &id);
        break;
      }
      case 5: {
        call = false;
        HwlLinkState state{};
        (void)HwlGetLinkState(adapter, &state);
        (void)HwlHasLinkStateChanged(adapter);
        break;
      }
      case 6:
        call = false;
        context->phy = {};
        (void)_HwlLan10oIdentifyPhy(adapter);
        fuzz::Check(context->phy.type <= LAN10O_PHY_TYPE_MAX, "a PHY type above the largest");
        break;
      case 7:
        call = false;
        (void)_HwlLan10oResetPhy(adapter);
        break;
      default:
        call = false;
        (void)_HwlLan10oInitializePhy(adapter);
        break;
    }
    if (context->phy.address < 32) CheckFrames(context, window.frames);
    if (call) CheckCall(context, window.frames, status, device, reg, write, value);
    if (context->phy.address >= 32) fuzz::Check(window.frames.empty(), "a frame for a PHY address past the field");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  Device& device = Device::Get();
  fuzz::RunMachine::Get().BeginInput();
  Input in(data, size);
  const std::uint8_t settings = in.Byte();
  const std::uint8_t type = in.Byte();
  const std::uint8_t address = in.Byte();
  HwlAdapter* adapter = device.adapter();
  Lan10oContext* context = Lan10oCtx(adapter);
  *context = device.opened();
  context->function = settings & 1;
  PlayedWindow& window = device.window();
  window.words = Image(type, address, context->function);
  window.indirect.clear();
  window.in = &in;
  context->eeprom = {};
  context->phy = {};
  Run(adapter, window, in);
  window.in = nullptr;
  fuzz::RunMachine::Get().CheckNothingLeftOnRun();
  return 0;
}
