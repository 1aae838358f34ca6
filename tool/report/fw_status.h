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
