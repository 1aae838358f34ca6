// The 10-gigabit module's MAC type words: module number 3 in the upper
// half, the generation in the lower, derived from the shared code's MAC
// type (lan10g_i_open.cpp). Words grow with the generation and the virtual
// functions' word lies above every physical one, so "from tessal on" takes
// the virtual functions too: the groups below compare numerically on
// purpose. Nothing outside this header compares a word with a number.
#pragma once

#include <cstdint>

constexpr std::uint32_t LAN10G_CODE_NONE = 0;  // refused: the module does not take the device
constexpr std::uint32_t LAN10G_CODE_DORRAN = 0x30001;
constexpr std::uint32_t LAN10G_CODE_VELNIK = 0x30002;
constexpr std::uint32_t LAN10G_CODE_TESSAL = 0x30003;
constexpr std::uint32_t LAN10G_CODE_ORVIK = 0x30004;
constexpr std::uint32_t LAN10G_CODE_VF = 0x30064;  // velnik's and tessal's virtual functions

// Every word a MAC type maps to, in order.
inline constexpr std::uint32_t kLan10gMacCodes[] = {LAN10G_CODE_DORRAN, LAN10G_CODE_VELNIK, LAN10G_CODE_TESSAL,
                                                    LAN10G_CODE_ORVIK, LAN10G_CODE_VF};

constexpr bool Lan10gIsDorran(std::uint32_t code) { return code == LAN10G_CODE_DORRAN; }
constexpr bool Lan10gIsVelnik(std::uint32_t code) { return code == LAN10G_CODE_VELNIK; }
constexpr bool Lan10gIsTessal(std::uint32_t code) { return code == LAN10G_CODE_TESSAL; }
// Dorran and velnik: the link reset by CTRL bit 3, no configuration window.
constexpr bool Lan10gIsEarly(std::uint32_t code) { return code < LAN10G_CODE_TESSAL; }
// Velnik and every later word: mailbox, time sync, thermal data.
constexpr bool Lan10gIsVelnikOrLater(std::uint32_t code) { return code >= LAN10G_CODE_VELNIK; }
// Tessal and every later word: one NVM shared by the functions, the
// configuration window to the registers.
constexpr bool Lan10gIsTessalOrLater(std::uint32_t code) { return code >= LAN10G_CODE_TESSAL; }
constexpr bool Lan10gIsOrvik(std::uint32_t code) { return code == LAN10G_CODE_ORVIK; }
// Orvik and every later word.
constexpr bool Lan10gIsOrvikOrLater(std::uint32_t code) { return code >= LAN10G_CODE_ORVIK; }
// The register window of 0x40000 bytes (0x20000 below it).
constexpr bool Lan10gHasLargeWindow(std::uint32_t code) { return code > LAN10G_CODE_TESSAL; }
// The virtual functions' word and above.
constexpr bool Lan10gIsVirtualWord(std::uint32_t code) { return code >= LAN10G_CODE_VF; }
