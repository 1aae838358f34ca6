#include "report/nvar_display.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/messages.h"
#include "console/output.h"

namespace {

os::File* gNvarOutput = nullptr;

[[nodiscard]] int QueryNotAvailable(const char*, std::uint8_t*, std::uint32_t) { return kErrNotAvailable; }
NvarQuery gQuery = QueryNotAvailable;

constexpr std::uint32_t kFailedVariable = 57;
constexpr std::uint32_t kFailedQuery = 10;
constexpr int kCompareRefused = 58;
constexpr std::uint32_t kCertificateSize = 99;
constexpr std::uint32_t kFriendlyNameSize = 32;
constexpr std::uint32_t kStreamOffset = 35;
constexpr std::uint32_t kShortValue = 16;
constexpr std::uint32_t kGuidSize = 16;
constexpr std::uint32_t kPinRecordSize = 20;
constexpr std::uint32_t kPadNameSize = 80;
constexpr std::uint32_t kIpRecordSize = 18;
constexpr std::uint8_t kResultLengthMax = 255;

// A catalogue text that holds one %s.
void PrintCatalogueText(int level, int code, const char* argument) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  PrintMessage(level, GetMessageText(code), argument);
#pragma GCC diagnostic pop
}

void PrintDataSize(std::uint32_t length, std::uint32_t expected) {
  PrintMessage(kLevelVerbose, "Unexpected variable data size %d expected size at least %d\n", static_cast<int>(length),
               static_cast<int>(expected));
}

std::uint8_t FirstByte(const std::uint8_t* value, std::uint32_t length) { return length > 0 ? value[0] : 0; }

// Calls `visit` with each entry of the row's list that the masked first
// byte matches, in list order; returns how many matched.
template <typename Visit>
int ForEachMatch(const NvarEntry& row, std::uint8_t first, Visit visit) {
  if (row.value_names == nullptr) return 0;
  const std::uint8_t masked = first & row.value_mask;
  int matches = 0;
  for (const std::uint32_t* index = row.value_names; *index < static_cast<std::uint32_t>(kNvarValueNameCount);
       ++index) {
    const NvarValueName& entry = NvarValueNames[*index];
    if (entry.value != masked) continue;
    visit(entry.name, matches);
    ++matches;
  }
  return matches;
}

const char* FirstMatchName(const NvarEntry& row, std::uint8_t first) {
  const char* name = nullptr;
  ForEachMatch(row, first, [&](const char* match, int n) {
    if (n == 0) name = match;
  });
  return name;
}

// Matching names as "A / B"; false when none matched.
bool PrintMatches(const NvarEntry& row, std::uint8_t first, const char* lead) {
  return ForEachMatch(row, first, [&](const char* name, int n) {
           if (n == 0) {
             PrintMessage(kLevelNormal, "%s%s", lead, name);
           } else {
             PrintMessage(kLevelNormal, " / %s", name);
           }
         }) > 0;
}

std::uint32_t StringLength(const std::uint8_t* value, std::uint32_t length) {
  return static_cast<std::uint32_t>(strnlen(reinterpret_cast<const char*>(value), length));
}

// Lines of 16 bytes, each led by its offset.
void PrintHexDump(int level, const std::uint8_t* bytes, std::uint32_t length) {
  PrintMessage(level, "\n");
  for (std::uint32_t line = 0; line * 16 < length; ++line) {
    PrintMessage(level, "\n  0x%04X : ", static_cast<unsigned>(line * 16));
    for (std::uint32_t i = line * 16; i < line * 16 + 16; ++i) {
      if (i < length) {
        PrintMessage(level, "%02X ", bytes[i]);
      } else {
        PrintMessage(level, "   ");
      }
    }
  }
  PrintMessage(level, "\n");
}

void PrintBytes(int level, const std::uint8_t* bytes, std::uint32_t length) {
  if (length > kShortValue) {
    PrintHexDump(level, bytes, length);
    return;
  }
  for (std::uint32_t i = 0; i < length; ++i) PrintMessage(level, "%02X ", bytes[i]);
  PrintMessage(level, "\n");
}

