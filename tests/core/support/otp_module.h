// A simulated OTP behind an open adapter's OTP operations, the way the one
// family with OTP serves it: 4-byte units, 64 of them, 2 units per lock bit.
#pragma once

#include "hwl_internal.h"
#include "sim/devices/otp/otp.h"

namespace test {

// Gives the adapter the OTP geometry and operations 267, 268 and 273 to 276
// on `otp` (one OTP at a time); `Detach` takes them away again.
void AttachOtp(HwlAdapter* adapter, sim::Otp& otp);
void DetachOtp(HwlAdapter* adapter);

}  // namespace test
