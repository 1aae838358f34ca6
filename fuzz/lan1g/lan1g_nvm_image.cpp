// The gigabit shared code's PBA, version and protected-block routines over
// any NVM image: as a caller's image, and as the NVM itself, a Microwire or
// SPI EEPROM on the pins of the simulated controller (or behind its read
// register) that a context's register accesses reach.
//
// Input: one byte of settings (bits 0-1 the NVM's path: read register,
// Microwire, SPI with 16 address bits, SPI with 8; bit 2 the routines get
// the words as a caller's image, else they read the NVM; bits 3-4 the MAC
// type the version record is read for), the PBA string buffer's size, the
// largest PBA section accepted, the kind mask of the protected-block table
// walk, three table records of 8 bytes (16-bit word address; a byte with
// the kind bit number in bits 0-2, 7 for the sized kind, and bit 3
// indirect; pointer offset; 16-bit size in words; 16-bit merge mask), then
// the words, little-endian: 64 to 2048 of them (256 on an 8-address-bit
// part), padded with 0xFFFF.
//
// The device holds the same words in both forms. Every result is checked
// against the words: PBA number, length and string, section and block
// contents, the version record; statuses come from each routine's own set.
// No EEPROM cycle or read-register access goes past the NVM's size, nothing
// writes the device, an image passed to a read is left as it was, and
// writing back a section or blocks just read changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_adapter.h"
#include "lan1g_context.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace {

using Words = std::vector<std::uint16_t>;

constexpr std::size_t kRecords = 3;
constexpr std::size_t kRecordBytes = 8;
constexpr std::size_t kHeader = 4 + kRecords * kRecordBytes;
constexpr std::size_t kFewestWords = 64;
constexpr std::size_t kMostWords = 2048;
constexpr std::size_t kMostWords8Bit = 256;  // 8 address bits and the ninth in the opcode
constexpr std::uint16_t kPastTheNvm = 0xA55A;  // the part's words beyond `word_size`
constexpr std::uint16_t kGuard = 0xFAFA;
constexpr std::uint16_t kNone = 0xFFFF;

enum Path { kReadRegister, kMicrowire, kSpi16, kSpi8 };
constexpr lan1g_mac_type kVersionTypes[] = {lan1g_lomrey, lan1g_pellam, lan1g_tamsin, lan1g_fennick};

// The controller of the run, made once (its register file and state cost
// more than most inputs), and a twin of it that nothing touches. After each
// input the registers it reached, and those fitting a part sets, are put
// back to the twin's; every so often the whole window is compared with the
// twin's, so a register the put-back missed would be found.
struct Controllers {
  explicit Controllers(sim::Clock& clock)
      : nic(clock, sim::Lan1gPersonality::kGeneric), made(clock, sim::Lan1gPersonality::kGeneric) {
    nic.registers.log.logging = false;
    made.registers.log.logging = false;
  }
  sim::Lan1g nic;
  sim::Lan1g made;
  std::vector<bool> reached = std::vector<bool>(sim::Lan1g::kWindowBytes / 4);
  std::vector<std::uint32_t> offsets;  // those reached, once each

  void Reach(std::uint32_t offset) {
    if (offset >= sim::Lan1g::kWindowBytes || reached[offset / 4]) return;
    reached[offset / 4] = true;
    offsets.push_back(offset);
  }
  void PutBack() {
    offsets.push_back(nic.At(sim::lan1g::kReceiveAddress));
    offsets.push_back(nic.At(sim::lan1g::kReceiveAddress) + 4);
    offsets.push_back(sim::lan1g::kEepromControl);
    for (const std::uint32_t offset : offsets) {
      if (nic.registers.Holds(offset)) nic.registers.Set(offset, made.registers.Value(offset));
      reached[offset / 4] = false;
    }
    offsets.clear();
    nic.eeprom_access_errors = made.eeprom_access_errors;
  }
  bool AsMade() const {
    for (std::uint64_t offset = 0; offset < sim::Lan1g::kWindowBytes; offset += 4) {
      if (nic.registers.Peek(offset, 4) != made.registers.Peek(offset, 4)) return false;
    }
    return nic.eeprom_access_errors == made.eeprom_access_errors;
  }
};