void PrintMismatch(const NvarEntry& row, const char* what, const std::uint8_t* expected, std::uint32_t expected_length,
                   const std::uint8_t* value, std::uint32_t length) {
  PrintMessage(kLevelNormal, "\nVariable: \"%s\"\n", row.display_name);
  PrintMessage(kLevelNormal, "%s", what);
  PrintMessage(kLevelNormal, "\nExpecting:");
  PrintBytes(kLevelNormal, expected, expected_length);
  PrintMessage(kLevelNormal, "\nFW Returned:");
  PrintBytes(kLevelNormal, value, length);
}

[[nodiscard]] int ShowOnConsole(const NvarEntry& row, const std::uint8_t* value, std::uint32_t length) {
  const std::uint8_t first = FirstByte(value, length);
  PrintMessage(kLevelNormal, "Value: ");
  if (row.size == 1) {
    if (!PrintMatches(row, first, "")) PrintMessage(kLevelNormal, "%02X", first);
    PrintMessage(kLevelNormal, "\n");
  } else if ((row.flags & kNvarString) != 0) {
    const std::uint32_t text = StringLength(value, length);
    if (text == 0) {
      PrintMessage(kLevelNormal, "\"\"\n");
    } else {
      PrintMessage(kLevelNormal, "%.*s\n", static_cast<int>(text), reinterpret_cast<const char*>(value));
    }
  } else if (row.value_names != nullptr) {
    if (!PrintMatches(row, first, "")) PrintMessage(kLevelNormal, "%02X", first);
    PrintMessage(kLevelNormal, "\n");
  } else if (length <= kShortValue) {
    for (std::uint32_t i = 0; i < length; ++i) PrintMessage(kLevelNormal, "%02X ", value[i]);
    if (length == 2) PrintMessage(kLevelNormal, "(0x%04X)", value[0] | value[1] << 8);
    if (length == 3 || length == 4) {
      std::uint32_t number = 0;
      for (std::uint32_t i = 0; i < length; ++i) number |= static_cast<std::uint32_t>(value[i]) << (8 * i);
      PrintMessage(kLevelNormal, "(0x%08X)", static_cast<unsigned>(number));
    }
    PrintMessage(kLevelNormal, "\n");
  } else {
    PrintHexDump(kLevelNormal, value, length);
  }
  PrintMessage(kLevelNormal, "\n");
  if ((row.flags & (kNvarHashed | kNvarEncrypted)) != 0) {
    PrintMessage(kLevelNormal, "Displayed NVAR value is encrypted.\n\n");
  }
  return kNvarPrinted;
}

void WriteText(const char* text) { os::fwrite(text, 1, std::strlen(text), gNvarOutput); }

[[nodiscard]] int WriteToFile(const NvarEntry& row, const std::uint8_t* value, std::uint32_t length) {
  if (gNvarOutput == nullptr) return kNvarNothingDone;
  char piece[kNvarNameSize + 8];
  std::snprintf(piece, sizeof(piece), "\"%s\" = ", row.display_name);
  WriteText(piece);
  const std::uint8_t first = FirstByte(value, length);
  if (row.size == 1) {
    const char* name = FirstMatchName(row, first);
    if (name != nullptr) {
      WriteText(name);
    } else {
      std::snprintf(piece, sizeof(piece), "%02X", first);
      WriteText(piece);
    }
  } else if ((row.flags & kNvarString) != 0) {
    os::fwrite(value, 1, StringLength(value, length), gNvarOutput);
  } else {
    for (std::uint32_t i = 0; i < length; ++i) {
      std::snprintf(piece, sizeof(piece), "%02X ", value[i]);
      WriteText(piece);
    }
  }
  WriteText("\n");
  return kNvarPrinted;
}

[[nodiscard]] int CompareBytes(const NvarEntry& row, const std::uint8_t* value, std::uint32_t length,
                               const std::uint8_t* expected, std::uint32_t expected_length) {
  if ((row.flags & kNvarHashed) != 0 && length != kNvarHashSize) return kNvarMismatched;
  if (length == expected_length && std::memcmp(value, expected, length) == 0) {
    if ((row.flags & kNvarHashed) != 0) {
      PrintMessage(kLevelVerbose, "\nVariable: \"%s\"\n", row.display_name);
      PrintMessage(kLevelVerbose, "Data match!\n");
    }
    return kNvarMatched;
  }
  PrintMismatch(row, length == expected_length ? "Data Mismatch!\n" : "Data Size Mismatch!\n", expected,
                expected_length, value, length);
  return kNvarMismatched;
}

