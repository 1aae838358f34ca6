// The gigabit module opening a controller of any identity with any NVM
// contents: the open, EEPROM detection, the words that bound the size, the
// checksum and its validation, the link state and the statistics, then the
// release.
//
// Input: one byte of settings (bits 0-1 the part: Microwire, SPI with 16
// address bits, SPI with 8, Microwire again with the smallest width that
// addresses it; bits 2-3 the InitFlags: 0x20000000, 0xA0000000, 0xB0000000,
// 0x10000000 (no NVM); bit 4 the hardware does not hold the part valid; bit 5 the
// firmware never finishes an NVM patch; bit 6 the part keeps the input's own
// checksum word, else word 0x3F is set so that words 0-0x3F add up), the
// configuration header's IDs (16-bit device ID, revision, 16-bit subsystem
// vendor ID, 16-bit subsystem ID; a device ID outside the family's form picks
// one of the family's), then the words, little-endian: at most 512 (256 on an
// 8-address-bit part), padded with 0xFFFF to a power of two of at least 64.
//
// Whatever the words say, the open and the release leave nothing allocated,
// mapped or open (an ID of the family's form that another module claims is
// only opened and released by it); the size detected is 0 or a size a part can have, at most
// 0x8000 words; the word at it is refused; the words read below it (the
// checksum words 0-0x3F, each power of two from 0x40 below the size with the
// word before it, and the last word) are asked below that size and reach no
// word of the part at or past it; the checksum calculated is what the
// checksum words read give, each read once.
// A bit-banged word costs hundreds of register accesses, so an input reads those
// at most 83 words rather than every word of a size that may be 0x8000: each
// address bit is still driven to 1 first at its power of two, and the top
// of the size is read on both sides. Words 0-0x3E are the checksum routine's
// own reads, taken as it reads them through the adapter's read entry, rather
// than read a second time. A failing checksum sends detection through both
// widths twice, the trials and the size search: bit 6 asks for that, while
// other inputs pass detection with one pass over the checksum words. From
// detection on, a word the part already gave with the same settings and
// nothing written since is given again without clocking it out of the part
// once more, and at settings the shared code's bit-banged routine already
// read a word with, another word is clocked out of the part by driving its
// lines as that read did, with the word's address, rather than through the
// controller's registers (see KnownRead): the routine itself runs for the
// first word at each settings, and again whenever the lines, the semaphores
// or the part stand otherwise than around that read.
//
// The parts answer at once or never (an SPI part probed as Microwire, a
// Microwire part or none probed as SPI; no PHY is fitted): the NVM's waits
// give up after a few polls rather than thousands per word, and the looks
// for a PHY (the address probe, the identifier reads, the chipset family's
// detection rounds) after a few rather than up to a thousand, still polling,
// waiting between polls and giving up as before.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom.h"
#include "adapters/module0/gbe1_polls.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "os/files.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "shared/lan1g/lan1g_polls.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Words = std::vector<std::uint16_t>;

constexpr std::size_t kHeader = 8;
constexpr std::size_t kFewestWords = 64;
constexpr std::size_t kMostWords = 512;
constexpr std::size_t kMostWords8Bit = 256;
constexpr std::uint32_t kFlags[] = {0x20000000, 0xA0000000, 0xB0000000, 0x10000000};
constexpr std::uint32_t kBus = 6;
constexpr HWL_STATUS kIndexBad = 0xC86A200A;
constexpr std::uint32_t kEepromRead = 0x14;
constexpr std::uint32_t kChecksumWords = 0x40;

enum Part { kMicrowire, kSpi16, kSpi8, kMicrowireNarrow };

std::uint16_t FamilyDeviceId(std::uint16_t id) {
  if ((id & 0xF000) == 0x1000) return id;
  constexpr std::size_t count = sizeof(lan1g_device_ids) / sizeof(lan1g_device_ids[0]);
  return lan1g_device_ids[id % count].device_id;
}

std::uint32_t PartWords(std::size_t words) {
  std::uint32_t part = kFewestWords;
  while (part < words) part *= 2;
  return part;
}

