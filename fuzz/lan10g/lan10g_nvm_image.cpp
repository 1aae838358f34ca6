// The 10-gigabit shared code's readers of NVM contents over any words: the
// checksum by the generic rule and by the third generation's, the PBA
// text, number and block, the storage address, the world-wide name
// prefixes, the FCoE boot status, the version record and the
// protected-block table walk of the second or third generation with its
// reads and merges, on an EEPROM operation table over the words (and, for
// the third generation's sum, a read register over them; no adapter) and,
// where a routine takes one, on the words as a caller's image.
//
// Input: one byte of settings (bits 0-1 the MAC type of the version record:
// dorran, velnik, tessal, orvik; bit 2 the port is the second; bit 3 the
// routines that take an image get the words as one, else they read the
// NVM; bit 4 the checksum is also updated; bit 5 the table is the third
// generation's, else the second's), the PBA text buffer's size, the largest
// PBA block accepted, the 16-bit kind mask of the table walk, a 16-bit word
// whose reads fail (0xFFFF none), then the words, little-endian, at most
// 4096: the NVM holds exactly them and refuses any word past them.
//
// Every result is checked against the words by a rule of its own and every
// status against its routine's set. Images and buffers sit in vectors of
// their exact size, so the sanitizer sees any access past them; a routine
// that only reads leaves the NVM and the image as they were, writing back
// what was just read changes nothing, and the checksum update changes word
// 0x3F only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "lan10g_context.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "shared/lan10g/lan10g_osdep.h"
#include "shared/lan10g/lan10g_polls.h"
#include "shared/lan10g/lan10g_tessal_nvm.h"
#include "tests/lan10g/support/word_slots.h"

namespace {

using Words = std::vector<std::uint16_t>;
using fuzz::Check;

constexpr std::size_t kHeader = 7;
constexpr std::size_t kMostWords = 4096;
constexpr std::uint32_t kWordSpace = 0x10000;
constexpr std::uint16_t kNone = 0xFFFF;

// The NVM of the input: its words, the one whose reads fail, the port.
struct Nvm {
  Words words;
  std::uint32_t failing = kNone;
  bool port1 = false;

  bool Readable(std::uint32_t offset) const { return offset < words.size() && offset != failing; }
  std::uint16_t At(std::uint32_t offset) const { return words[offset]; }
};
Nvm* gNvm = nullptr;

// The NVM's accessors serve the input and hold no code under test: left
// out of the coverage instrumentation, as the sums call them for every word
// of sections up to 0xFFFF words long, and its comparison hooks cost more
// than the rest of the read.
#define NVM_SERVES_THE_INPUT __attribute__((no_sanitize("coverage")))

NVM_SERVES_THE_INPUT std::int32_t ReadWord(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  if (!gNvm->Readable(offset)) return LAN10G_ERR_EEPROM;
  *value = gNvm->words[offset];
  return LAN10G_SUCCESS;
}
NVM_SERVES_THE_INPUT std::int32_t WriteWord(lan10g_hw*, std::uint16_t offset, std::uint16_t value) {
  if (offset >= gNvm->words.size()) return LAN10G_ERR_EEPROM;
  gNvm->words[offset] = value;
  return LAN10G_SUCCESS;
}
void SetLanId(lan10g_hw* hw) { hw->bus.function = gNvm->port1 ? 1 : 0; }

// The read register over the words, for the third generation's sum: a word
// the NVM cannot give never reports done.
std::uint32_t gEerd = 0;
NVM_SERVES_THE_INPUT HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = 0;
  if (offset != LAN10G_EERD) return 0;
  const std::uint32_t word = gEerd >> LAN10G_EERD_ADDR_SHIFT;
  *value = gEerd;
  if ((gEerd & LAN10G_EERD_START) != 0 && gNvm->Readable(word)) {
    *value = std::uint32_t{gNvm->At(word)} << LAN10G_EERD_DATA_SHIFT | LAN10G_EERD_DONE;
  }
  return 0;
}
NVM_SERVES_THE_INPUT HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  if (offset == LAN10G_EERD) gEerd = value;
  return 0;
}

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}
bool Usable(std::uint16_t pointer) { return pointer != 0 && pointer != kNone; }

