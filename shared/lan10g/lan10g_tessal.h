// The operation set of the tessal generation.
#pragma once

#include <cstdint>

#include "lan10g_hw.h"

[[nodiscard]] std::int32_t lan10g_init_ops_tessal(lan10g_hw* hw);