// The words read past the checksum words, in order: each power of two from
// 0x40 below the size and the word before it, then the size's last word.
std::vector<std::uint32_t> WordsPastChecksum(std::uint32_t size) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t power = kChecksumWords; power < size; power *= 2) {
    if (power - 1 >= kChecksumWords) words.push_back(power - 1);
    words.push_back(power);
  }
  if (size > kChecksumWords && (words.empty() || words.back() != size - 1)) words.push_back(size - 1);
  return words;
}

// Every part here is granted, ready, written and read at the first poll, and
// the firmware lets go of a patch by the second: a wait still polling after a
// few never ends. No PHY is fitted, so one that is looked for (a probe of the
// addresses, the identifier until it is known, the detection rounds of the
// chipset family) never answers either.
void ShortenWaits() {
  constexpr std::uint32_t kPolls = 4;
  lan1g_polls.eerd_done = kPolls;
  lan1g_polls.nvm_grant = kPolls;
  lan1g_polls.spi_ready = kPolls;
  lan1g_polls.microwire_write = kPolls;
  lan1g_polls.phy_probe = kPolls;
  lan1g_polls.phy_id = kPolls;
  gGbe1Polls.EepromDirectRead = kPolls;
  gGbe1Polls.EepromPatch = kPolls;
  gGbe1Polls.StrellPhyDetect = kPolls;
}

int Log2(std::uint32_t value) {
  int bits = 0;
  while ((1u << bits) < value) ++bits;
  return bits;
}

// The part's words the accesses since the log was cleared reached. A part
// clocked at another width than its own decodes other addresses than those
// sent: its cycles say nothing of what software asked.
void CheckReachedBelow(sim::Lan1g& nic, bool spi, bool same_width, std::uint32_t size) {
  for (const sim::SerialEepromCycle& cycle : nic.nvm()->log) {
    if (!same_width) break;
    if (cycle.outcome != sim::SerialEepromOutcome::kRead || cycle.words.empty()) continue;
    if (spi && cycle.opcode == 0x05) continue;  // the status register
    // A read may run one word on before the part is let go.
    const std::uint64_t first = spi ? cycle.address / 2 : cycle.address;
    fuzz::Check(first < size, "a word at or past the detected size was read");
  }
  for (const sim::RegisterAccess& access : nic.registers.log) {
    if (!access.write || access.offset != kEepromRead || (access.value & 0x1) == 0) continue;
    fuzz::Check(((access.value >> 2) & 0x3FFF) < size, "the read register was asked for a word past the size");
  }
}

// A bit-banged word costs hundreds of register accesses, and detection (up
// to four checksum passes, two widths each tried twice), the checksum
// routine and the validation each read the 64 checksum words. From
// detection on, the module's read entry and the routines run for every
// read, but under the shared code's read of the part:
// - a checksum word the part already gave with the same settings and
//   nothing written since is given again (a part answers it the same way);
// - once the shared code's bit-banged routine read one word at some
//   settings, any other word at those settings is that read's lines again
//   with its own address, driven onto the part directly rather than through
//   the controller's registers: the part's own answer, as long as the
//   lines' control word, the semaphores and the part (idle) stand as they
//   did around that read, which left them as it found them. Such a word
//   takes no virtual time.
// Any write to the part forgets the words; the records stay.
struct NvmSettings {
  decltype(lan1g_nvm_ops::read) read;  // the part's own read, under ours
  decltype(lan1g_nvm_ops::acquire) acquire;
  decltype(lan1g_nvm_ops::release) release;
  lan1g_nvm_type type;
  std::uint16_t word_size;
  std::uint16_t delay_usec;
  std::uint16_t address_bits;
  std::uint16_t opcode_bits;
  std::uint16_t page_size;
  bool operator==(const NvmSettings&) const = default;
};

struct KnownWord {
  bool known = false;
  std::int32_t status = 0;
  std::uint16_t value = 0;
};
// What decides whether a read of the part's lines goes as another did,
// other than the settings: the lines' control word, the semaphores, the
// firmware's patch.
struct LineState {
  std::uint64_t control = 0;
  std::uint64_t semaphores[3] = {};
  std::uint32_t patches = 0;
  std::uint32_t firmware_semaphore = 0;
  bool operator==(const LineState&) const = default;
};

