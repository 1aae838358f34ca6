// The gigabit shared code's fiber and SerDes link checks against a partner
// that sends anything: the dunvick family's SerDes state machine and the
// generic fiber and SerDes checks, called in any order, over any sequence
// of receive configuration words and status bits.
//
// Input: one byte of settings (bits 0-2 the SerDes state to start from, 4-7
// being none of the four; bits 3-4 the flow-control mode, 3 standing for a
// mode no table knows; bit 5 autonegotiation on; bit 6 the fiber's signal
// pin set), then steps. A step is one byte: bits 0-1 the check (0 and 1 the
// dunvick one, 2 the generic fiber one, 3 the generic SerDes one), bit 2
// device status shows link up, bit 3 the PCS reports autonegotiation
// complete, bits 4-5 the partner's pause bits. Every read of the receive
// configuration word takes the next input byte (bit 0 sync, bit 1 /C/
// received, bit 2 invalid symbols, bits 3-7 the partner's ability bits 5-9);
// when the input has run out it reads 0 (no sync).
//
// After each dunvick check the state is one of the four and
// `serdes_has_link` agrees with it (up in AN_UP and FORCED_UP only); a
// failed check (only a flow-control mode no table knows) keeps the state;
// entering FORCED_UP forces the link without autonegotiation, leaving it
// for AN_PROG puts the negotiated configuration word back. The generic
// checks never move the state.
#include <cstddef>
#include <cstdint>
#include <map>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan1g_context.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_dunvick_mac.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kCtrl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kTxcw = 0x0178;
constexpr std::uint32_t kRxcw = 0x0180;
constexpr std::uint32_t kPcsLinkStatus = 0x420C;
constexpr std::uint32_t kPcsAdvertisement = 0x4218;
constexpr std::uint32_t kPcsPartnerAbility = 0x421C;

constexpr std::uint32_t kCtrlFullDuplex = 0x00000001;
constexpr std::uint32_t kCtrlSetLinkUp = 0x00000040;
constexpr std::uint32_t kCtrlSignal = 0x00080000;
constexpr std::uint32_t kStatusLinkUp = 0x2;
constexpr std::uint32_t kRxcwSync = 0x40000000;
constexpr std::uint32_t kRxcwConfigWords = 0x20000000;
constexpr std::uint32_t kRxcwInvalid = 0x08000000;
constexpr std::uint32_t kTxcwAutoneg = 0x80000000;
constexpr std::uint32_t kNegotiatedTxcw = 0x800001A0;  // what the link set-up left in txcw

// The controller's registers as the checks see them: a plain store, with
// status, the receive word and the PCS answering from the input.
struct Bench {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::uint8_t step = 0;
  std::map<std::uint32_t, std::uint32_t> registers;
};

Bench* gBench = nullptr;

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Bench& bench = *gBench;
  switch (offset) {
    case kStatus:
      *value = (bench.step & 0x04) != 0 ? kStatusLinkUp : 0;
      return 0;
    case kRxcw: {
      const std::uint8_t word = bench.at < bench.size ? bench.data[bench.at++] : 0;
      *value = ((word & 0x01) != 0 ? kRxcwSync : 0) | ((word & 0x02) != 0 ? kRxcwConfigWords : 0) |
               ((word & 0x04) != 0 ? kRxcwInvalid : 0) | static_cast<std::uint32_t>(word >> 3) << 5;
      return 0;
    }
    case kPcsLinkStatus:
      *value = (bench.step & 0x08) != 0 ? 0x10001 : 0;
      return 0;
    case kPcsPartnerAbility:
      *value = static_cast<std::uint32_t>((bench.step >> 4) & 0x3) << 7;
      return 0;
    default:
      *value = bench.registers[offset];
      return 0;
  }
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  gBench->registers[offset] = value;
  return 0;
}

bool UpState(std::uint32_t state) {
  return state == LAN1G_SERDES_LINK_AUTONEG_COMPLETE || state == LAN1G_SERDES_LINK_FORCED_UP;
}