Controllers* gControllers = nullptr;
sim::Lan1g* gNic = nullptr;
std::uint32_t gWordSize = 0;
bool gReadPastTheNvm = false;  // a read-register access asked for a word past the NVM

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  gControllers->Reach(offset);
  *value = static_cast<std::uint32_t>(gNic->registers.Read(offset, 4));
  return 0;
}

HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  if (offset == LAN1G_EERD && (value & 0x1) != 0 && (value >> 2) >= gWordSize) gReadPastTheNvm = true;
  gControllers->Reach(offset);
  gNic->registers.Write(offset, value, 4);
  return 0;
}

bool OneOf(std::int32_t status, std::initializer_list<std::int32_t> set) {
  return std::find(set.begin(), set.end(), status) != set.end();
}

std::uint32_t PartWords(std::size_t words) {
  std::uint32_t part = kFewestWords;
  while (part < words) part *= 2;
  return part;
}

int Log2(std::uint32_t value) {
  int bits = 0;
  while ((1u << bits) < value) ++bits;
  return bits;
}

struct Oracle {
  const Words& words;
  bool image;  // the routines read a caller's image (bounds: -4 or -16), else the NVM (-1)

  std::uint32_t Size() const { return static_cast<std::uint32_t>(words.size()); }
  bool Inside(std::uint64_t first, std::uint64_t count) const { return first + count <= words.size(); }
};

void CheckPba(lan1g_hw* hw, const Oracle& nvm, std::uint32_t buffer_size) {
  const Words& w = nvm.words;
  const bool as_string = w[8] == kGuard;
  const std::uint16_t pointer = w[9];
  const bool pointer_inside = pointer < nvm.Size();
  const std::uint16_t length = pointer_inside ? w[pointer] : 0;
  const bool length_valid = length != 0 && length != kNone;

  std::uint32_t number = 0xDEADBEEF;
  const std::int32_t number_status = lan1g_read_pba_num(hw, &number);
  fuzz::Check(OneOf(number_status, {0, LAN1G_NOT_IMPLEMENTED}), "PBA number: a status outside its set");
  fuzz::Check((number_status == LAN1G_NOT_IMPLEMENTED) == as_string, "PBA number: the guard word was misread");
  fuzz::Check(as_string || number == (std::uint32_t{w[8]} << 16 | w[9]), "PBA number: not words 8 and 9");

  std::uint32_t size = 0;
  const std::int32_t length_status = lan1g_read_pba_length(hw, &size);
  fuzz::Check(OneOf(length_status, {0, LAN1G_ERR_NVM, LAN1G_ERR_NVM_PBA_SECTION}),
              "PBA length: a status outside its set");
  if (!as_string) {
    fuzz::Check(length_status == 0 && size == 11, "PBA length: a number is not 11 bytes");
  } else if (!pointer_inside) {
    fuzz::Check(length_status == LAN1G_ERR_NVM, "PBA length: a pointer past the NVM was followed");
  } else if (!length_valid) {
    fuzz::Check(length_status == LAN1G_ERR_NVM_PBA_SECTION, "PBA length: an invalid section length passed");
  } else {
    fuzz::Check(length_status == 0 && size == std::uint32_t{length} * 2 - 1, "PBA length: not 2 x length - 1");
  }

  // The buffer has exactly the given size; bytes past the string stay.
  std::vector<std::uint8_t> buffer(std::max<std::uint32_t>(buffer_size, 1), 0xCC);
  std::uint8_t* const given = buffer_size == 0 ? nullptr : buffer.data();
  const std::int32_t string_status = lan1g_read_pba_string(hw, given, buffer_size);
  fuzz::Check(OneOf(string_status, {0, LAN1G_ERR_NVM, LAN1G_ERR_INVALID_ARGUMENT, LAN1G_ERR_NO_SPACE,
                                    LAN1G_ERR_NVM_PBA_SECTION}),
              "PBA string: a status outside its set");
  if (given == nullptr) {
    fuzz::Check(string_status == LAN1G_ERR_INVALID_ARGUMENT, "PBA string: a null buffer was accepted");
    return;
  }
  if (!as_string) {
    if (buffer_size < 11) {
      fuzz::Check(string_status == LAN1G_ERR_NO_SPACE, "PBA string: a number went into a small buffer");
      return;
    }
    fuzz::Check(string_status == 0, "PBA string: a number failed");
    static const char kDigits[] = "0123456789ABCDEF";
    const char expected[11] = {kDigits[w[8] >> 12], kDigits[(w[8] >> 8) & 0xF], kDigits[(w[8] >> 4) & 0xF],
                               kDigits[w[8] & 0xF], kDigits[w[9] >> 12],        kDigits[(w[9] >> 8) & 0xF],
                               '-',                 '0',                        kDigits[(w[9] >> 4) & 0xF],
                               kDigits[w[9] & 0xF], '\0'};
    fuzz::Check(std::memcmp(buffer.data(), expected, sizeof(expected)) == 0, "PBA string: the number's text");
    fuzz::Check(std::all_of(buffer.begin() + 11, buffer.end(), [](std::uint8_t b) { return b == 0xCC; }),
                "PBA string: written past the number's text");
    return;
  }
  if (!pointer_inside) {
    fuzz::Check(string_status == LAN1G_ERR_NVM, "PBA string: a pointer past the NVM was followed");
    return;
  }
  if (!length_valid) {
    fuzz::Check(string_status == LAN1G_ERR_NVM_PBA_SECTION, "PBA string: an invalid section length passed");
    return;
  }
  const std::uint32_t needed = std::uint32_t{length} * 2 - 1;
  if (buffer_size < needed) {
    fuzz::Check(string_status == LAN1G_ERR_NO_SPACE, "PBA string: a section went into a small buffer");
    return;
  }
  if (!nvm.Inside(pointer, length)) {
    fuzz::Check(string_status == LAN1G_ERR_NVM, "PBA string: a section past the NVM was read");
    return;
  }
  fuzz::Check(string_status == 0, "PBA string: a section inside the NVM failed");
  for (std::uint32_t i = 1; i < length; ++i) {
    fuzz::Check(buffer[(i - 1) * 2] == (w[pointer + i] >> 8) && buffer[(i - 1) * 2 + 1] == (w[pointer + i] & 0xFF),
                "PBA string: a character is not the section's");
  }
  fuzz::Check(buffer[needed - 1] == 0, "PBA string: no terminating NUL");
  fuzz::Check(std::all_of(buffer.begin() + needed, buffer.end(), [](std::uint8_t b) { return b == 0xCC; }),
              "PBA string: written past the section");
}

