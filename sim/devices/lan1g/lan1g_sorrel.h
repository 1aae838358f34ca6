// The protected flash of the sorrel controllers (MAC types 15-17): a part
// that answers no identification, behind a memory BAR of its own (BAR 1 on
// type 15; BAR 4, behind the MSI-X table, on types 16-17), holding the NVM
// words at its start. Software programs bytes through the BAR while EEPROM
// control bits 5:4 read 10b (programming only clears bits). The shadow RAM's
// flash update (EEPROM control bit 19) erases the NVM's sectors first only
// when FLOP (0x103C) names the part's sector-erase opcode (bits 15:8) and
// sector size (bit 16: 4 KB); it then programs the words. FLOP is the
// software's register, loaded from NVM words 0x11, 0x12 and 0x4A at each
// auto-read. EEPROM control bit 25 reads set: the flash is the NVM's own.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

struct Lan1gProtectedPart {
  std::uint16_t id;  // the identity software gives the part (it answers none)
  std::uint8_t chip_erase;
  std::uint8_t sector_erase;  // 0: none, no commit erases
  std::uint32_t sector_bytes;
};

// The protected parts: 0x1F86 (no sector erase), 0xBF86 (0x20, 4 KB),
// 0x9D86 (0xD7, 4 KB), 0x2086 (0xDB, 256 bytes).
const Lan1gProtectedPart* FindLan1gProtectedPart(std::uint16_t id);

struct Lan1gProtectedFlash {
  Lan1gProtectedPart part;
  std::vector<std::uint8_t> bytes;  // the whole part
  std::uint32_t flop = 0;
  // EEPROM control bit 25 (a strap) reads set unless the flash is shared
  // with the EEPROM; call Apply after changing it.
  bool shared_with_eeprom = false;
  // Observations.
  std::uint32_t commits = 0;          // flash updates carried out
  std::uint32_t erasing_commits = 0;  // of them, those whose FLOP fitted the part
  std::uint32_t refused_writes = 0;   // BAR writes while flash writes were not enabled
};

constexpr std::uint32_t kLan1gProtectedFlashBytes = 0x100000;

}  // namespace sim