void CheckDunvickStep(const lan1g_hw& hw, const Bench& bench, std::uint32_t before, std::int32_t status) {
  const std::uint32_t state = hw.mac.serdes_link_state;
  fuzz::Check(status == 0 || status == LAN1G_ERR_CONFIG, "dunvick: a status outside its set");
  fuzz::Check(state <= LAN1G_SERDES_LINK_FORCED_UP, "dunvick: a state outside the four");
  fuzz::Check(hw.mac.serdes_has_link == UpState(state), "dunvick: serdes_has_link disagrees with the state");
  if (status != 0) {
    fuzz::Check(state == before, "dunvick: a failed check moved the state");
    return;
  }
  const std::uint32_t ctrl = bench.registers.count(kCtrl) != 0 ? bench.registers.at(kCtrl) : 0;
  const std::uint32_t txcw = bench.registers.count(kTxcw) != 0 ? bench.registers.at(kTxcw) : 0;
  if (state == LAN1G_SERDES_LINK_FORCED_UP && before != LAN1G_SERDES_LINK_FORCED_UP) {
    fuzz::Check((ctrl & kCtrlSetLinkUp) != 0 && (ctrl & kCtrlFullDuplex) != 0 && (txcw & kTxcwAutoneg) == 0,
                "dunvick: FORCED_UP without the link forced");
  }
  if (state == LAN1G_SERDES_LINK_AUTONEG_PROGRESS && (before == LAN1G_SERDES_LINK_FORCED_UP || before > 3 ||
                                                      before == LAN1G_SERDES_LINK_DOWN)) {
    // Either the negotiated word put back, or (invalid symbols) autonegotiation re-enabled in place.
    fuzz::Check((txcw & kTxcwAutoneg) != 0, "dunvick: AN_PROG with autonegotiation off");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.KeepRecords(false);

  const std::uint8_t settings = data[0];
  Bench bench;
  bench.data = data + 1;
  bench.size = size - 1;
  bench.registers[kCtrl] = (settings & 0x40) != 0 ? kCtrlSignal : 0;
  bench.registers[kTxcw] = kNegotiatedTxcw;
  bench.registers[kPcsAdvertisement] = 0x180;
  gBench = &bench;

  {
    fuzz::Lan1gContext context(ReadRegister, WriteRegister);
    lan1g_hw* const hw = context.hw();
    hw->mac.type = lan1g_dunvick;
    lan1g_init_mac_ops_generic(hw);
    hw->phy.media_type = lan1g_media_type_internal_serdes;
    hw->mac.serdes_link_state = settings & 0x07;
    const std::uint32_t mode = (settings >> 3) & 0x03;
    hw->fc.current_mode = static_cast<lan1g_fc_mode>(mode == 3 ? 7 : mode);
    hw->fc.requested_mode = lan1g_fc_full;
    hw->mac.autoneg = (settings & 0x20) != 0;
    hw->mac.txcw = kNegotiatedTxcw;

    while (bench.at < bench.size) {
      bench.step = bench.data[bench.at++];
      const std::uint32_t before = hw->mac.serdes_link_state;
      std::int32_t status = 0;
      switch (bench.step & 0x03) {
        case 0:
        case 1:
          status = lan1g_check_for_serdes_link_dunvick(hw);
          CheckDunvickStep(*hw, bench, before, status);
          break;
        case 2:
          status = lan1g_check_for_fiber_link_generic(hw);
          fuzz::Check(status == 0 || status == LAN1G_ERR_CONFIG, "fiber: a status outside its set");
          fuzz::Check(hw->mac.serdes_link_state == before, "fiber: the generic check moved the SerDes state");
          break;
        default:
          status = lan1g_check_for_serdes_link_generic(hw);
          fuzz::Check(status == 0 || status == LAN1G_ERR_CONFIG, "SerDes: a status outside its set");
          fuzz::Check(hw->mac.serdes_link_state == before, "SerDes: the generic check moved the SerDes state");
          break;
      }
    }
    // Whatever the generic checks left, one dunvick step settles the state.
    const std::uint32_t before = hw->mac.serdes_link_state;
    CheckDunvickStep(*hw, bench, before, lan1g_check_for_serdes_link_dunvick(hw));
  }
  gBench = nullptr;
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
