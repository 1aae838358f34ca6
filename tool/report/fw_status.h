// The engine's six firmware status words.
#pragma once

#include <cstdint>

struct FwStatusSet {
  std::uint32_t FWSTS1;
  std::uint32_t FWSTS2;
  std::uint32_t FWSTS3;
  std::uint32_t FWSTS4;
  std::uint32_t FWSTS5;
  std::uint32_t FWSTS6;
};

// Reads the six words together: from the engine messaging device's
// configuration space when it is visible, else from the SMBIOS copy.
// 0; 3 when an address is missing; the SMBIOS fallback's failure; 542 when
// FWSTS1 reads 0 or all ones.
[[nodiscard]] int ReadFwStatusRegisters(std::uint32_t* fwsts1, std::uint32_t* fwsts2, std::uint32_t* fwsts3,
                                        std::uint32_t* fwsts4, std::uint32_t* fwsts5, std::uint32_t* fwsts6);
// 0 when the engine can serve requests; the read's failure; 369 when it cannot.
[[nodiscard]] int CheckEngineFunctional();
// -FWSTS: reads the words and, when asked, prints them and their decoding; 0 or 79.
[[nodiscard]] int ShowFwStatus(std::uint32_t print);

constexpr int kErrFwStatusRead = 79;
constexpr int kErrEngineDisabled = 369;
constexpr int kErrFwStatusValue = 542;
