// Decoding the firmware status words into one labelled line per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "report/fw_status.h"

// The output the decoding is given; the longest decoding fits in it.
constexpr std::size_t kFwStatusDecodeSize = 4096;

// Writes the decoded text of the five words to output; returns its length,
// or 0 when output is missing or the text does not fit with its terminator.
std::size_t DecodeFwStatus(std::uint32_t fwsts1, std::uint32_t fwsts6, std::uint32_t fwsts2, std::uint32_t fwsts3,
                           std::uint32_t fwsts4, char* output, std::size_t output_size);

// The pieces of the decoding; each appends its lines to text and returns 0
// or the formatting failure.
[[nodiscard]] int DecodeFuseStatus(std::uint32_t fwsts4, std::uint32_t fwsts3, std::string& text);
[[nodiscard]] int DecodeFwStatus2(std::uint32_t fwsts2, std::string& text);
[[nodiscard]] int DecodePhaseStatus(std::uint32_t fwsts2, std::string& text);

// Length of the longest text any register set decodes to.
std::size_t LongestFwStatusDecoding();

// The six words in hexadecimal, then their decoding, at level 0.
void PrintFwStatus(const FwStatusSet& status);