[[nodiscard]] int CompareText(const NvarEntry& row, const std::uint8_t* value, std::uint32_t length,
                              const char* expected) {
  if ((row.flags & kNvarHashed) != 0) {
    // A hashed value cannot be compared with a text: only an unset (all
    // zero) digest matches.
    static constexpr std::uint8_t kZeros[kNvarHashSize] = {};
    return CompareBytes(row, value, length, kZeros, kNvarHashSize);
  }
  const auto mismatch = [&]() {
    PrintMessage(kLevelNormal, "\nVariable: \"%s\"\n", row.display_name);
    PrintMessage(kLevelNormal, "Data Mismatch!\n");
    PrintMessage(kLevelNormal, "\nExpecting:");
  };
  const std::uint8_t first = FirstByte(value, length);
  if (row.value_names != nullptr) {
    bool matched = false;
    ForEachMatch(row, first, [&](const char* name, int) { matched = matched || EqualsIgnoringCase(name, expected); });
    if (matched) return kNvarMatched;
    mismatch();
    PrintMessage(kLevelNormal, " \"%s\"\n", expected);
    PrintMessage(kLevelNormal, "\nFW Returned:");
    if (PrintMatches(row, first, " ")) {
      PrintMessage(kLevelNormal, "\n");
    } else {
      PrintMessage(kLevelNormal, "%02X\n", first);
    }
    return kNvarMismatched;
  }
  if ((row.flags & kNvarString) != 0) {
    const std::string_view text(reinterpret_cast<const char*>(value), StringLength(value, length));
    if (EqualsIgnoringCase(text, expected)) return kNvarMatched;
    mismatch();
    PrintMessage(kLevelNormal, " \"%s\"\n", expected);
    PrintMessage(kLevelNormal, "\nFW Returned:");
    PrintMessage(kLevelNormal, " \"%.*s\"\n", static_cast<int>(text.size()), text.data());
    return kNvarMismatched;
  }
  mismatch();
  PrintMessage(kLevelNormal, " %s\n", expected);
  PrintMessage(kLevelNormal, "\nFW Returned:");
  PrintBytes(kLevelNormal, value, length);
  return kNvarMismatched;
}

void StoreText(NvarResult* result, const void* bytes, std::uint32_t count) {
  if (count > kNvarTextSize) count = kNvarTextSize;
  std::memcpy(result->text, bytes, count);
}

[[nodiscard]] int Store(const NvarEntry& row, const std::uint8_t* value, std::uint32_t length, NvarResult* result) {
  // The record's length is 8 bits wide: a longer value keeps the largest
  // length it can hold rather than wrapping to a small one.
  result->length = length > kResultLengthMax ? kResultLengthMax : static_cast<std::uint8_t>(length);
  const std::uint8_t first = FirstByte(value, length);
  const char* name = FirstMatchName(row, first);
  if (row.size == 1 && row.value_names != nullptr) {
    result->kind = kNvarKindText;
    std::memset(result->text, 0, sizeof(result->text));
    result->raw[0] = first;
    if (name == nullptr) {
      result->text[0] = static_cast<char>(first);
    } else {
      (void)CopyString(result->text, sizeof(result->text), name);  // a table's value name: it fits
    }
  } else if (row.size == 1) {
    result->raw[0] = first;
  } else if ((row.flags & kNvarString) != 0) {
    std::memset(result->text, 0, sizeof(result->text));
    const std::uint32_t text = StringLength(value, length);
    result->kind = kNvarKindText;
    if (text == 0) {
      result->length = 0;
    } else {
      StoreText(result, value, text < kNvarTextSize ? text : kNvarTextSize - 1);
    }
  } else if (row.value_names != nullptr) {
    if (name == nullptr) {
      result->raw[0] = first;
    } else {
      (void)CopyString(result->text, sizeof(result->text), name);  // a table's value name: it fits
    }
  } else if (length <= kShortValue) {
    result->kind = kNvarKindNumber;
    if (length >= 2 && length <= 4) {
      std::memcpy(result->raw, value, length);
    } else {
      StoreText(result, value, length);
    }
  } else {
    StoreText(result, value, length);
  }
  return kNvarStored;
}

