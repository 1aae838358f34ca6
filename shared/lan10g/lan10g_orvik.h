// The operation set of the orvik generation.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

[[nodiscard]] std::int32_t lan10g_init_ops_orvik(lan10g_hw* hw);
