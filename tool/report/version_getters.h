// Version queries of the general client.
#pragma once

#include <cstdint>

#include "engine/wdx_transport.h"

constexpr std::uint32_t kValueBufferSize = 8192;

// General-client request headers: group in bits 0-7, command in bits 8-14.
constexpr std::uint32_t GeneralClientHeader(std::uint32_t group, std::uint32_t command) {
  return group | (command << 8);
}
// The general client's connection record, shared by its one-shot queries.
WdxConnection& GeneralClientConnection();

// The version of the image-building tool that built the firmware, as
// "%d.%d.%d.%d" into a text of kValueBufferSize bytes.
int GetPressaVersion(char* text);
// The firmware's internal build number.
int GetInternalBuildVersion(std::uint32_t* build);