sim::Lan1g* fitted = nullptr;  // the controller of this input

// The word cache and the replay of a recorded read run for every word the
// module reads and hold no code under test: left out of the coverage
// instrumentation, whose comparison hooks would cost more than they do.
#define SERVES_THE_READS __attribute__((no_sanitize("coverage")))

SERVES_THE_READS LineState LinesNow() {
  sim::Lan1g& nic = *fitted;
  LineState state;
  state.control = nic.registers.Value(nic.At(sim::lan1g::kEepromControl));
  constexpr std::uint32_t kSemaphores[] = {sim::lan1g::kSemaphore, sim::lan1g::kFirmwareSemaphore,
                                           sim::lan1g::kSwFwSync};
  for (std::size_t i = 0; i < std::size(kSemaphores); ++i) {
    if (nic.Has(kSemaphores[i])) state.semaphores[i] = nic.registers.Value(nic.At(kSemaphores[i]));
  }
  state.patches = nic.patches_applied;
  state.firmware_semaphore = nic.firmware.firmware_semaphore;
  return state;
}

// One word read by the shared code's bit-banged routine, as the part's lines
// saw it: the levels driven and the looks at data out. The routine clocks
// the opcode (SPI: after the status opcode and its 8 bits), the address,
// then 16 data bits, each looked at after its rising edge.
struct LineRecord {
  LineState lines;  // before the read and after it alike
  std::vector<sim::Lan1g::NvmLine> events;
  bool spi = false;
  int address_edge = 0;  // the rising edge of the address's first bit
  int address_bits = 0;
  bool ninth_bit = false;  // an 8-bit SPI address of word 128 or above: the opcode carries bit 8
};

bool BitBanged(decltype(lan1g_nvm_ops::read) read) {
  return read == lan1g_read_nvm_spi || read == lan1g_read_nvm_microwire;
}

std::uint32_t AddressSent(const LineRecord& record, std::uint16_t offset) {
  const std::uint32_t address = record.spi ? std::uint32_t{offset} * 2 : offset;
  return address & ((1u << record.address_bits) - 1);
}

struct Walked {
  std::uint32_t address = 0;  // the bits at the address edges
  std::uint16_t data = 0;     // the word as the routine assembles it
  int looks = 0;              // data bits looked at
};

// Goes through the record: as recorded (no part), or on the part with the
// address edges carrying `address`, looking where the routine looks.
SERVES_THE_READS Walked WalkLines(const LineRecord& record, sim::SerialEeprom* part, std::uint32_t address) {
  Walked walked;
  const int data_edge = record.address_edge + record.address_bits;
  int edge = -1;
  bool clock = false;
  bool looking = false;
  std::uint16_t bits = 0;
  for (const sim::Lan1g::NvmLine& line : record.events) {
    if (line.look) {
      const bool out = part != nullptr ? part->DataOut() : line.out;
      if (looking) {
        bits = static_cast<std::uint16_t>(bits << 1 | (out ? 1 : 0));
        ++walked.looks;
        looking = false;
      }
      continue;
    }
    bool data_in = line.data_in;
    looking = false;
    if (line.clock && !clock) {
      ++edge;
      const int bit = edge - record.address_edge;
      if (bit >= 0 && bit < record.address_bits) {
        if (part != nullptr) data_in = ((address >> (record.address_bits - 1 - bit)) & 1) != 0;
        walked.address = walked.address << 1 | (data_in ? 1 : 0);
      }
      looking = edge >= data_edge && edge < data_edge + 16;
    }
    clock = line.clock;
    if (part != nullptr) part->SetLines(line.select, line.clock, data_in);
  }
  walked.data = record.spi ? static_cast<std::uint16_t>(bits >> 8 | bits << 8) : bits;
  return walked;
}

// Only the checksum words are read again with the same settings and nothing
// written between. `proven`: the record of a read whose lines, walked as
// recorded, give the address it was asked and the word it returned.
struct KnownWords {
  NvmSettings settings;
  std::array<KnownWord, kChecksumWords> words;
  std::optional<LineRecord> proven;
};
std::vector<KnownWords> known;  // one set per settings the part was read with
decltype(lan1g_nvm_ops::read) part_read = nullptr;
decltype(lan1g_nvm_ops::write) part_write = nullptr;
std::uint32_t reads_below = 0;  // while checking_reads, every word read must lie below it
bool checking_reads = false;