// Section size and contents; in image form the section read is written
// back to a copy of the image, which must not change.
void CheckPbaSection(lan1g_hw* hw, const Oracle& nvm, Words& image, std::uint16_t largest) {
  const Words& w = nvm.words;
  std::uint16_t* const given = nvm.image ? image.data() : nullptr;
  const auto image_words = static_cast<std::uint32_t>(image.size());
  const std::int32_t bound = nvm.image ? LAN1G_ERR_PARAM : LAN1G_ERR_NVM;

  std::uint16_t size = 0x5555;
  const std::int32_t size_status = lan1g_get_pba_block_size(hw, given, image_words, &size);
  fuzz::Check(OneOf(size_status, {0, bound, LAN1G_ERR_NVM_PBA_SECTION}), "PBA block size: a status outside its set");
  const std::uint16_t pointer = w[9];
  if (w[8] != kGuard) {
    fuzz::Check(size_status == 0 && size == 0, "PBA block size: a number has a section");
  } else if (pointer >= nvm.Size()) {
    fuzz::Check(size_status == bound, "PBA block size: a pointer past the NVM was followed");
  } else if (w[pointer] == 0 || w[pointer] == kNone) {
    fuzz::Check(size_status == LAN1G_ERR_NVM_PBA_SECTION, "PBA block size: an invalid length passed");
  } else {
    fuzz::Check(size_status == 0 && size == w[pointer], "PBA block size: not the section's first word");
  }

  Words block(std::max<std::uint16_t>(largest, 1), 0x5A5A);
  lan1g_pba_info info{{0, 0}, block.data()};
  const std::int32_t read_status = lan1g_read_pba_section(hw, given, image_words, largest, &info);
  fuzz::Check(OneOf(read_status, {0, bound, LAN1G_ERR_PARAM, LAN1G_ERR_NVM_PBA_SECTION}),
              "PBA section: a status outside its set");
  fuzz::Check(info.word[0] == w[8] && info.word[1] == w[9], "PBA section: words 8 and 9 not taken");
  if (read_status != 0) return;
  if (w[8] == kGuard) {
    fuzz::Check(size_status == 0 && size <= largest, "PBA section: read a section larger than accepted");
    fuzz::Check(nvm.Inside(pointer, size), "PBA section: read past the NVM");
    fuzz::Check(std::equal(block.begin(), block.begin() + size, w.begin() + pointer),
                "PBA section: not the NVM's words");
  }
  if (!nvm.image) return;
  Words copy = image;
  const std::int32_t write_status = lan1g_write_pba_section(hw, copy.data(), image_words, &info);
  fuzz::Check(write_status == 0, "PBA section: writing back what was read failed");
  fuzz::Check(copy == image, "PBA section: writing back what was read changed the image");
}