// ---- checksum ----
// The sum of the words, or none when a word it needs cannot be read: then
// the sum fails rather than pass a partial one for the checksum. Sections
// that run off the part end at its last word.
std::optional<std::uint16_t> ExpectedChecksum(const Nvm& nvm) {
  const auto size = static_cast<std::uint32_t>(nvm.words.size());
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 0x3F; ++i) {
    if (!nvm.Readable(i)) return std::nullopt;
    sum = static_cast<std::uint16_t>(sum + nvm.At(i));
  }
  for (std::uint32_t i = 3; i <= 0x0E; ++i) {
    if (!nvm.Readable(i)) return std::nullopt;
    const std::uint32_t pointer = nvm.At(i);
    if (!Usable(nvm.At(i)) || pointer >= size) continue;
    if (!nvm.Readable(pointer)) return std::nullopt;
    if (nvm.At(pointer) == 0 || nvm.At(pointer) == kNone) continue;
    const std::uint32_t last = std::min<std::uint32_t>(pointer + nvm.At(pointer), size - 1);
    for (std::uint32_t j = pointer + 1; j <= last; ++j) {
      if (!nvm.Readable(j)) return std::nullopt;
      sum = static_cast<std::uint16_t>(sum + nvm.At(j));
    }
  }
  return static_cast<std::uint16_t>(0xBABA - sum);
}

void CheckChecksum(lan10g_hw* hw, Nvm& nvm, bool update) {
  hw->eeprom.size_words = static_cast<std::uint16_t>(nvm.words.size());  // the part is the input's
  const std::optional<std::uint16_t> expected = ExpectedChecksum(nvm);
  const Words before = nvm.words;
  std::uint16_t checksum = 0;
  const std::int32_t status = lan10g_validate_eeprom_checksum_generic(hw, &checksum);
  if (!expected) {
    Check(status == LAN10G_ERR_EEPROM, "validate: a word unread but not its failure");
  } else {
    Check(checksum == *expected, "validate: not the checksum of the words");
    const std::int32_t want = !nvm.Readable(0x3F)            ? LAN10G_ERR_EEPROM
                              : nvm.At(0x3F) == *expected ? LAN10G_SUCCESS
                                                          : LAN10G_ERR_EEPROM_CHECKSUM;
    Check(status == want, "validate: wrong status");
  }
  Check(nvm.words == before, "validate: wrote the NVM");
  // A sum costs most of an input (sections of up to 0xFFFF words each): the
  // update, which sums again, runs on half of them.
  if (!update) return;

  const std::int32_t updated = lan10g_update_eeprom_checksum_generic(hw);
  Check(OneOf(updated, {LAN10G_SUCCESS, LAN10G_ERR_EEPROM}), "update: status outside its set");
  Check(expected || updated != LAN10G_SUCCESS, "update: a sum it could not read taken");
  Words after = before;
  if (expected && 0x3F < after.size()) after[0x3F] = *expected;
  Check(updated != LAN10G_SUCCESS || nvm.words == after, "update: not word 0x3F alone");
  Check(updated == LAN10G_SUCCESS || nvm.words == before, "update: a failed update wrote the NVM");
  nvm.words = before;
}

// The third generation's rule: pointers 4 and 5 are not followed, a section
// must end inside the NVM, and a word of the sum that cannot be read fails it.
std::optional<std::uint16_t> ExpectedTessalChecksum(const Nvm& nvm) {
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 0x3F; ++i) {
    if (!nvm.Readable(i)) return std::nullopt;
    sum = static_cast<std::uint16_t>(sum + nvm.At(i));
  }
  const auto size = static_cast<std::uint32_t>(nvm.words.size());
  for (std::uint32_t i = 3; i <= 0x0E; ++i) {
    if (i == 4 || i == 5) continue;
    if (!nvm.Readable(i)) return std::nullopt;
    const std::uint32_t pointer = nvm.At(i);
    if (!Usable(nvm.At(i)) || pointer >= size) continue;
    if (!nvm.Readable(pointer)) return std::nullopt;
    const std::uint32_t length = nvm.At(pointer);
    if (!Usable(nvm.At(pointer)) || pointer + length >= size) continue;
    for (std::uint32_t j = pointer + 1; j <= pointer + length; ++j) {
      if (!nvm.Readable(j)) return std::nullopt;
      sum = static_cast<std::uint16_t>(sum + nvm.At(j));
    }
  }
  return static_cast<std::uint16_t>(0xBABA - sum);
}