std::int32_t KnownRead(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);
std::int32_t KnownWrite(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data);

// Puts our read and write under the part's, again whenever the shared code
// has set its own (it does at each detection).
void Know(lan1g_hw& hw) {
  if (hw.nvm.ops.read != KnownRead) {
    if (hw.nvm.ops.read != part_read) known.clear();
    part_read = hw.nvm.ops.read;
    if (part_read != nullptr) hw.nvm.ops.read = KnownRead;
  }
  if (hw.nvm.ops.write != KnownWrite) {
    part_write = hw.nvm.ops.write;
    if (part_write != nullptr) hw.nvm.ops.write = KnownWrite;
  }
}

void Forget(lan1g_hw& hw) {
  if (hw.nvm.ops.read == KnownRead) hw.nvm.ops.read = part_read;
  if (hw.nvm.ops.write == KnownWrite) hw.nvm.ops.write = part_write;
  part_read = nullptr;
  part_write = nullptr;
  known.clear();
}

SERVES_THE_READS std::int32_t KnownRead(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  if (checking_reads) fuzz::Check(offset < reads_below, "a word at or past the detected size was asked of the part");
  const lan1g_nvm_info& nvm = hw->nvm;
  const NvmSettings settings{part_read,      nvm.ops.acquire,  nvm.ops.release, nvm.type,     nvm.word_size,
                             nvm.delay_usec, nvm.address_bits, nvm.opcode_bits, nvm.page_size};
  auto set = std::find_if(known.begin(), known.end(), [&](const KnownWords& k) { return k.settings == settings; });
  if (set == known.end()) set = known.insert(known.end(), KnownWords{settings, {}, {}});
  if (words == 1 && data != nullptr && offset < kChecksumWords && set->words[offset].known) {
    *data = set->words[offset].value;
    return set->words[offset].status;
  }
  sim::SerialEeprom* part = fitted != nullptr ? fitted->nvm() : nullptr;
  const bool one = words == 1 && data != nullptr && part != nullptr && BitBanged(part_read);
  const bool ninth_bit = nvm.type == lan1g_nvm_eeprom_spi && nvm.address_bits == 8 && offset >= 128;
  if (one && set->proven && offset < nvm.word_size && set->proven->ninth_bit == ninth_bit && !part->Busy() &&
      set->proven->lines == LinesNow()) {
    const Walked walked = WalkLines(*set->proven, part, AddressSent(*set->proven, offset));
    fuzz::Check(walked.looks == 16, "a recorded read looked at other than 16 data bits");
    *data = walked.data;
    if (offset < kChecksumWords) set->words[offset] = {true, 0, *data};
    return 0;
  }
  static std::vector<sim::Lan1g::NvmLine> events;  // kept, to record without allocating
  events.clear();
  const LineState before = one ? LinesNow() : LineState{};
  const bool idle = one && !part->Busy();
  if (one) fitted->nvm_lines = &events;
  const std::int32_t status = part_read(hw, offset, words, data);
  if (one) fitted->nvm_lines = nullptr;
  if (offset < kChecksumWords && words == 1 && data != nullptr) set->words[offset] = {true, status, *data};
  set->proven.reset();
  if (!one || status != 0 || !idle || part->Busy() || LinesNow() != before) return status;
  const bool spi = nvm.type == lan1g_nvm_eeprom_spi;
  LineRecord record{before, events, spi, spi ? 2 * nvm.opcode_bits + 8 : nvm.opcode_bits, nvm.address_bits, ninth_bit};
  if (record.address_bits < 1 || record.address_bits > 16) return status;
  const Walked walked = WalkLines(record, nullptr, 0);
  if (walked.looks == 16 && walked.address == AddressSent(record, offset) && walked.data == *data) {
    set->proven = std::move(record);
  }
  return status;
}

