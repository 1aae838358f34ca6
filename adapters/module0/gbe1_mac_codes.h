// The gigabit module's MAC codes: the number the module derives from the
// shared code's MAC type (gbe1_i.cpp) and by which its operations choose
// what to do, one per chip, and the groups of codes the operations speak
// of. Codes grow with the controller generation, so a group "from X" takes
// every later code too. Nothing outside this header compares a code with a
// number.
#pragma once

#include <cstdint>

// ---- one code per chip, named as the shared code names its MAC types -----------------------------
constexpr std::uint32_t GBE1_CODE_NONE = 0;  // no gigabit MAC type: the module does not take the device
constexpr std::uint32_t GBE1_CODE_KELBIN = 1;
constexpr std::uint32_t GBE1_CODE_PLIMSBY = 3;
constexpr std::uint32_t GBE1_CODE_COBBET = 6;
constexpr std::uint32_t GBE1_CODE_LOMREY = 7;
constexpr std::uint32_t GBE1_CODE_FENLOW = 8;  // fenlow, fenlow_2, grisby, grisby_2
constexpr std::uint32_t GBE1_CODE_SARROW = 11;  // sarrow, sarrow_2
constexpr std::uint32_t GBE1_CODE_NESSIL = 13;  // nessil, nessil_2
constexpr std::uint32_t GBE1_CODE_DUNVICK = 20;  // dunvick, dunvick_2
constexpr std::uint32_t GBE1_CODE_OMBREY = 30;
constexpr std::uint32_t GBE1_CODE_RALVO = 31;  // ralvo, hawdon
constexpr std::uint32_t GBE1_CODE_PRATTONLAN = 40;
constexpr std::uint32_t GBE1_CODE_BALTREELAN = 50;
constexpr std::uint32_t GBE1_CODE_BALTREELAN_2 = 51;
constexpr std::uint32_t GBE1_CODE_TOLLANDLAN = 52;
constexpr std::uint32_t GBE1_CODE_STRELLLAN = 53;
constexpr std::uint32_t GBE1_CODE_STRELL2LAN = 54;
constexpr std::uint32_t GBE1_CODE_STRELL_YORVEL = 55;
constexpr std::uint32_t GBE1_CODE_CHIPSET_END = 56;  // the chipset family's range ends here; no MAC type takes it
constexpr std::uint32_t GBE1_CODE_PELLAM = 60;
constexpr std::uint32_t GBE1_CODE_CALBRIN = 62;
constexpr std::uint32_t GBE1_CODE_CALBRIN_VF = 63;
constexpr std::uint32_t GBE1_CODE_TREVANT = 64;
constexpr std::uint32_t GBE1_CODE_TAMSIN = 65;
constexpr std::uint32_t GBE1_CODE_TAMSIN_VF = 66;
constexpr std::uint32_t GBE1_CODE_WEXLEY = 67;
constexpr std::uint32_t GBE1_CODE_FENNICK = 68;
constexpr std::uint32_t GBE1_CODE_WRENBY = 69;

// Every code a MAC type maps to, in order; each generation starts a line.
inline constexpr std::uint32_t kGbe1MacCodes[] = {
    GBE1_CODE_KELBIN, GBE1_CODE_PLIMSBY, GBE1_CODE_COBBET, GBE1_CODE_LOMREY, GBE1_CODE_FENLOW, GBE1_CODE_SARROW,
    GBE1_CODE_NESSIL,
    GBE1_CODE_DUNVICK, GBE1_CODE_OMBREY, GBE1_CODE_RALVO, GBE1_CODE_PRATTONLAN, GBE1_CODE_BALTREELAN,
    GBE1_CODE_BALTREELAN_2, GBE1_CODE_TOLLANDLAN, GBE1_CODE_STRELLLAN, GBE1_CODE_STRELL2LAN, GBE1_CODE_STRELL_YORVEL,
    GBE1_CODE_PELLAM, GBE1_CODE_CALBRIN, GBE1_CODE_CALBRIN_VF,
    GBE1_CODE_TREVANT, GBE1_CODE_TAMSIN, GBE1_CODE_TAMSIN_VF, GBE1_CODE_WEXLEY, GBE1_CODE_FENNICK, GBE1_CODE_WRENBY,
};

