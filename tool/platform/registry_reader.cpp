#include "platform/registry_reader.h"

#include <cstdlib>

#include "os/registry.h"

long ReadRegistryNumber(const char* key, const char* value_name, std::int16_t* number) {
  os::HKEY handle = nullptr;
  long result = os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, key, 0, os::KEY_QUERY_VALUE, &handle);
  if (result != os::ERROR_SUCCESS) return result;
  // One byte more than the value may fill, so the text below always ends.
  char buffer[261] = {};
  os::DWORD size = 260;
  result = os::RegQueryValueExA(handle, value_name, nullptr, nullptr, reinterpret_cast<os::BYTE*>(buffer), &size);
  if (result != os::ERROR_SUCCESS) {
    os::RegCloseKey(handle);
    return result;
  }
  const bool hexadecimal = buffer[1] == 'x' || buffer[1] == 'X';
  const unsigned long parsed = std::strtoul(buffer, nullptr, hexadecimal ? 16 : 10);
  // A binary value (a DWORD) parses as no digits: its first byte is the number.
  if ((parsed & 0xFFFF) == 0) {
    *number = static_cast<std::int16_t>(static_cast<signed char>(buffer[0]));
  } else {
    *number = static_cast<std::int16_t>(parsed & 0xFFFF);
  }
  return os::RegCloseKey(handle);
}