std::int32_t KnownWrite(lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  // A write changes what the part holds, not how a read goes on its lines:
  // the words go, the records stay.
  for (KnownWords& set : known) set.words = {};
  return part_write(hw, offset, words, data);
}

// Detection reads through the adapter's entries; ours go under the part's
// at its first read, after the shared code has set its NVM up.
decltype(HwlAdapterOperations::ReadEeprom16) module_read = nullptr;
HWL_STATUS KnowingRead(HwlAdapter* adapter, std::uint32_t word, std::uint16_t* value) {
  Know(*Gbe1Hw(adapter));
  return module_read(adapter, word, value);
}

HWL_STATUS DetectSize(HwlAdapter* adapter, std::uint32_t* size) {
  module_read = adapter->Operations.ReadEeprom16;
  if (module_read != nullptr) adapter->Operations.ReadEeprom16 = KnowingRead;
  const HWL_STATUS status = HwlGetEepromSize(adapter, size);
  adapter->Operations.ReadEeprom16 = module_read;
  return status;
}

// The checksum routine's answer must stand on the words it read, so the
// target sees each read it makes through the adapter's read entry.
struct ChecksumRead {
  std::uint32_t word;
  std::uint16_t value;
  HWL_STATUS status;
};
std::vector<ChecksumRead> checksum_reads;

HWL_STATUS RecordedRead(HwlAdapter* adapter, std::uint32_t word, std::uint16_t* value) {
  const HWL_STATUS status = module_read(adapter, word, value);
  checksum_reads.push_back({word, status == HWL_SUCCESS ? *value : std::uint16_t{0}, status});
  return status;
}

// The checksum the routine calculates, with the checksum words it read.
HWL_STATUS CalculateRecorded(HwlAdapter* adapter, std::uint16_t* checksum) {
  checksum_reads.clear();
  module_read = adapter->Operations.ReadEeprom16;
  if (module_read != nullptr) adapter->Operations.ReadEeprom16 = RecordedRead;
  const HWL_STATUS calculated = HwlCalculateEepromChecksum(adapter, checksum);
  adapter->Operations.ReadEeprom16 = module_read;
  return calculated;
}