// ---- generations and families ----------------------------------------------------------------------
// 1 below dunvick, 2 from dunvick through the chipset family, 3 pellam and
// calbrin, 4 from trevant.
constexpr std::uint32_t Gbe1Generation(std::uint32_t code) {
  return code < GBE1_CODE_DUNVICK ? 1 : code < GBE1_CODE_PELLAM ? 2 : code < GBE1_CODE_TREVANT ? 3 : 4;
}
// The first generation, kelbin to nessil.
constexpr bool Gbe1IsEarly(std::uint32_t code) { return Gbe1Generation(code) == 1; }
// The two first MACs: a gap in the register window, the MDIO lines behind
// extended control, no LED control register, no I/O decoding asked for.
constexpr bool Gbe1IsOldMac(std::uint32_t code) { return code < GBE1_CODE_COBBET; }
// The MACs integrated in the chipset, whose NVM sits in the chipset's flash.
constexpr bool Gbe1IsChipset(std::uint32_t code) {
  return code >= GBE1_CODE_BALTREELAN && code <= GBE1_CODE_CHIPSET_END;
}
// The chipset MACs before tollandlan.
constexpr bool Gbe1IsBaltreelan(std::uint32_t code) {
  return code == GBE1_CODE_BALTREELAN || code == GBE1_CODE_BALTREELAN_2;
}
// Tollandlan and the strell MACs.
constexpr bool Gbe1IsLaterChipset(std::uint32_t code) {
  return code >= GBE1_CODE_TOLLANDLAN && code <= GBE1_CODE_STRELL_YORVEL;
}
// The strell MACs: their NVM and LEDs sit behind the chipset's flash controller.
constexpr bool Gbe1IsStrell(std::uint32_t code) {
  return code >= GBE1_CODE_STRELLLAN && code <= GBE1_CODE_STRELL_YORVEL;
}
// Ombrey and ralvo: the NVM may live in the controller-managed flash, the
// size word is word 0x0F, the driver-loaded bit sits in the semaphore.
constexpr bool Gbe1IsOmbreyFamily(std::uint32_t code) {
  return code == GBE1_CODE_OMBREY || code == GBE1_CODE_RALVO;
}
// Generation 4: the later server family and the integrated-NVM parts.
constexpr bool Gbe1IsLaterServer(std::uint32_t code) { return Gbe1Generation(code) == 4; }
// Calbrin and every later code (its virtual function included).
constexpr bool Gbe1IsCalbrinOrLater(std::uint32_t code) { return code >= GBE1_CODE_CALBRIN; }
// The physical functions of the later server family with an external NVM.
constexpr bool Gbe1IsTrevantFamily(std::uint32_t code) {
  return code == GBE1_CODE_TREVANT || code == GBE1_CODE_TAMSIN || code == GBE1_CODE_WEXLEY;
}
// The parts whose NVM is integrated (with an optional external flash).
constexpr bool Gbe1HasIntegratedNvm(std::uint32_t code) { return code >= GBE1_CODE_FENNICK; }
// The virtual functions, served by the virtual-function filler.
constexpr bool Gbe1IsVirtualFunction(std::uint32_t code) {
  return code == GBE1_CODE_CALBRIN_VF || code == GBE1_CODE_TAMSIN_VF;
}

