// The module's tests fit and open one simulated controller at a time.
#pragma once

#include "lan1g/support/gbe1_controller.h"

namespace gbe1_test {

using test::DeviceIdOfCode;
using test::LongNvmImage;
using test::NvmImage;
using Gbe1Test = test::Gbe1ControllerTest;

}  // namespace gbe1_test
