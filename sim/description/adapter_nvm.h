// The `nvm` key of an adapter kind whose controller has an NVM on its EEPROM
// lines or a flash behind its word registers: `kind` (of those the kind
// offers: "microwire", "spi", "flash"), `words`, `address_bits`,
// `page_bytes`, `busy_polls` and `image`, read alike by every kind that
// has it, and the word files its image and other keys name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/description/description.h"
#include "sim/devices/blocks/serial_eeprom.h"

namespace sim::description {

struct AdapterNvm {
  enum class Kind { kNone, kMicrowire, kSpi, kFlash } kind = Kind::kNone;
  std::vector<std::uint16_t> words;  // the image, the rest erased
  int address_bits = 6;
  std::uint32_t page_bytes = 32;
  std::uint32_t busy_polls = 0;
};

// The table at `key`: its kind among `kinds`, its size (64 words for
// Microwire, 256 for SPI, 2048 for a flash when left out), its address
// width (the fewest that address every word, at least 6 for Microwire; 8
// or 16 for SPI) and its contents from a file of little-endian words.
bool ReadAdapterNvm(Context& context, const toml::node& node, const std::string& key,
                    std::span<const std::string_view> kinds, AdapterNvm& nvm);

// The `eeprom` table of a kind whose controller has a Microwire part of its
// own on its EEPROM lines: `image` (its first words from a file of
// little-endian words, the rest erased), `busy_polls` (data-out polls a
// write keeps it busy), `busy_forever` (its first write never ends), and,
// when `sizes` offers more than one, `words`, one of them (the first when
// left out).
bool ReadMicrowireEeprom(Context& context, const toml::node& node, const std::string& key,
                         std::span<const std::uint32_t> sizes, MicrowireEepromSetup& eeprom);

// A file of little-endian words, at most `most` of them.
bool ReadWordFile(Context& context, const toml::source_region& where, const std::string& key,
                  const std::string& name, std::uint32_t most, std::vector<std::uint16_t>& words);

}  // namespace sim::description
