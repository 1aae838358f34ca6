// Small NVM images for the module's EEPROM tests: words with no pattern
// that a test word could match, pointers and sections placed by the test,
// and the checksum word that makes an image valid.
#pragma once

#include <cstdint>
#include <vector>

namespace lan10g_test {

using Image = std::vector<std::uint16_t>;

// Words that never equal their neighbours, 0, 0xFFFF or the trial word 0xA5A5.
inline Image Patterned(std::uint32_t words) {
  Image image(words);
  for (std::uint32_t i = 0; i < words; ++i) image[i] = static_cast<std::uint16_t>(0x1000 + i * 3);
  for (std::uint32_t pointer = 0x03; pointer <= 0x0F; ++pointer) {
    if (pointer < words) image[pointer] = 0xFFFF;  // no sections unless a test places one
  }
  return image;
}

// Word 0x3F so that words 0x00-0x3F and the sections the pointers 0x03-0x0E
// name (length word first) add up to 0xBABA.
inline void SetChecksum(Image& image) {
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  for (std::uint32_t i = 0x03; i <= 0x0E; ++i) {
    const std::uint16_t pointer = image[i];
    if (pointer == 0 || pointer == 0xFFFF || pointer >= image.size()) continue;
    const std::uint16_t length = image[pointer];
    if (length == 0 || length == 0xFFFF) continue;
    for (std::uint32_t j = pointer + 1u; j <= pointer + std::uint32_t{length} && j < image.size(); ++j) {
      sum = static_cast<std::uint16_t>(sum + image[j]);
    }
  }
  image[0x3F] = static_cast<std::uint16_t>(0xBABA - sum);
}

inline Image Checksummed(Image image) {
  SetChecksum(image);
  return image;
}

}  // namespace lan10g_test