void CheckTessalChecksum(lan10g_hw* hw, const Nvm& nvm) {
  hw->eeprom.type = lan10g_nvm_flash;  // the parameters are the input's
  hw->eeprom.size_words = static_cast<std::uint16_t>(nvm.words.size());
  const std::int32_t sum = lan10g_calc_eeprom_checksum_tessal(hw);
  const std::optional<std::uint16_t> expected = ExpectedTessalChecksum(nvm);
  Check(expected ? sum == *expected : sum < 0, "third generation's sum: not the checksum of the words");
}

// ---- PBA ----
void CheckPbaText(lan10g_hw* hw, const Nvm& nvm, std::uint32_t room) {
  std::vector<std::uint8_t> text(room, 0xA5);
  const std::int32_t status = lan10g_read_pba_string(hw, room == 0 ? nullptr : text.data(), room);
  if (room == 0) {
    Check(status == LAN10G_ERR_INVALID_ARGUMENT, "PBA text: null buffer taken");
    return;
  }
  if (!nvm.Readable(0x15) || !nvm.Readable(0x16)) {
    Check(status == LAN10G_ERR_EEPROM, "PBA text: unread words not failed");
    return;
  }
  std::string want;
  std::int32_t want_status = LAN10G_SUCCESS;
  const std::uint16_t w0 = nvm.At(0x15), w1 = nvm.At(0x16);
  const auto hex = [](std::uint32_t nibble) { return "0123456789ABCDEF"[nibble & 0xF]; };
  if (w0 != 0xFAFA) {
    if (room < 11) {
      want_status = LAN10G_ERR_NO_SPACE;
    } else {
      want = {hex(w0 >> 12), hex(w0 >> 8), hex(w0 >> 4), hex(w0), hex(w1 >> 12), hex(w1 >> 8), '-', '0',
              hex(w1 >> 4), hex(w1)};
    }
  } else if (!nvm.Readable(w1)) {
    want_status = LAN10G_ERR_EEPROM;
  } else {
    const std::uint32_t length = nvm.At(w1);
    if (length == 0 || length == kNone || w1 + length > kWordSpace) {
      want_status = LAN10G_ERR_PBA_SECTION;
    } else if (room < length * 2 - 1) {
      want_status = LAN10G_ERR_NO_SPACE;
    } else {
      for (std::uint32_t i = 1; i < length && want_status == LAN10G_SUCCESS; ++i) {
        if (!nvm.Readable(w1 + i)) {
          want_status = LAN10G_ERR_EEPROM;
          break;
        }
        want.push_back(static_cast<char>(nvm.At(w1 + i) >> 8));
        want.push_back(static_cast<char>(nvm.At(w1 + i)));
      }
    }
  }
  Check(status == want_status, "PBA text: wrong status");
  if (status != LAN10G_SUCCESS) return;
  Check(std::memcmp(text.data(), want.data(), want.size()) == 0 && text[want.size()] == 0, "PBA text: wrong text");
  Check(std::all_of(text.begin() + static_cast<std::ptrdiff_t>(want.size()) + 1, text.end(),
                    [](std::uint8_t byte) { return byte == 0xA5; }),
        "PBA text: written past its end");

  std::uint32_t number = 0;
  const std::int32_t number_status = lan10g_read_pba_num(hw, &number);
  if (w0 == 0xFAFA) {
    Check(number_status == LAN10G_NOT_IMPLEMENTED, "PBA number: the text form not refused");
  } else {
    Check(number_status == LAN10G_SUCCESS && number == (std::uint32_t{w0} << 16 | w1), "PBA number: wrong");
  }
}

