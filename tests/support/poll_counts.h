// A layer's poll counts against the table of the figures they hold by
// default: each row's count holds its figure, and the rows name every count
// once, so a count added without its figure fails here. Tests shorten counts
// for a while through test::ScopedRestore (support/operations_guard.h).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace test {

template <typename Counts>
struct PollFigure {
  const char* name;
  std::uint32_t Counts::*count;
  std::uint32_t figure;
};

template <typename Counts, std::size_t N>
void ExpectPollFigures(const Counts& counts, const PollFigure<Counts> (&rows)[N]) {
  static_assert(sizeof(Counts) == N * sizeof(std::uint32_t), "a row for every count");
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(counts.*rows[i].count, rows[i].figure) << rows[i].name;
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(rows[i].count, rows[j].count) << rows[i].name << " named twice";
  }
}

}  // namespace test