void Exercise(HwlAdapter* adapter, sim::Lan1g& nic, bool spi, int part_bits) {
  nic.SetLogging(false);
  std::uint32_t size = 0xDEAD;
  fuzz::Check(DetectSize(adapter, &size) == HWL_SUCCESS, "the size query failed");
  fuzz::Check(size <= 0x8000, "a size above 0x8000 words");
  fuzz::Check(size == 0 || (size & (size - 1)) == 0, "a size that is no power of two");
  const bool nvm = (adapter->InitFlags & GBE1_INIT_NVM) != 0;
  fuzz::Check(nvm || size == 0, "a size without the NVM flag");

  if (nic.nvm() != nullptr) nic.nvm()->log.clear();
  nic.registers.log.clear();
  if (nic.nvm() != nullptr) nic.nvm()->log.logging = true;
  nic.registers.log.logging = true;
  Know(*Gbe1Hw(adapter));
  reads_below = size;
  checking_reads = true;
  // The checksum routine reads words 0 to 0x3E (below, with the rest); the
  // checksum word is read here.
  if (size > kChecksumWords - 1) {
    std::uint16_t value = 0;
    (void)HwlReadEeprom16(adapter, kChecksumWords - 1, &value);  // where it reaches is the question
  }
  for (const std::uint32_t word : WordsPastChecksum(size)) {
    std::uint16_t value = 0;
    (void)HwlReadEeprom16(adapter, word, &value);  // whether it reads is not the question: where it reaches is
  }
  std::uint16_t past = 0;
  fuzz::Check(HwlReadEeprom16(adapter, size, &past) == kIndexBad, "the word at the size was not refused");

  std::uint16_t checksum = 0;
  const HWL_STATUS calculated = CalculateRecorded(adapter, &checksum);
  const bool same_width = Gbe1Hw(adapter)->nvm.address_bits == part_bits;
  checking_reads = false;
  if (nic.nvm() != nullptr) CheckReachedBelow(nic, spi, same_width, size);
  nic.SetLogging(false);
  if (calculated == HWL_SUCCESS) {
    std::uint16_t sum = 0;
    std::uint32_t next = 0;
    for (const ChecksumRead& read : checksum_reads) {
      if (read.word != next || read.status != HWL_SUCCESS) break;
      sum = static_cast<std::uint16_t>(sum + read.value);
      ++next;
    }
    fuzz::Check(next == kChecksumWords - 1 && checksum_reads.size() == next,
                "a checksum calculated without reading each checksum word once");
    fuzz::Check(checksum == static_cast<std::uint16_t>(0xBABA - sum), "the checksum is not the words'");
  }
  (void)HwlValidateEepromChecksum(adapter);
  Forget(*Gbe1Hw(adapter));

  HwlLinkState state{};
  state.Size = sizeof(state);
  (void)HwlGetLinkState(adapter, &state);
  std::vector<std::uint64_t> statistics(GBE1_STATISTICS_COUNT + 2, 0);
  (void)HwlGetStatistics(adapter, statistics.data(), GBE1_STATISTICS_COUNT * 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static const bool shortened = (ShortenWaits(), true);
  (void)shortened;
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  run.BeginInput();
  sim::Machine& machine = run.machine;

  const std::uint8_t settings = data[0];
  const auto part_kind = static_cast<Part>(settings & 0x03);
  const std::uint32_t flags = kFlags[(settings >> 2) & 0x03];
  const std::uint16_t device_id = FamilyDeviceId(static_cast<std::uint16_t>(data[1] | data[2] << 8));
  const std::uint8_t revision = data[3];
  const std::uint32_t subsystem = static_cast<std::uint32_t>(data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24);

  const std::size_t most = part_kind == kSpi8 ? kMostWords8Bit : kMostWords;
  Words words(std::min((size - kHeader) / 2, most));
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
  }
  words.resize(part_kind == kSpi8 ? kMostWords8Bit : PartWords(words.size()), 0xFFFF);
  // A checksum that fails sends detection on to other widths and trials,
  // each reading the words again: an input asks for that with bit 6, else
  // its checksum word is the one that makes the words add up.
  if ((settings & 0x40) == 0) {
    std::uint16_t sum = 0;
    for (std::uint32_t word = 0; word < kChecksumWords - 1; ++word) sum = static_cast<std::uint16_t>(sum + words[word]);
    words[kChecksumWords - 1] = static_cast<std::uint16_t>(0xBABA - sum);
  }

  {
    const fuzz::PluggedFunction plugged(machine, kBus, 0, 0, LAN1G_VENDOR_ID, device_id);
    sim::PciFunction& function = *plugged;
    function.Set(0x2C, subsystem, 4);
    sim::Lan1g nic(machine.clock, sim::Lan1gPersonalityFor(device_id), device_id);
    nic.SetLogging(false);
    nic.Attach(function, revision);
    fuzz::PlaceBars(machine, kBus);
    const auto part_words = static_cast<std::uint32_t>(words.size());
    const bool spi = part_kind == kSpi16 || part_kind == kSpi8;
    int part_bits = part_kind == kSpi8 ? 8 : 16;
    if (!spi) part_bits = part_kind == kMicrowireNarrow ? Log2(part_words) : std::max(8, Log2(part_words));
    if (spi) {
      nic.UseSpi(words, part_bits, part_kind == kSpi8 ? 8 : 32);
    } else {
      nic.UseMicrowire(words, part_bits);
    }
    nic.SetLogging(false);
    if ((settings & 0x10) != 0) nic.eeprom_valid = false;
    if ((settings & 0x20) != 0) nic.firmware.patch_hold_ms.reset();
    nic.Apply();

    fitted = &nic;
    HwlAdapter* adapter = nullptr;
    // An ID of the family's form may be another module's (0x1A11 is a
    // 10-gigabit one): that module opens and releases it, but its adapter
    // holds no gigabit context to look into.
    if (fuzz::OpenOnBus(kBus, flags, adapter) == HWL_SUCCESS &&
        adapter->Operations.GetEepromSize == HwlGbe1GetEepromSize) {
      Exercise(adapter, nic, spi, part_bits);
    }
    if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);
    fitted = nullptr;
  }
  run.CheckNothingLeftOnRun();
  return 0;
}