// ---- features ----------------------------------------------------------------------------------------
// MAC registers through the PCI configuration-space window.
constexpr bool Gbe1HasCsrWindow(std::uint32_t code) {
  return code == GBE1_CODE_STRELL2LAN || code == GBE1_CODE_STRELL_YORVEL || Gbe1IsLaterServer(code);
}
// The codes an open goes on with through the configuration window when it
// was asked for BAR 0's window and has none; the chipset family (54, 55)
// takes the window only when asked for it.
constexpr bool Gbe1RunsOnCsrWindowAlone(std::uint32_t code) { return Gbe1IsLaterServer(code); }
// A parallel flash, erased only whole.
constexpr bool Gbe1HasParallelFlash(std::uint32_t code) {
  return code < GBE1_CODE_SARROW && code != GBE1_CODE_LOMREY;
}
// A serial flash behind the FLA lines, erased by the generic serial erase
// (ombrey by its own).
constexpr bool Gbe1HasSerialFlash(std::uint32_t code) {
  return !Gbe1HasParallelFlash(code) && Gbe1Generation(code) <= 2 && !Gbe1IsChipset(code);
}
// No flash to reach: the flash slots stay empty, images go to the shadow RAM.
constexpr bool Gbe1HasNoFlash(std::uint32_t code) { return code == GBE1_CODE_WEXLEY || code == GBE1_CODE_WRENBY; }
// The EEPROM size word that the size-word operations compute and check.
constexpr bool Gbe1HasEepromSizeWord(std::uint32_t code) {
  return code >= GBE1_CODE_NESSIL && code <= GBE1_CODE_DUNVICK;
}
// The alternative MAC address area of the NVM.
constexpr bool Gbe1HasAltMacArea(std::uint32_t code) { return code >= GBE1_CODE_TAMSIN; }
// The NVM image version that stands for the firmware version.
constexpr bool Gbe1HasNvmImageVersion(std::uint32_t code) {
  return code >= GBE1_CODE_TAMSIN && code <= GBE1_CODE_WEXLEY;
}
// An MSI-X window.
constexpr bool Gbe1HasMsixWindow(std::uint32_t code) {
  return code == GBE1_CODE_RALVO || Gbe1Generation(code) >= 3;
}
// Manageability firmware that may be enabled.
constexpr bool Gbe1HasManageability(std::uint32_t code) {
  return code == GBE1_CODE_RALVO || Gbe1Generation(code) >= 3;
}
// Receive pools (virtualisation mode).
constexpr bool Gbe1HasVmdq(std::uint32_t code) {
  return code == GBE1_CODE_TOLLANDLAN || Gbe1Generation(code) >= 3;
}
// Virtual functions of its own that the physical function enables and finds.
constexpr bool Gbe1HostsVirtualFunctions(std::uint32_t code) { return code == GBE1_CODE_CALBRIN; }
// IPsec offload.
constexpr bool Gbe1HasIpsec(std::uint32_t code) { return code == GBE1_CODE_CALBRIN; }
// Congestion notification (BCN).
constexpr bool Gbe1HasCongestionNotification(std::uint32_t code) { return code == GBE1_CODE_CALBRIN; }
// IEEE 1588 time synchronisation.
constexpr bool Gbe1HasTimeSync(std::uint32_t code) {
  return code == GBE1_CODE_RALVO || code == GBE1_CODE_TOLLANDLAN || code == GBE1_CODE_CALBRIN ||
         Gbe1IsLaterServer(code);
}
// Link security (the Wiresafe set-up).
constexpr bool Gbe1HasLinkSecurity(std::uint32_t code) {
  return code == GBE1_CODE_TOLLANDLAN || code == GBE1_CODE_STRELLLAN || code == GBE1_CODE_STRELL2LAN ||
         code == GBE1_CODE_CALBRIN;
}
// The jumbo-frame workaround of the last strell MACs.
constexpr bool Gbe1NeedsJumboWorkaround(std::uint32_t code) {
  return code == GBE1_CODE_STRELL2LAN || code == GBE1_CODE_STRELL_YORVEL;
}
// The K1 power state.
constexpr bool Gbe1HasK1(std::uint32_t code) { return code >= GBE1_CODE_STRELL2LAN; }
// The MAC control bit the generic API sets.
constexpr bool Gbe1HasMacControlBit(std::uint32_t code) { return code >= GBE1_CODE_STRELL_YORVEL; }
// The mPHY beside the copper PHY, with its GbE modes.
constexpr bool Gbe1HasMphy(std::uint32_t code) { return code == GBE1_CODE_WEXLEY; }
// Energy-efficient Ethernet.
constexpr bool Gbe1HasEee(std::uint32_t code) { return code >= GBE1_CODE_TAMSIN; }
// A thermal sensor, and the hardware LED blink.
constexpr bool Gbe1HasThermalSensor(std::uint32_t code) { return code >= GBE1_CODE_TAMSIN; }
