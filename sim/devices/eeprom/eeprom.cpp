#include "sim/devices/eeprom/eeprom.h"

#include <algorithm>

namespace sim {

bool Eeprom::Read(std::uint32_t index, std::uint16_t* value) {
  const bool ok = !words.empty();
  const std::uint16_t word = ok ? words[index % words.size()] : 0;
  if (ok) *value = word;
  log.push_back({false, index, word, ok});
  return ok;
}

bool Eeprom::Write(std::uint32_t index, std::uint16_t value) {
  const bool ok = !words.empty() && !read_only;
  if (ok) words[index % words.size()] = value;
  log.push_back({true, index, value, ok});
  return ok;
}

std::size_t Eeprom::Reads() const {
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const Access& a) { return !a.write; }));
}

std::size_t Eeprom::Writes() const { return log.size() - Reads(); }

}  // namespace sim
