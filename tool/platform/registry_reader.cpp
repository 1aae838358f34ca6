#include "platform/registry_reader.h"

#include <cstring>

#include "os/registry.h"

namespace {

constexpr os::DWORD kValueRoom = 260;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The number a text starts with: hexadecimal when its second character is
// 'x' or 'X' (after a "0x" prefix), else decimal; the leading digits only.
// Only the low bits are kept, so a number too large still gives its low word.
std::uint32_t LeadingNumber(const char* text) {
  const bool hexadecimal = text[0] != '\0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hexadecimal ? 16 : 10;
  if (hexadecimal && text[0] == '0') text += 2;
  std::uint32_t value = 0;
  for (; DigitValue(*text) < base; ++text) {
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(DigitValue(*text));
  }
  return value;
}

}  // namespace

long ReadRegistryNumber(const char* key, const char* value_name, std::int16_t* number) {
  if (number == nullptr) return os::ERROR_INVALID_PARAMETER;
  os::HKEY handle = nullptr;
  long result = os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, key, 0, os::KEY_QUERY_VALUE, &handle);
  if (result != os::ERROR_SUCCESS) return result;
  // One byte more than the value may fill, so a text always ends.
  char buffer[kValueRoom + 1] = {};
  os::DWORD type = os::REG_NONE;
  os::DWORD size = kValueRoom;
  result = os::RegQueryValueExA(handle, value_name, nullptr, &type, reinterpret_cast<os::BYTE*>(buffer), &size);
  const long closed = os::RegCloseKey(handle);
  if (result != os::ERROR_SUCCESS) return result;
  if (size > kValueRoom) size = kValueRoom;
  if (type == os::REG_DWORD) {
    if (size != 4) return os::ERROR_UNSUPPORTED_TYPE;
    std::uint32_t value = 0;
    std::memcpy(&value, buffer, 4);
    *number = static_cast<std::int16_t>(value & 0xFFFF);
    return closed;
  }
  if (type != os::REG_SZ && type != os::REG_EXPAND_SZ) return os::ERROR_UNSUPPORTED_TYPE;
  buffer[size] = '\0';
  const std::uint32_t parsed = LeadingNumber(buffer);
  // A text without digits (or of zero) gives its first byte, sign-extended.
  if ((parsed & 0xFFFF) == 0) {
    *number = static_cast<std::int16_t>(static_cast<signed char>(buffer[0]));
  } else {
    *number = static_cast<std::int16_t>(parsed & 0xFFFF);
  }
  return closed;
}
