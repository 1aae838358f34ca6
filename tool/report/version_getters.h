// Version queries of the general client.
#pragma once

#include <cstdint>

constexpr std::uint32_t kValueBufferSize = 8192;

// The version of the image-building tool that built the firmware, as
// "%d.%d.%d.%d" into a text of kValueBufferSize bytes.
int GetPressaVersion(char* text);
// The firmware's internal build number.
int GetInternalBuildVersion(std::uint32_t* build);