void CheckPbaBlock(lan10g_hw* hw, Nvm& nvm, bool image_form, std::uint16_t max_block) {
  Words image = nvm.words;
  const Words nvm_before = nvm.words;
  image_form = image_form && !image.empty();  // an empty image is no image
  std::uint16_t* const buffer = image_form ? image.data() : nullptr;
  const auto size = static_cast<std::uint32_t>(image.size());
  const auto readable = [&](std::uint32_t offset) { return image_form ? offset < size : nvm.Readable(offset); };
  const auto space = image_form ? size : kWordSpace;

  std::int32_t want = LAN10G_SUCCESS;
  std::uint16_t want_size = 0;
  if (image_form && size < 23) {
    want = LAN10G_ERR_PARAM;
  } else if (!readable(0x15) || !readable(0x16)) {
    want = LAN10G_ERR_EEPROM;
  } else if (nvm.At(0x15) == 0xFAFA) {
    const std::uint16_t pointer = nvm.At(0x16);
    if (!readable(pointer)) {
      want = image_form ? LAN10G_ERR_PARAM : LAN10G_ERR_EEPROM;
    } else if (nvm.At(pointer) == 0 || nvm.At(pointer) == kNone) {
      want = LAN10G_ERR_PBA_SECTION;
    } else {
      want_size = nvm.At(pointer);
    }
  }
  std::uint16_t found = 0xABCD;
  const std::int32_t status = lan10g_get_pba_block_size(hw, buffer, size, &found);
  Check(status == want && (status != LAN10G_SUCCESS || found == want_size), "PBA block size: wrong");

  Words block(std::max<std::uint16_t>(max_block, 1), 0xA5A5);
  lan10g_pba_info pba{.word = {}, .pba_block = block.data()};
  const std::int32_t read = lan10g_read_pba_block(hw, buffer, size, max_block, &pba);
  Check(OneOf(read, {LAN10G_SUCCESS, LAN10G_ERR_PARAM, LAN10G_ERR_PBA_SECTION, LAN10G_ERR_EEPROM}),
        "PBA block read: status outside its set");
  Check(image == nvm_before && nvm.words == nvm_before, "PBA block read: wrote something");
  if (read != LAN10G_SUCCESS) {
    Check(status != LAN10G_SUCCESS || want_size > max_block || nvm.At(0x15) == 0xFAFA,
          "PBA block read: failed on words it could read");
    return;
  }
  Check(status == LAN10G_SUCCESS && want_size <= max_block, "PBA block read: a block past its size taken");
  if (want_size != 0) {
    const std::uint16_t pointer = nvm.At(0x16);
    Check(pointer + want_size <= space, "PBA block read: a block past the image or word space taken");
    for (std::uint32_t i = 0; i < want_size; ++i) {
      Check(readable(pointer + i) && block[i] == nvm.At(pointer + i), "PBA block read: wrong words");
    }
  }
  // Writing back what was read changes nothing.
  const std::int32_t written = lan10g_write_pba_block(hw, buffer, size, &pba);
  Check(written == LAN10G_SUCCESS || (!image_form && written == LAN10G_ERR_EEPROM), "PBA block write: failed");
  Check(image == nvm_before, "PBA block write: the image changed");
  Check(image_form || written != LAN10G_SUCCESS || nvm.words == nvm_before, "PBA block write: the NVM changed");
  nvm.words = nvm_before;
}