// The row as one of its parts is shown: its own list, mask, size and flags.
NvarEntry View(const NvarEntry& row, std::uint32_t size, std::uint32_t flags, const std::uint32_t* names,
               std::uint8_t mask) {
  NvarEntry view = row;
  view.size = size;
  view.flags = flags;
  view.value_names = names;
  view.value_mask = mask;
  return view;
}

const char* TargetText(void* target) { return static_cast<const char*>(target); }

// Shows `text` as a string value of its own length.
[[nodiscard]] int ShowText(const NvarEntry& row, const char* text, int mode, void* target,
                           std::uint32_t target_length) {
  const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(text));
  const NvarEntry view = View(row, length == 1 ? 2 : length, row.flags | kNvarString, nullptr, 0xFF);
  return DisplayNvarValue(&view, reinterpret_cast<const std::uint8_t*>(text), length, mode, target, target_length);
}

}  // namespace

void SetNvarOutputFile(os::File* file) { gNvarOutput = file; }

void SetNvarQuery(NvarQuery query) { gQuery = query != nullptr ? query : QueryNotAvailable; }

int DisplayNvarValue(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                     std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  switch (mode) {
    case kNvarPrint:
      return ShowOnConsole(*row, value, length);
    case kNvarWriteFile:
      return WriteToFile(*row, value, length);
    case kNvarCompareBytes:
      if (target == nullptr) return kNvarBadArguments;
      return CompareBytes(*row, value, length, static_cast<const std::uint8_t*>(target), target_length);
    case kNvarCompareText:
      if (target == nullptr) return kNvarBadArguments;
      return CompareText(*row, value, length, TargetText(target));
    case kNvarStore:
      if (target == nullptr) return kNvarBadArguments;
      return Store(*row, value, length, static_cast<NvarResult*>(target));
    default:
      return kNvarBadArguments;
  }
}

int ShowNvarDefault(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                    std::uint32_t target_length) {
  return DisplayNvarValue(row, value, length, mode, target, target_length);
}

template <unsigned Shift, unsigned Width>
int ShowNvarBits(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                 std::uint32_t target_length) {
  static_assert(Shift + Width <= 32 && Width <= 8);
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  constexpr std::uint32_t kNeeded = (Shift + Width + 7) / 8;
  if (length < kNeeded) {
    PrintDataSize(length, kNeeded);
    return kNvarNothingDone;
  }
  std::uint32_t word = 0;
  for (std::uint32_t i = 0; i < length && i < 4; ++i) word |= static_cast<std::uint32_t>(value[i]) << (8 * i);
  constexpr std::uint8_t kFieldMask = static_cast<std::uint8_t>((1u << Width) - 1);
  const std::uint8_t field = static_cast<std::uint8_t>((word >> Shift) & kFieldMask);
  // The field already stands at bit 0: a row mask written for the bit's
  // place in the byte would clear it, so the field's own mask is used.
  const NvarEntry view = View(*row, 1, row->flags, row->value_names, kFieldMask);
  return DisplayNvarValue(&view, &field, 1, mode, target, target_length);
}

template int ShowNvarBits<0, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<1, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<2, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<3, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<4, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<12, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<16, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<18, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<20, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<21, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<29, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<31, 1>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<0, 2>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);
template int ShowNvarBits<2, 4>(const NvarEntry*, const std::uint8_t*, std::uint32_t, int, void*, std::uint32_t);

