// The sectioned EEPROM behind the adapter's word controller (registers 0x20
// and 0x24): the section layout and signatures, word read and write, the
// software checksum of section 2, image writes and the MAC address.
#pragma once

#include <cstdint>

#include "lan10o_context.h"

constexpr std::uint32_t LAN10O_EEPROM_COMMAND = 0x20;  // bits 0-15 word, bit 16 read, bit 17 write (busy while set)
constexpr std::uint32_t LAN10O_EEPROM_DATA = 0x24;     // bits 0-15
constexpr std::uint32_t LAN10O_EEPROM_READ = 1u << 16;
constexpr std::uint32_t LAN10O_EEPROM_WRITE = 1u << 17;
constexpr std::uint16_t LAN10O_EEPROM_WORDS = 1024;
constexpr std::uint32_t LAN10O_EEPROM_SECTIONS = 5;

// Word offsets inside a section from its start.
constexpr std::uint32_t LAN10O_SECTION_HEADER = 1;  // low byte entries, high byte entry size less one
constexpr std::uint32_t LAN10O_SECTION_SIGNATURE = 2;
constexpr std::uint32_t LAN10O_SECTION2_MAC = 5;  // three words, the earlier byte in the high half
constexpr std::uint32_t LAN10O_SECTION2_PHY_TYPE = 12;
constexpr std::uint32_t LAN10O_SECTION2_PHY_ADDRESS = 56;
constexpr std::uint32_t LAN10O_SECTION2_CHECKSUM = 63;  // the sum of the 63 words before it

// The signature word of sections 1 to 5; another section expects 0.
std::uint16_t _HwlLan10oEepromSignature(std::uint32_t section);

// Works out the section starts once (a start already known is kept). A
// section whose header lies past the image starts past it too; a word that
// cannot be read leaves the layout to be loaded again at the next access.
[[nodiscard]] HWL_STATUS _HwlLan10oLoadEepromLayout(HwlAdapter* adapter);
// The start word of section 1-5 (loaded when needed); 0 for another section.
std::uint32_t _HwlLan10oGetEepromSectionStartOffset(HwlAdapter* adapter, std::uint32_t section);
[[nodiscard]] HWL_STATUS _HwlLan10oVerifyEepromSignature(HwlAdapter* adapter, std::uint32_t section);

[[nodiscard]] HWL_STATUS _HwlLan10oGetEepromSize(HwlAdapter* adapter, std::uint32_t* words);
[[nodiscard]] HWL_STATUS _HwlLan10oReadEeprom16(HwlAdapter* adapter, std::uint32_t word, std::uint16_t* value);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteEeprom16(HwlAdapter* adapter, std::uint32_t word, std::uint16_t value);

[[nodiscard]] HWL_STATUS _HwlLan10oCalculateEepromSwChecksum(HwlAdapter* adapter, std::uint16_t* sum);
[[nodiscard]] HWL_STATUS _HwlLan10oUpdateEepromSwChecksum(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS _HwlLan10oVerifyEepromChecksum(HwlAdapter* adapter);

// Copies the EEPROM's MAC words into `image` at the same indices, when the
// image holds them.
[[nodiscard]] HWL_STATUS _HwlLan10oWriteMacAddressToImage(HwlAdapter* adapter, std::uint16_t* image,
                                                          std::uint32_t words);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteEepromImage(HwlAdapter* adapter, std::uint16_t* image, std::uint32_t words,
                                                    std::uint8_t keep_image_address, std::uint16_t* previous);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteEepromImageToBuffer(HwlAdapter* adapter, std::uint16_t* image,
                                                            std::uint32_t words, std::uint8_t keep_image_address,
                                                            std::uint16_t* buffer, std::uint32_t buffer_words);

[[nodiscard]] HWL_STATUS _HwlLan10oReadAdapterMacAddress(HwlAdapter* adapter, std::uint8_t* address);
[[nodiscard]] HWL_STATUS _HwlLan10oWriteMacAddressToEeprom(HwlAdapter* adapter, std::uint32_t flag,
                                                           const std::uint8_t* address);
