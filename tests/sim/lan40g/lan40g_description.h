// Descriptions for the 40-gigabit model's kind tests: one [[adapter]] entry
// of a physical function, and the check that bad keys are refused by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "sim/machine.h"

namespace lan40g_sim_test {

inline std::string Lan40gEntry(std::uint32_t bus, std::uint32_t function, const std::string& keys = "") {
  return "[[adapter]]\nbus = " + std::to_string(bus) + "\ndevice = 0\nfunction = " + std::to_string(function) +
         "\nmodel = \"lan40g\"\ndevice_id = 0x5900\n" + keys;
}

struct RefusedKeys {
  const char* keys;
  const char* error;  // what the refusal says
};

// 02:00.0 with each case's keys is refused with its text.
inline void ExpectRefusedKeys(std::span<const RefusedKeys> cases) {
  for (const RefusedKeys& c : cases) {
    SCOPED_TRACE(c.keys);
    sim::Machine refused;
    const std::string error = refused.LoadDescription(Lan40gEntry(2, 0, c.keys), "m.toml");
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace lan40g_sim_test