namespace {

enum CertificatePart { kActivePart, kNamePart, kStreamPart };

std::uint32_t StreamLength(std::uint8_t kind) {
  switch (kind) {
    case 0: return 48;
    case 1: return 20;
    case 2: return 32;
    case 3: return 48;
    case 4: return 64;
    default: return 0;
  }
}

[[nodiscard]] int ShowCertificatePart(const NvarEntry& row, const std::uint8_t* value, int part, int mode, void* target,
                                      std::uint32_t target_length) {
  if (part == kActivePart) {
    if (mode == kNvarPrint) PrintMessage(kLevelNormal, "Active ");
    const std::uint8_t active = (value[0] >> 1) & 1;
    const NvarEntry view = View(row, 1, row.flags & ~kNvarString, kNvarCertificateActiveList, 1);
    return DisplayNvarValue(&view, &active, 1, mode, target, target_length);
  }
  if (part == kNamePart) {
    if (mode == kNvarPrint) PrintMessage(kLevelNormal, "Friendly Name ");
    // The name field holds 32 bytes whatever length the record claims.
    std::uint32_t length = value[1 + kFriendlyNameSize];
    if (length == 0 || length > kFriendlyNameSize) length = kFriendlyNameSize;
    char name[kFriendlyNameSize + 1] = {};
    std::memcpy(name, value + 1, length);
    const NvarEntry view = View(row, kFriendlyNameSize, row.flags | kNvarString, nullptr, 0xFF);
    return DisplayNvarValue(&view, reinterpret_cast<const std::uint8_t*>(name), length, mode, target, target_length);
  }
  if (mode == kNvarPrint) PrintMessage(kLevelNormal, "Stream ");
  const std::uint32_t length = StreamLength(value[kStreamOffset - 1]);
  if (length == 0) return kNvarBadArguments;
  const NvarEntry view = View(row, length, row.flags & ~kNvarString, nullptr, 0xFF);
  return DisplayNvarValue(&view, value + kStreamOffset, length, mode, target, target_length);
}

[[nodiscard]] int ShowCertificateParts(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                                       void* target, std::uint32_t target_length, int first, int last) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (length < kCertificateSize) {
    PrintDataSize(length, kCertificateSize);
    return kNvarNothingDone;
  }
  int result = kNvarNothingDone;
  for (int part = first; part <= last; ++part) {
    result = ShowCertificatePart(*row, value, part, mode, target, target_length);
    if (result == kNvarNothingDone || result == kNvarBadArguments) return result;
  }
  return result;
}

}  // namespace

int ShowNvarCertificate(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                        std::uint32_t target_length) {
  if (row != nullptr && value != nullptr && (mode == kNvarCompareBytes || mode == kNvarCompareText)) {
    PrintMessage(kLevelError, "\nError %d: ", kCompareRefused);
    PrintCatalogueText(kLevelError, kCompareRefused, row->display_name);
    PrintMessage(kLevelVerbose, "       Use the complete NVAR name: \n");
    PrintMessage(kLevelVerbose, "             \"%s Active\", \n", row->display_name);
    PrintMessage(kLevelVerbose, "             \"%s Friendly Name\", and/or \n", row->display_name);
    PrintMessage(kLevelVerbose, "             \"%s Stream\" \n", row->display_name);
    return kNvarMismatched;
  }
  return ShowCertificateParts(row, value, length, mode, target, target_length, kActivePart, kStreamPart);
}

int ShowNvarCertificateActive(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                              void* target, std::uint32_t target_length) {
  return ShowCertificateParts(row, value, length, mode, target, target_length, kActivePart, kActivePart);
}

int ShowNvarCertificateName(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                            void* target, std::uint32_t target_length) {
  return ShowCertificateParts(row, value, length, mode, target, target_length, kNamePart, kNamePart);
}

int ShowNvarCertificateStream(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode,
                              void* target, std::uint32_t target_length) {
  return ShowCertificateParts(row, value, length, mode, target, target_length, kStreamPart, kStreamPart);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text form of a GUID, with the first three groups byte-reversed.
constexpr std::uint8_t kGuidTextOrder[kGuidSize] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

[[nodiscard]] bool ParseGuid(std::string_view text, std::uint8_t* guid) {
  if (text.size() != 36) return false;
  int position = 0;
  for (std::uint8_t index : kGuidTextOrder) {
    if (position == 8 || position == 13 || position == 18 || position == 23) {
      if (text[position] != '-') return false;
      ++position;
    }
    const int high = HexDigit(text[position]);
    const int low = HexDigit(text[position + 1]);
    if (high < 0 || low < 0) return false;
    guid[index] = static_cast<std::uint8_t>(high << 4 | low);
    position += 2;
  }
  return true;
}

void FormatGuid(const std::uint8_t* g, char* text, std::size_t size) {
  std::snprintf(text, size, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2], g[1],
                g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
}

}  // namespace