void CheckVersion(lan1g_hw* hw, const Oracle& nvm) {
  const Words& w = nvm.words;
  lan1g_fw_version version;
  std::memset(&version, 0xEE, sizeof(version));
  lan1g_get_fw_version(hw, &version);
  const lan1g_mac_type type = hw->mac.type;
  // A 64-word NVM has no track words: their reads fail and leave 0.
  const bool track = nvm.Inside(0x43, 1) && (w[0x43] & 0xF000) == 0x8000;
  const bool flash = type == lan1g_fennick && (lan1g_read_reg(hw, LAN1G_EECD) & 0x00080000) != 0;
  if (type == lan1g_lomrey || (type == lan1g_fennick && !flash)) {
    const lan1g_fw_version cleared{};
    fuzz::Check(std::memcmp(&version, &cleared, sizeof(version)) == 0, "version: the record was not cleared");
    return;
  }
  fuzz::Check(version.nvm_major == w[5] >> 12, "version: major is not bits 12-15 of word 5");
  fuzz::Check(version.track_id == (track ? std::uint32_t{w[0x43]} << 16 | w[0x42] : 0), "version: track ID");
  if (type == lan1g_pellam) {
    fuzz::Check(!version.ext_valid, "version: an extended version on a type without one");
    return;
  }
  const std::uint16_t pointer = w[0x3D];
  const bool inside = pointer != 0 && pointer != kNone && nvm.Inside(pointer + 0x84u, 1);
  const std::uint16_t high = inside ? w[pointer + 0x84] : 0;
  const std::uint16_t low = inside ? w[pointer + 0x83] : 0;
  const bool valid = inside && high != 0 && high != kNone && low != 0 && low != kNone;
  fuzz::Check(version.ext_valid == valid, "version: the extended version's validity");
  if (!valid) return;
  fuzz::Check(version.ext_major == low >> 8 && version.ext_build == static_cast<std::uint16_t>(low << 8 | high >> 8) &&
                  version.ext_patch == (high & 0xFF),
              "version: the extended version is not the pointed words'");
}

struct Record {
  std::uint16_t word_address;
  std::uint8_t kind;
  std::uint8_t pointer_offset;
  std::uint16_t size_words;
  std::uint16_t merge_mask;
};

