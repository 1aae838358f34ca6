// The operation set the virtual functions of every generation share.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

[[nodiscard]] std::int32_t lan10g_init_ops_vf(lan10g_hw* hw);
