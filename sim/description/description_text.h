// A cheap look at a description's bytes before the TOML parser reads them.
// The parser trusts some of its input (it asserts on a table header with no
// key, misreads non-ASCII characters where it expects white space or a key,
// and recurses once per nesting level), so the text is checked for what the
// parser cannot take: bad UTF-8, non-ASCII bytes outside strings and
// comments, keys and headers that are cut short, and too much nesting or too
// many keys and values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sim/core/limits.h"

namespace sim {

struct TextProblem {
  std::size_t line = 0;
  std::size_t column = 0;  // in characters, from 1
  std::string message;
};

// The first problem of the text, if any.
std::optional<TextProblem> CheckDescriptionText(std::string_view text);

}  // namespace sim
