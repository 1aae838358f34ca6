// A generation's table of the blocks an NVM update keeps, against its rows
// as the NVM layout gives them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "shared/lan10g/lan10g_nvm.h"

namespace lan10g_test {

// Word, class, pointer, offset, size, mask.
using ProtectedRow = std::array<std::uint32_t, 6>;

inline void ExpectProtectedRows(std::span<const lan10g_protected_block> table, std::span<const ProtectedRow> rows) {
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const lan10g_protected_block& block = table[i];
    EXPECT_EQ(block.word_address, rows[i][0]);
    EXPECT_EQ(block.kind, rows[i][1]);
    EXPECT_EQ(block.is_pointer, rows[i][2]);
    EXPECT_EQ(block.offset, rows[i][3]);
    EXPECT_EQ(block.size, rows[i][4]);
    EXPECT_EQ(block.mask, rows[i][5]);
    EXPECT_EQ(block.data, nullptr);
  }
}

}  // namespace lan10g_test
