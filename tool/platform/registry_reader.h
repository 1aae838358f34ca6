// Small registry readers.
#pragma once

#include <cstdint>

// Reads a 16-bit number under HKEY_LOCAL_MACHINE: a DWORD value's low word,
// or the number a string value starts with. 0 (the key's close result) or
// the registry's error code; ERROR_UNSUPPORTED_TYPE for a value of another
// type. When the open or the read fails, or the type is refused, the
// number is left as it was.
[[nodiscard]] long ReadRegistryNumber(const char* key, const char* value_name, std::int16_t* number);