void CheckProtectedBlocks(lan1g_hw* hw, const Oracle& nvm, Words& image, const Record (&records)[kRecords],
                          std::uint32_t mask) {
  const Words& w = nvm.words;
  std::uint16_t* const given = nvm.image ? image.data() : nullptr;
  const auto image_words = static_cast<std::uint32_t>(image.size());

  lan1g_nvm_protected_block table[kRecords] = {};
  for (std::size_t i = 0; i < kRecords; ++i) {
    const std::uint8_t bit = records[i].kind & 0x07;
    table[i].word_address = records[i].word_address;
    table[i].kind = bit == 7 ? LAN1G_PROTECTED_KIND_SIZED : 1u << bit;
    table[i].indirect = (records[i].kind & 0x08) != 0;
    table[i].pointer_offset = records[i].pointer_offset;
    table[i].size_words = records[i].size_words;
    table[i].merge_mask = records[i].merge_mask;
  }

  // Count first: pointer words come from the NVM, one past it fails the walk.
  std::size_t selected = 0;
  bool pointer_past = false;
  for (const lan1g_nvm_protected_block& record : table) {
    if ((record.kind & mask) == 0 || pointer_past) continue;
    if (record.indirect && record.word_address >= nvm.Size()) pointer_past = true;
    if (pointer_past || (record.indirect && w[record.word_address] == kNone)) continue;
    ++selected;
  }
  std::uint16_t count = 0xFFFF;
  std::int32_t status =
      lan1g_get_protected_blocks_from_table(hw, table, kRecords, nullptr, &count, mask, given, image_words);
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_NVM}), "blocks: a count status outside its set");
  fuzz::Check((status == LAN1G_ERR_NVM) == pointer_past, "blocks: a pointer word past the NVM was not refused");
  if (status != 0) return;
  fuzz::Check(count == selected, "blocks: the count is not the selected records");
  if (count == 0) return;

  std::vector<lan1g_nvm_protected_block> blocks(count);
  std::uint16_t room = count;
  status = lan1g_get_protected_blocks_from_table(hw, table, kRecords, blocks.data(), &room, mask, given, image_words);
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_NVM, LAN1G_ERR_INVALID_ARGUMENT}),
              "blocks: a fetch status outside its set (a counted list ran out of room?)");
  fuzz::Check(room == count, "blocks: the fetch changed the count");
  if (status != 0) return;

  // Each block gets a buffer of exactly its size.
  std::vector<Words> data(count);
  std::vector<std::uint32_t> starts(count);
  for (std::size_t i = 0; i < count; ++i) {
    lan1g_nvm_protected_block& block = blocks[i];
    data[i].assign(std::max<std::uint32_t>(block.size_words, 1), 0x3C3C);
    block.data = data[i].data();
    // The walk read each indirect record's pointer word, so it lies inside.
    const std::uint64_t start =
        block.indirect ? std::uint64_t{w.at(block.word_address)} + block.pointer_offset : block.word_address;
    starts[i] = static_cast<std::uint32_t>(std::min<std::uint64_t>(start, 0xFFFFFFFF));
  }
  status = lan1g_read_protected_blocks_generic(hw, blocks.data(), count, given, image_words);
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_NVM, LAN1G_ERR_INVALID_ARGUMENT}), "blocks: a read status outside its set");
  if (status != 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t size = blocks[i].size_words;
    if (size == 0) continue;
    fuzz::Check(nvm.Inside(starts[i], size), "blocks: read a block past the NVM");
    fuzz::Check(std::equal(data[i].begin(), data[i].begin() + size, w.begin() + starts[i]),
                "blocks: a block is not the NVM's words");
  }
  if (!nvm.image) return;
  // The device holds the image's words, so merging them back is a no-op.
  Words copy = image;
  status = lan1g_write_protected_blocks_generic(hw, blocks.data(), count, copy.data(), image_words);
  fuzz::Check(OneOf(status, {0, LAN1G_ERR_NVM, LAN1G_ERR_INVALID_ARGUMENT}), "blocks: a write status outside its set");
  fuzz::Check(copy == image, "blocks: writing back what was read changed the image");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // One machine and one controller for the run: an input takes heap blocks
  // and time of the machine and gives the blocks back, and the controller is
  // put back as made after it (checked below); the part is the input's own.
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  static Controllers* const controllers = [] {
    auto* made = new Controllers(run->machine.clock);
    run->Keep();
    return made;
  }();
  static std::uint32_t inputs = 0;
  run->BeginInput();
  const std::size_t scheduled = run->machine.clock.scheduled();

  const std::uint8_t settings = data[0];
  const auto path = static_cast<Path>(settings & 0x03);
  const bool image_form = (settings & 0x04) != 0;
  const std::uint32_t buffer_size = data[1];
  const std::uint16_t largest = data[2];
  const std::uint32_t mask = data[3];
  Record records[kRecords];
  for (std::size_t i = 0; i < kRecords; ++i) {
    const std::uint8_t* r = data + 4 + i * kRecordBytes;
    records[i] = {static_cast<std::uint16_t>(r[0] | r[1] << 8), r[2], r[3], static_cast<std::uint16_t>(r[4] | r[5] << 8),
                  static_cast<std::uint16_t>(r[6] | r[7] << 8)};
  }

  const std::size_t most = path == kSpi8 ? kMostWords8Bit : kMostWords;
  Words words(std::min((size - kHeader) / 2, most));
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
  }
  words.resize(std::max(words.size(), kFewestWords), kNone);
  const Words original = words;

  // The part: a power of two of words, those past the NVM marked.
  const std::uint32_t part_words = path == kSpi8 ? kMostWords8Bit : PartWords(words.size());
  Words part = words;
  part.resize(part_words, kPastTheNvm);
  sim::Lan1g& nic = controllers->nic;
  const int address_bits = path == kMicrowire ? Log2(part_words) : path == kSpi8 ? 8 : 16;
  if (path == kSpi16 || path == kSpi8) {
    nic.UseSpi(part, address_bits, 32);
  } else {
    nic.UseMicrowire(part, path == kMicrowire ? address_bits : 6);
  }
  gNic = &nic;
  gControllers = controllers;
  gWordSize = static_cast<std::uint32_t>(words.size());
  gReadPastTheNvm = false;

  {
    fuzz::Lan1gContext context(ReadRegister, WriteRegister);
    lan1g_hw* const hw = context.hw();
    hw->mac.type = kVersionTypes[(settings >> 3) & 0x03];
    lan1g_init_nvm_ops_generic(hw);
    lan1g_nvm_info& nvm = hw->nvm;
    nvm.word_size = static_cast<std::uint16_t>(words.size());
    nvm.delay_usec = 1;
    nvm.ops.get_protected_block_size = lan1g_get_protected_block_size_generic;
    if (path == kReadRegister) {
      nvm.type = lan1g_nvm_eeprom_microwire;
      nvm.ops.read = lan1g_read_nvm_eerd;
    } else {
      nvm.type = path == kMicrowire ? lan1g_nvm_eeprom_microwire : lan1g_nvm_eeprom_spi;
      nvm.opcode_bits = path == kMicrowire ? 3 : 8;
      nvm.address_bits = static_cast<std::uint16_t>(address_bits);
      nvm.page_size = 32;
      nvm.ops.acquire = lan1g_acquire_nvm_generic;
      nvm.ops.release = lan1g_release_nvm_generic;
      nvm.ops.read = path == kMicrowire ? lan1g_read_nvm_microwire : lan1g_read_nvm_spi;
    }

    const Oracle oracle{original, image_form};
    CheckPba(hw, oracle, buffer_size);
    CheckPbaSection(hw, oracle, words, largest);
    CheckVersion(hw, oracle);
    CheckProtectedBlocks(hw, oracle, words, records, mask);
  }
  fuzz::Check(words == original, "an image passed to a read was changed");
  fuzz::Check(!gReadPastTheNvm, "the read register was asked for a word past the NVM");
  for (std::uint32_t i = 0; i < part_words; ++i) {
    fuzz::Check(nic.nvm()->Word(i) == part[i], "the device's NVM was changed");
  }
  for (const sim::SerialEepromCycle& cycle : nic.nvm()->log) {
    fuzz::Check(cycle.outcome != sim::SerialEepromOutcome::kWritten && cycle.outcome != sim::SerialEepromOutcome::kEnabled,
                "a write reached the device");
    if (cycle.outcome != sim::SerialEepromOutcome::kRead) continue;
    if (path == kMicrowire) {
      fuzz::Check(cycle.address + cycle.words.size() <= gWordSize, "a Microwire read past the NVM");
    } else if (cycle.opcode != 0x05) {
      fuzz::Check((cycle.address + cycle.words.size() + 1) / 2 <= gWordSize, "an SPI read past the NVM");
    }
  }

  gNic = nullptr;
  controllers->PutBack();
  fuzz::Check(inputs++ % 256 != 0 || controllers->AsMade(), "the controller was not put back as made");
  fuzz::Check(run->machine.clock.scheduled() == scheduled, "a register change is still to come");
  run->CheckNothingLeftOnRun();
  return 0;
}
