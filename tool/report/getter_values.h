// Writing a feature row's value text: formatting results passed on, and
// the texts of a value's numbers. WriteFeatureValue is in feature_getters.h.
#pragma once

#include <cstddef>
#include <cstdint>

// A formatting result as a getter passes it on: reported when it failed.
// Used as ReportFormatting(FormatString(value, kValueBufferSize,
// kValueBufferSize - 1, format, ...)).
[[nodiscard]] int ReportFormatting(int result);

// Writes "0x%X" of a number as the value.
[[nodiscard]] int WriteFeatureHex(char* value, std::uint32_t number);
// Writes each byte as "%02X", appended in turn to an emptied value: 3 when
// there is no value, 54 when the text does not fit; each failure is reported.
[[nodiscard]] int WriteFeatureHexBytes(char* value, const std::uint8_t* bytes, std::uint32_t count);

// One row of a value's texts: the number the engine gives, what it shows.
struct ValueText {
  std::uint32_t value;
  const char* text;
};

// The text of `value` in `table`, or `other` when the table lacks it.
template <std::size_t N>
const char* TextOf(const ValueText (&table)[N], std::uint32_t value, const char* other) {
  for (const ValueText& row : table) {
    if (row.value == value) return row.text;
  }
  return other;
}