int ShowNvarGuid(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                 std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (mode < kNvarPrint || mode > kNvarStore) return kNvarBadArguments;
  if (length != kGuidSize) {
    PrintDataSize(length, kGuidSize);
    return kNvarNothingDone;
  }
  char text[40];
  FormatGuid(value, text, sizeof(text));
  switch (mode) {
    case kNvarPrint:
      PrintMessage(kLevelNormal, "Value: %s\n\n", text);
      return kNvarPrinted;
    case kNvarWriteFile:
      if (gNvarOutput == nullptr) return kNvarNothingDone;
      WriteText("\"");
      WriteText(row->display_name);
      WriteText("\" = ");
      WriteText(text);
      WriteText("\n");
      return kNvarPrinted;
    case kNvarStore:
      return kNvarNothingDone;
    default:
      break;
  }
  if (target == nullptr) return kNvarBadArguments;
  // A byte compare hands the text as bytes of its length; a text compare
  // as a string.
  const std::string_view expected_text =
      mode == kNvarCompareBytes ? std::string_view(TargetText(target), strnlen(TargetText(target), target_length))
                                : std::string_view(TargetText(target));
  std::uint8_t expected[kGuidSize] = {};
  if (!ParseGuid(expected_text, expected)) {
    PrintMessage(kLevelNormal, "Invalid string format \"%.*s\"\n", static_cast<int>(expected_text.size()),
                 expected_text.data());
    PrintMessage(kLevelNormal, "Expected format: xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n");
    return kNvarNothingDone;
  }
  const NvarEntry view = View(*row, kGuidSize, row->flags & ~kNvarString, nullptr, 0xFF);
  return CompareBytes(view, value, length, expected, kGuidSize);
}

int ShowNvarOptInPolicy(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                        std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (length < 5) {
    PrintDataSize(length, 5);
    return kNvarNothingDone;
  }
  const std::uint8_t policy = static_cast<std::uint8_t>((value[0] & 0x0F) | (value[4] & 1) << 4);
  const NvarEntry view = View(*row, 1, row->flags, row->value_names, row->value_mask);
  return DisplayNvarValue(&view, &policy, 1, mode, target, target_length);
}

int ShowNvarGpioTable(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                      std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  std::uint8_t copy[kPadNameSize] = {};
  if (length != 0) {
    if (length > sizeof(copy)) length = sizeof(copy);
    std::memcpy(copy, value, length);
    return DisplayNvarValue(row, copy, length, mode, target, target_length);
  }
  if (mode == kNvarStore) {
    const NvarEntry view = View(*row, 1, row->flags, row->value_names, row->value_mask);
    return DisplayNvarValue(&view, copy, 1, mode, target, target_length);
  }
  return ShowText(*row, "No data read, file may be empty.\n\n", mode, target, target_length);
}