// ---- storage address, names, boot ----
void CheckAddressesAndNames(lan10g_hw* hw, Nvm& nvm) {
  const Words before = nvm.words;
  std::uint8_t addr[6] = {};
  Check(lan10g_get_san_mac_addr_generic(hw, addr) == LAN10G_SUCCESS, "SAN read: not 0");
  const bool pointer_usable = nvm.Readable(0x28) && Usable(nvm.At(0x28));
  const std::uint32_t first = pointer_usable ? nvm.At(0x28) + (nvm.port1 ? 3u : 0u) : 0;
  const bool placed = pointer_usable && first + 3 <= kWordSpace;
  bool found = placed;
  for (std::uint32_t i = 0; found && i < 3; ++i) found = nvm.Readable(first + i);
  for (std::uint32_t i = 0; i < 6; ++i) {
    const std::uint8_t want = found ? static_cast<std::uint8_t>(nvm.At(first + i / 2) >> (8 * (i % 2))) : 0xFF;
    Check(addr[i] == want, "SAN read: wrong byte");
  }
  const std::int32_t set = lan10g_set_san_mac_addr_generic(hw, addr);
  // The write stops at the first word past the part, with that write's failure.
  const bool stored = placed && first + 3 <= nvm.words.size();
  Check(set == (!placed ? LAN10G_ERR_NO_SAN_ADDR_PTR : stored ? LAN10G_SUCCESS : LAN10G_ERR_EEPROM),
        "SAN write: wrong status");
  for (std::uint32_t i = 0; i < before.size(); ++i) {
    Check(nvm.words[i] == before[i] || (placed && i >= first && i < first + 3), "SAN write: a word outside it");
  }
  Check(!found || nvm.words == before, "SAN write: the address read back changed");
  nvm.words = before;

  std::uint16_t node = 0, port = 0;
  Check(lan10g_get_wwn_prefix_generic(hw, &node, &port) == LAN10G_SUCCESS, "WWN: not 0");
  std::uint16_t want_node = kNone, want_port = kNone;
  if (nvm.Readable(0x27) && Usable(nvm.At(0x27))) {
    const std::uint32_t pointer = nvm.At(0x27);
    if (nvm.Readable(pointer) && (nvm.At(pointer) & 1) != 0) {
      if (nvm.Readable(pointer + 7)) want_node = nvm.At(pointer + 7);
      if (nvm.Readable(pointer + 8)) want_port = nvm.At(pointer + 8);
    }
  }
  Check(node == want_node && port == want_port, "WWN: wrong prefixes");

  std::uint16_t boot = 0;
  const std::int32_t status = lan10g_get_fcoe_boot_status_generic(hw, &boot);
  std::int32_t want = LAN10G_SUCCESS;
  std::uint16_t want_boot = kNone;
  if (!nvm.Readable(0x33)) {
    want = LAN10G_ERR_EEPROM;
  } else if ((nvm.At(0x33) & 0x20) != 0) {
    if (!nvm.Readable(0x17)) {
      want = LAN10G_ERR_EEPROM;
    } else if (Usable(nvm.At(0x17))) {
      if (!nvm.Readable(nvm.At(0x17))) {
        want = LAN10G_ERR_EEPROM;
      } else {
        want_boot = nvm.At(nvm.At(0x17)) & 1;
      }
    }
  }
  Check(status == want && boot == want_boot, "FCoE boot: wrong");
}

void CheckVersion(lan10g_hw* hw, const Nvm& nvm) {
  lan10g_nvm_version version;
  std::memset(&version, 0x5A, sizeof version);
  lan10g_get_nvm_version(hw, &version);
  const auto word = [&](std::uint32_t offset) { return nvm.Readable(offset) ? nvm.At(offset) : kNone; };
  const std::uint16_t raw = hw->mac.type == lan10g_mac_dorran ? word(0x2A)
                            : hw->mac.type == lan10g_mac_tessal || hw->mac.type == lan10g_mac_orvik ? word(0x18)
                                                                                                  : 0;
  Check(version.nvm_major == raw >> 12 && version.nvm_minor == ((raw >> 4) & 0xFF) && version.nvm_id == (raw & 0xF),
        "version: wrong NVM version");
  const bool oem = hw->mac.type == lan10g_mac_tessal || hw->mac.type == lan10g_mac_orvik;
  Check(version.oem_release == (oem ? word(0x19) & 0xF : 0), "version: wrong OEM release");
  Check(version.track_id == (std::uint32_t{word(0x2E)} << 16 | word(0x2D)), "version: wrong track");
  Check(version.map_major == word(0x29) >> 12 && version.map_minor == (word(0x29) & 0xF), "version: wrong map");
  Check(version.raw_version == word(0x2A) && version.phy_fw_major == 0xFF, "version: wrong raw or PHY version");
  bool rom = false;
  if (nvm.Readable(0x17) && Usable(nvm.At(0x17)) && nvm.At(0x17) + 0x85u <= kWordSpace) {
    const std::uint32_t pointer = nvm.At(0x17);
    rom = nvm.Readable(pointer + 0x84) && nvm.Readable(pointer + 0x83) && nvm.At(pointer + 0x84) != 0 &&
          nvm.At(pointer + 0x83) != 0;
    Check(!rom || version.orom_patch == (nvm.At(pointer + 0x83) & 0xFF), "version: wrong option ROM");
  }
  Check(version.orom_valid == (rom ? 1 : 0), "version: option ROM validity");
}

