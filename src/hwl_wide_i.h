// Wide unsigned arithmetic for the modules' clock steering: a 64 x 64-bit
// product kept in 128 bits and its quotient by a 64-bit divisor, clamped,
// so that scaling an untrusted time value can never wrap. The 32-bit build
// has no native 128-bit type. Not for callers of the library.
#pragma once

#include <cstdint>

struct HwlWide {
  std::uint64_t High;
  std::uint64_t Low;
};

// A 64-bit value and its two 32-bit words, as slots and register pairs
// carry them, low first.
constexpr std::uint64_t HwlJoinWords(std::uint32_t low, std::uint32_t high) {
  return (std::uint64_t{high} << 32) | low;
}
constexpr std::uint32_t HwlLowWord(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
constexpr std::uint32_t HwlHighWord(std::uint64_t value) { return static_cast<std::uint32_t>(value >> 32); }

// |value|, also of the most negative value, which has no positive twin.
constexpr std::uint64_t HwlMagnitude(std::int64_t value) {
  return value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

constexpr HwlWide HwlWideMultiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  return {.High = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), .Low = (middle << 32) | (p00 & 0xFFFFFFFF)};
}

// min(numerator / divisor, limit); a divisor of 0 gives the limit.
constexpr std::uint64_t HwlWideDivideClamped(HwlWide numerator, std::uint64_t divisor, std::uint64_t limit) {
  if (divisor == 0 || numerator.High >= divisor) return limit;  // the quotient needs more than 64 bits
  std::uint64_t remainder = numerator.High;
  std::uint64_t quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = (remainder >> 63) != 0;
    remainder = (remainder << 1) | ((numerator.Low >> bit) & 1);
    if (carry || remainder >= divisor) {
      remainder -= divisor;
      quotient |= std::uint64_t{1} << bit;
    }
  }
  return quotient < limit ? quotient : limit;
}

// A clock increment steered by `adjustment` parts in `reference` (not 0) of
// itself, kept within 1..limit: a product past 64 bits or the most negative
// adjustment saturates instead of wrapping back to a small step.
constexpr std::uint64_t HwlSteerIncrement(std::uint64_t increment, std::uint64_t reference, std::int64_t adjustment,
                                          std::uint64_t limit) {
  const std::uint64_t step =
      HwlWideDivideClamped(HwlWideMultiply(HwlMagnitude(adjustment), increment), reference, limit);
  std::uint64_t next = 0;
  if (adjustment > 0) {
    next = increment + step;
  } else {
    next = step >= increment ? 1 : increment - step;
  }
  if (next < 1) next = 1;
  return next < limit ? next : limit;
}