namespace {

struct GpioGroup {
  char name[80];
  std::uint32_t pads;
};
constexpr GpioGroup kGpioGroups[] = {
    {"GPP_A", 17}, {"GPP_B", 24}, {"GPP_C", 24}, {"GPP_D", 24}, {"GPP_E", 24}, {"GPP_F", 24},
    {"GPP_G", 8},  {"GPP_H", 0},  {"GPP_I", 0},  {"GPD", 12},   {"", 0},
};

constexpr struct {
  const char* row;
  std::uint32_t function;
} kPinFunctions[] = {
    {"NFC Reset GPIO Select", 0},
    {"NFC IRQ GPIO Select", 1},
    {"NFC DFU GPIO Select", 8},
};

std::uint32_t Word(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

int ShowNvarGpioPin(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                    std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (length < kPinRecordSize) {
    PrintDataSize(length, kPinRecordSize);
    return kNvarNothingDone;
  }
  char pad[kPadNameSize] = {};
  for (const auto& pin : kPinFunctions) {
    if (!EqualsIgnoringCase(row->display_name, pin.row)) continue;
    for (std::uint32_t at = 0; at + kPinRecordSize <= length; at += kPinRecordSize) {
      if (Word(value + at) != pin.function) continue;
      const std::uint32_t group = Word(value + at + 4);
      const std::uint32_t number = Word(value + at + 8);
      // A pad outside the known groups shows no name.
      if (group < std::size(kGpioGroups) && number < kGpioGroups[group].pads) {
        // A group name and a pad number: it fits.
        (void)FormatString(pad, sizeof(pad), sizeof(pad) - 1, "%s_%u", kGpioGroups[group].name,
                           static_cast<unsigned>(number));
      }
      break;
    }
  }
  const NvarEntry view = View(*row, kPadNameSize, row->flags | kNvarString, nullptr, 0xFF);
  return DisplayNvarValue(&view, reinterpret_cast<const std::uint8_t*>(pad), kPadNameSize, mode, target,
                          target_length);
}

int ShowNvarIpAddress(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                      std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (length < kIpRecordSize) {
    PrintDataSize(length, kIpRecordSize);
    return kNvarNothingDone;
  }
  char text[48] = {};
  const std::uint32_t family = value[0] | value[1] << 8;
  const std::uint8_t* a = value + 2;
  if (family == 2) {
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  } else if (family == 28) {
    std::snprintf(text, sizeof(text), "%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X:%02X%02X", a[0],
                  a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
  }
  return ShowText(*row, text, mode, target, target_length);
}

namespace {

struct Profile {
  const char* label;
  std::uint8_t forced_acm, verified, measured, protected_bios, enforcement;
};
constexpr Profile kProfiles[] = {
    {"AnC Profile 0 - No_FVME", 0, 0, 0, 0, 0}, {"AnC Profile 1 - VE", 0, 1, 0, 1, 1},
    {"AnC Profile 2 - VME", 0, 1, 1, 1, 1},     {"AnC Profile 3 - VM", 0, 1, 1, 1, 0},
    {"AnC Profile 4 - FVE", 1, 1, 0, 1, 3},     {"AnC profile 5 - FVME", 1, 1, 1, 1, 3},
};
constexpr const char* kUnknownProfile = "Unknown";

// Reads a 2-byte variable the profile combines; a failure is reported with
// the variable's name.
[[nodiscard]] bool QueryPolicy(const char* name, std::uint8_t* bytes) {
  if (gQuery(name, bytes, 2) == 0) return true;
  PrintMessage(kLevelError, "\nError %d: ", kFailedQuery);
  PrintCatalogueText(kLevelError, kFailedVariable, name);
  return false;
}

}  // namespace

int ShowNvarProfile(const NvarEntry* row, const std::uint8_t* value, std::uint32_t length, int mode, void* target,
                    std::uint32_t target_length) {
  if (row == nullptr || value == nullptr) return kNvarNothingDone;
  if (length < 2) {
    PrintDataSize(length, 2);
    return kNvarNothingDone;
  }
  std::uint8_t result_bits[2] = {};
  std::uint8_t enforcement[2] = {};
  if (!QueryPolicy("Protect BIOS Environment Enabled", result_bits)) return kNvarBadArguments;
  if (!QueryPolicy("Error Enforcement Policy", enforcement)) return kNvarBadArguments;
  const Profile found = {nullptr,
                         static_cast<std::uint8_t>(result_bits[0] & 1),
                         static_cast<std::uint8_t>(value[0] >> 1 & 1),
                         static_cast<std::uint8_t>(value[0] & 1),
                         static_cast<std::uint8_t>(result_bits[0] >> 3 & 1),
                         static_cast<std::uint8_t>(enforcement[0] & 3)};
  for (std::uint8_t index = 0; index < std::size(kProfiles); ++index) {
    const Profile& p = kProfiles[index];
    if (p.forced_acm != found.forced_acm || p.verified != found.verified || p.measured != found.measured ||
        p.protected_bios != found.protected_bios || p.enforcement != found.enforcement) {
      continue;
    }
    std::uint8_t shown[256] = {index};
    std::uint32_t size = row->size < sizeof(shown) ? row->size : sizeof(shown);
    if (size == 0) size = 1;
    const NvarEntry view = View(*row, size, row->flags & ~kNvarString, kNvarProfileList, 0xFF);
    return DisplayNvarValue(&view, shown, size, mode, target, target_length);
  }
  // No profile has these settings: say so rather than show profile 0.
  return ShowText(*row, kUnknownProfile, mode, target, target_length);
}