// ---- protected blocks ----
lan10g_protected_block Row(std::uint32_t word, std::uint32_t kind, std::uint8_t pointer, std::uint32_t offset,
                           std::uint32_t size, std::uint16_t mask) {
  return {.word_address = word, .kind = kind, .is_pointer = pointer, .offset = offset, .size = size, .mask = mask,
          .data = nullptr};
}
// The second generation's table.
const lan10g_protected_block kVelnikTable[] = {
    Row(0x07, 0x008, 1, 1, 1, 0x0100), Row(0x08, 0x008, 1, 1, 1, 0x0100), Row(0x09, 0x001, 1, 1, 3, 0xFFFF),
    Row(0x0A, 0x001, 1, 1, 3, 0xFFFF), Row(0x09, 0x200, 1, 0, 0, 0xFFFF), Row(0x0A, 0x200, 1, 0, 0, 0xFFFF),
    Row(0x17, 0x080, 1, 0, 0, 0xFFFF), Row(0x28, 0x800, 1, 0, 6, 0xFFFF), Row(0x27, 0x400, 1, 0, 8, 0xFFFF),
    Row(0x30, 0x040, 0, 0, 7, 0xFFFF), Row(0x37, 0x002, 1, 0, 6, 0xFFFF), Row(0x38, 0x020, 0, 0, 1, 0x0003),
    Row(0x06, 0x100, 1, 7, 1, 0x2700), Row(0x06, 0x020, 1, 0x11, 3, 0xFFFF),
};

