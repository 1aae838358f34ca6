// Small registry readers.
#pragma once

#include <cstdint>

// Reads a number under HKEY_LOCAL_MACHINE; 0 or the registry's error code.
long ReadRegistryNumber(const char* key, const char* value_name, std::int16_t* number);