void CheckProtectedBlocks(lan10g_hw* hw, Nvm& nvm, bool image_form, std::uint32_t kinds,
                          const lan10g_protected_block* table, std::uint16_t rows) {
  Words image = nvm.words;
  const Words before = nvm.words;
  image_form = image_form && !image.empty();
  std::uint16_t* const buffer = image_form ? image.data() : nullptr;
  const auto size = static_cast<std::uint32_t>(image.size());

  std::uint16_t want_count = 0;
  std::int32_t want = LAN10G_SUCCESS;
  for (const lan10g_protected_block& row : std::span(table, rows)) {
    if ((row.kind & kinds) == 0) continue;
    if (row.is_pointer != 0 && !nvm.Readable(row.word_address)) {
      want = LAN10G_ERR_EEPROM;
      break;
    }
    if (row.is_pointer == 0 || nvm.At(row.word_address) != kNone) ++want_count;
  }
  std::uint16_t count = 0xEEEE;
  std::int32_t status = lan10g_get_protected_blocks_from_table(hw, table, rows, nullptr, &count, kinds,
                                                               buffer, size);
  Check(status == want && (status != LAN10G_SUCCESS || count == want_count), "table walk: wrong count");
  if (status != LAN10G_SUCCESS || count == 0) return;

  std::vector<lan10g_protected_block> blocks(count);
  if (count > 1) {
    std::uint16_t short_count = static_cast<std::uint16_t>(count - 1);
    Check(lan10g_get_protected_blocks_from_table(hw, table, rows, blocks.data(), &short_count, kinds, buffer,
                                                 size) != LAN10G_SUCCESS,
          "table walk: a full list not refused");
  }
  status = lan10g_get_protected_blocks_from_table(hw, table, rows, blocks.data(), &count, kinds, buffer, size);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_EEPROM, LAN10G_ERR_INVALID_ARGUMENT}),
        "table walk: status outside its set");
  Check(image == before && nvm.words == before, "table walk: wrote something");
  if (status != LAN10G_SUCCESS) return;

  std::vector<Words> data(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    data[i].assign(std::max<std::uint32_t>(blocks[i].size, 1), 0xA5A5);
    blocks[i].data = data[i].data();
  }
  status = lan10g_read_protected_blocks_generic(hw, blocks.data(), count, buffer, size);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_EEPROM, LAN10G_ERR_INVALID_ARGUMENT}),
        "block read: status outside its set");
  Check(image == before && nvm.words == before, "block read: wrote something");
  if (status != LAN10G_SUCCESS) return;
  for (std::uint16_t i = 0; i < count; ++i) {
    const lan10g_protected_block& block = blocks[i];
    const std::uint32_t pointer = block.is_pointer != 0 ? before[block.word_address] : 0;
    const std::uint64_t start = block.is_pointer != 0 ? std::uint64_t{pointer} + block.offset : block.word_address;
    for (std::uint32_t w = 0; w < block.size; ++w) {
      Check(start + w < before.size() && data[i][w] == before[start + w], "block read: wrong words");
    }
  }
  // Merging back what was read changes nothing.
  status = lan10g_write_protected_blocks_generic(hw, blocks.data(), count, buffer, size);
  Check(OneOf(status, {LAN10G_SUCCESS, LAN10G_ERR_EEPROM, LAN10G_ERR_INVALID_ARGUMENT}),
        "block merge: status outside its set");
  Check(image == before && nvm.words == before, "block merge: changed a word");
  nvm.words = before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // One machine and one context for the run: an input only reads and writes
  // its own words, and the context's operation table is the same for all.
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static fuzz::Lan10gContext* const context = [] {
    auto* made = new fuzz::Lan10gContext(ReadRegister, WriteRegister);
    lan10g_polls.eerd_eewr_done = 2;  // a word that is never done gives up at once
    lan10g_test::UseWordSlots(made->hw(), ReadWord, WriteWord);
    made->hw()->mac.ops.set_lan_id = SetLanId;
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    run->Keep();
    return made;
  }();
  run->BeginInput();

  const std::uint8_t settings = data[0];
  constexpr lan10g_mac_type kTypes[] = {lan10g_mac_dorran, lan10g_mac_velnik, lan10g_mac_tessal, lan10g_mac_orvik};
  lan10g_hw* const hw = context->hw();
  hw->mac.type = kTypes[settings & 0x3];
  hw->bus.function = 0;
  const bool image_form = (settings & 0x08) != 0;

  Nvm nvm;
  nvm.port1 = (settings & 0x04) != 0;
  nvm.failing = static_cast<std::uint32_t>(data[5] | data[6] << 8);
  const std::size_t words = std::min((size - kHeader) / 2, kMostWords);
  nvm.words.resize(words);
  for (std::size_t i = 0; i < words; ++i) {
    nvm.words[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
  }
  gNvm = &nvm;

  CheckChecksum(hw, nvm, (settings & 0x10) != 0);
  CheckTessalChecksum(hw, nvm);
  CheckPbaText(hw, nvm, data[1]);
  CheckPbaBlock(hw, nvm, image_form, data[2]);
  CheckAddressesAndNames(hw, nvm);
  CheckVersion(hw, nvm);
  const auto kinds = static_cast<std::uint32_t>(data[3] | data[4] << 8);
  if ((settings & 0x20) != 0) {
    CheckProtectedBlocks(hw, nvm, image_form, kinds, lan10g_protected_blocks_tessal.data(), LAN10G_TESSAL_PROTECTED_BLOCKS);
  } else {
    CheckProtectedBlocks(hw, nvm, image_form, kinds, kVelnikTable, std::size(kVelnikTable));
  }

  gNvm = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
