// Pluggable module identification and the lookup of its script, on a board
// whose module bytes, NVM words, media and port are the test's: the kind and
// PHY type each module gets on each generation and port, which modules are
// accepted, a module that is gone or not an SFP, and script lists that are
// missing, do not match, cannot be read or run to the end of the words.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "context_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_sfp.h"
#include "support/lan10g_names.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;

// The context first, so the slots find the board from the context they are
// handed.
struct SfpBoard {
  lan10g_hw hw;
  std::array<std::uint8_t, 256> sfp;  // the module's bytes at device 0xA0
  bool present;
  std::array<bool, 256> sfp_read;  // bytes read
  lan10g_media media;
  std::uint16_t port;
  std::array<std::uint16_t, kWordSpace> words;
  std::uint32_t size;
  std::int32_t failing_word;  // reads of it fail; -1 none
  std::array<bool, kWordSpace> word_read;
};
static_assert(std::is_standard_layout_v<SfpBoard>);

SfpBoard& SfpOf(lan10g_hw* hw) { return *reinterpret_cast<SfpBoard*>(hw); }

std::int32_t ReadSfp(lan10g_hw* hw, std::uint8_t offset, std::uint8_t* value) {
  SfpBoard& board = SfpOf(hw);
  if (!board.present) return LAN10G_ERR_I2C;
  board.sfp_read[offset] = true;
  *value = board.sfp[offset];
  return LAN10G_SUCCESS;
}
lan10g_media Media(lan10g_hw* hw) { return SfpOf(hw).media; }
void LanId(lan10g_hw* hw) { hw->bus.port_index = hw->bus.function = SfpOf(hw).port; }
std::int32_t ReadWord(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* value) {
  SfpBoard& board = SfpOf(hw);
  board.word_read[offset] = true;
  if (offset >= board.size || offset == board.failing_word) return LAN10G_ERR_EEPROM;
  *value = board.words[offset];
  return LAN10G_SUCCESS;
}

// Module bytes: identifier, compliance codes, cable, vendor.
struct Module {
  std::uint8_t identifier = LAN10G_SFF_IDENTIFIER_SFP;
  std::uint8_t comp_10g = 0;
  std::uint8_t comp_1g = 0;
  std::uint8_t cable = 0;
  std::uint32_t oui = 0x02ABCD00;  // a vendor of no rule (locally administered)
  std::uint8_t cable_spec = 0;
};
constexpr Module kPassive{.cable = LAN10G_SFF_DA_PASSIVE_CABLE};
constexpr Module kSr{.comp_10g = LAN10G_SFF_10GBASESR_CAPABLE};

class Lan10gSfp : public Lan10gContextTest {
 public:  // the cases' set-ups reach the board
  Lan10gSfp() : board_(std::make_unique<SfpBoard>()) { Board(lan10g_mac_velnik, 0); }

  // A board of that generation with its fiber port `port` empty and an
  // erased NVM of the whole word space.
  void Board(lan10g_mac_type type, std::uint16_t port, std::uint16_t device_id = 0x520A) {
    *board_ = {};
    board_->media = lan10g_media_fiber;
    board_->port = port;
    board_->words.fill(0xFFFF);
    board_->size = kWordSpace;
    board_->failing_word = -1;
    lan10g_hw& h = board_->hw;
    h.mac.type = type;
    h.device_id = device_id;
    h.mac.ops.get_media_type = Media;
    h.mac.ops.set_lan_id = LanId;
    h.mac.ops.get_device_caps = lan10g_get_device_caps_generic;
    h.eeprom.ops.read_eeprom = ReadWord;
    h.phy.ops.read_i2c_eeprom = ReadSfp;
    h.phy.module_kind = lan10g_module_unknown;
  }
  void Plug(const Module& m) {
    std::array<std::uint8_t, 256>& b = board_->sfp;
    board_->present = true;
    b[LAN10G_SFF_IDENTIFIER] = m.identifier;
    b[LAN10G_SFF_10GBE_COMP_CODES] = m.comp_10g;
    b[LAN10G_SFF_1GBE_COMP_CODES] = m.comp_1g;
    b[LAN10G_SFF_CABLE_TECHNOLOGY] = m.cable;
    b[LAN10G_SFF_VENDOR_OUI_BYTE0] = static_cast<std::uint8_t>(m.oui >> 24);
    b[LAN10G_SFF_VENDOR_OUI_BYTE1] = static_cast<std::uint8_t>(m.oui >> 16);
    b[LAN10G_SFF_VENDOR_OUI_BYTE2] = static_cast<std::uint8_t>(m.oui >> 8);
    b[LAN10G_SFF_CABLE_SPEC_COMP] = m.cable_spec;
  }
  lan10g_hw* hw() { return &board_->hw; }
  std::uint16_t& Word(std::uint32_t offset) { return board_->words[offset]; }

  std::unique_ptr<SfpBoard> board_;
};

const std::string kNotSupported = "SFP+ module not supported\n";
const std::string kWarning =
    "WARNING: Arvane (R) Network Connections are quality tested using Arvane (R) Ethernet Optics. Using untested "
    "modules is not supported and may cause unstable operation or damage to the module or the adapter. Arvane "
    "Corporation is not responsible for any harm caused by using untested modules.\n";

// ---- identification ------------------------------------------------------------------------
TEST_F(Lan10gSfp, EachModuleGetsItsKindAndTypeAndIsAcceptedByTheRules) {
  struct Case {
    const char* name;
    lan10g_mac_type mac;
    std::uint16_t port;
    Module module;
    std::uint16_t caps;  // NVM word 0x2C
    bool accept_any;
    std::int32_t status;
    std::int32_t kind;
    std::int32_t type;
    bool caps_read;
    Lines trace;
  };
  const Case cases[] = {
      {"velnik port 1 passive cable: accepted without the capabilities", lan10g_mac_velnik, 1, kPassive, 0, false,
       LAN10G_SUCCESS, lan10g_module_da_cu_port1, lan10g_phy_sfp_passive_unknown, false, {}},
      {"the same of the first passive vendor", lan10g_mac_velnik, 1,
       Module{.cable = LAN10G_SFF_DA_PASSIVE_CABLE, .oui = LAN10G_SFF_VENDOR_OUI_A}, 0, false, LAN10G_SUCCESS,
       lan10g_module_da_cu_port1, lan10g_phy_sfp_passive_oui_a, false, {}},
      {"an unknown SR module without the capability is refused", lan10g_mac_velnik, 0, kSr, 0xFFFE, false,
       LAN10G_ERR_SFP_NOT_SUPPORTED, lan10g_module_srlr_port0, lan10g_phy_sfp_unsupported, true, {kNotSupported}},
      {"... with it is accepted", lan10g_mac_velnik, 0, kSr, 0x0001, false, LAN10G_SUCCESS, lan10g_module_srlr_port0,
       lan10g_phy_sfp_unknown, true, {}},
      {"... and so is it on the first generation", lan10g_mac_dorran, 0, kSr, 0, false, LAN10G_SUCCESS,
       lan10g_module_sr, lan10g_phy_sfp_unknown, false, {}},
      {"... or when the user accepts any module, with a warning", lan10g_mac_velnik, 1, kSr, 0, true, LAN10G_SUCCESS,
       lan10g_module_srlr_port1, lan10g_phy_sfp_unknown, true, {kWarning}},
      {"the maker's own module is accepted", lan10g_mac_velnik, 1, Module{.comp_10g = 0x20, .oui = LAN10G_OWN_SFP_OUI},
       0, false, LAN10G_SUCCESS, lan10g_module_srlr_port1, lan10g_phy_sfp_own_brand, true, {}},
      {"an ER module", lan10g_mac_velnik, 0, Module{.comp_10g = 0x80, .oui = LAN10G_SFF_VENDOR_OUI_B}, 0, false,
       LAN10G_SUCCESS, lan10g_module_er_port0, lan10g_phy_sfp_oui_b, true, {}},
      {"1000BASE-T wins over SX", lan10g_mac_velnik, 1, Module{.comp_1g = 0x09, .oui = LAN10G_SFF_VENDOR_OUI_C}, 0,
       false, LAN10G_SUCCESS, lan10g_module_1g_cu_port1, lan10g_phy_sfp_oui_c, true, {}},
      {"1000BASE-LX", lan10g_mac_velnik, 0, Module{.comp_1g = 0x02}, 0, false, LAN10G_SUCCESS,
       lan10g_module_1g_lx_port0, lan10g_phy_sfp_unknown, true, {}},
      {"an active limiting cable", lan10g_mac_velnik, 1,
       Module{.cable = LAN10G_SFF_DA_ACTIVE_CABLE, .oui = LAN10G_SFF_VENDOR_OUI_C, .cable_spec = 0x04}, 0, false,
       LAN10G_SUCCESS, lan10g_module_da_active_port1, lan10g_phy_sfp_oui_c_active, false, {}},
      {"an active cable that does not limit has no kind", lan10g_mac_velnik, 0,
       Module{.cable = LAN10G_SFF_DA_ACTIVE_CABLE}, 0, false, LAN10G_SUCCESS, lan10g_module_unknown,
       lan10g_phy_sfp_active_unknown, false, {}},
      {"the first vendor's SR module keeps the type it had", lan10g_mac_velnik, 0,
       Module{.comp_10g = 0x10, .oui = LAN10G_SFF_VENDOR_OUI_A}, 1, false, LAN10G_SUCCESS, lan10g_module_srlr_port0,
       lan10g_phy_unknown, true, {}},
      {"a first-generation module of no known code", lan10g_mac_dorran, 1, Module{.comp_1g = 0x01}, 0, false,
       LAN10G_SUCCESS, lan10g_module_unknown, lan10g_phy_sfp_unknown, false, {}},
      {"the third generation leaves the kind", lan10g_mac_tessal, 1, kPassive, 0, false, LAN10G_SUCCESS,
       lan10g_module_unknown, lan10g_phy_sfp_passive_unknown, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board(c.mac, c.port);
    Plug(c.module);
    Word(LAN10G_DEVICE_CAPS_WORD) = c.caps;
    hw()->accept_any_module = c.accept_any ? 1 : 0;
    ClearTrace();
    EXPECT_EQ(lan10g_identify_sfp_module_generic(hw()), c.status);
    EXPECT_EQ(hw()->phy.module_kind, c.kind);
    EXPECT_EQ(hw()->phy.type, c.type);
    EXPECT_EQ(hw()->phy.id, LAN10G_SFF_IDENTIFIER_SFP);
    EXPECT_EQ(hw()->bus.port_index, c.port);
    EXPECT_EQ(board_->word_read[LAN10G_DEVICE_CAPS_WORD], c.caps_read);
    EXPECT_EQ(hw()->phy.dual_speed_fiber, 0);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan10gSfp, DualRateModulesAreMarkedAndTheNlPhyKeepsItsTypeAndIdentifier) {
  for (const std::uint16_t port : {0, 1}) {
    Board(lan10g_mac_velnik, port);
    Plug({.comp_10g = LAN10G_SFF_10GBASESR_CAPABLE, .comp_1g = LAN10G_SFF_1GBASESX_CAPABLE});
    Word(LAN10G_DEVICE_CAPS_WORD) = 1;
    EXPECT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_SUCCESS);
    EXPECT_EQ(hw()->phy.dual_speed_fiber, 1);
    EXPECT_EQ(hw()->phy.module_kind, lan10g_module_srlr_port0 + port);
  }
  Board(lan10g_mac_velnik, 0);
  Plug({.comp_10g = LAN10G_SFF_10GBASELR_CAPABLE, .comp_1g = LAN10G_SFF_1GBASELX_CAPABLE});
  Word(LAN10G_DEVICE_CAPS_WORD) = 0;
  EXPECT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_ERR_SFP_NOT_SUPPORTED);
  EXPECT_EQ(hw()->phy.dual_speed_fiber, 1) << "LX with LR";

  Board(lan10g_mac_dorran, 0);
  Plug({.cable = LAN10G_SFF_DA_PASSIVE_CABLE, .oui = LAN10G_SFF_VENDOR_OUI_A});
  hw()->phy.type = lan10g_phy_nl;
  hw()->phy.id = 0x03429050;
  EXPECT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(hw()->phy.type, lan10g_phy_nl);
  EXPECT_EQ(hw()->phy.id, 0x03429050u);
  EXPECT_EQ(hw()->phy.module_kind, lan10g_module_da_cu);
  EXPECT_FALSE(board_->sfp_read[LAN10G_SFF_VENDOR_OUI_BYTE0]) << "the vendor is not asked";
}

TEST_F(Lan10gSfp, AModuleThatIsGoneOrNoSfpOrOnAnotherMedia) {
  struct Case {
    const char* name;
    std::function<void(SfpBoard&)> set_up;
    std::int32_t status;
    std::int32_t kind;
    std::int32_t type;
    std::uint32_t id;
  };
  const Case cases[] = {
      {"no module: kind not present, type and identifier cleared", [](SfpBoard& b) { b.present = false; },
       LAN10G_ERR_SFP_NOT_PRESENT, lan10g_module_not_present, lan10g_phy_unknown, 0},
      {"... the nl PHY keeps both",
       [](SfpBoard& b) {
         b.present = false;
         b.hw.phy.type = lan10g_phy_nl;
       },
       LAN10G_ERR_SFP_NOT_PRESENT, lan10g_module_not_present, lan10g_phy_nl, 0x77},
      {"not an SFP: unsupported, the kind kept", [](SfpBoard& b) { b.sfp[0] = 0x0D; }, LAN10G_ERR_SFP_NOT_SUPPORTED,
       lan10g_module_srlr_port1, lan10g_phy_sfp_unsupported, 0x77},
      {"copper media: no module, nothing read", [](SfpBoard& b) { b.media = lan10g_media_copper; },
       LAN10G_ERR_SFP_NOT_PRESENT, lan10g_module_not_present, lan10g_phy_sfp_passive_unknown, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board(lan10g_mac_velnik, 1);
    Plug(kPassive);
    hw()->phy.module_kind = lan10g_module_srlr_port1;
    hw()->phy.type = lan10g_phy_sfp_passive_unknown;
    hw()->phy.id = 0x77;
    c.set_up(*board_);
    EXPECT_EQ(lan10g_identify_sfp_module_generic(hw()), c.status);
    EXPECT_EQ(hw()->phy.module_kind, c.kind);
    EXPECT_EQ(hw()->phy.type, c.type);
    EXPECT_EQ(hw()->phy.id, c.id);
    if (board_->media == lan10g_media_copper) EXPECT_FALSE(board_->sfp_read[0]);
  }
}

TEST_F(Lan10gSfp, OnlyANewKindLeavesTheModuleToBeSetUp) {
  Plug(kPassive);
  ASSERT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(hw()->phy.module_setup_pending, 1) << "unknown before";
  hw()->phy.module_setup_pending = 0;
  ASSERT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(hw()->phy.module_setup_pending, 0) << "the same kind again";
  Plug(Module{.comp_1g = LAN10G_SFF_1GBASET_CAPABLE});
  ASSERT_EQ(lan10g_identify_sfp_module_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(hw()->phy.module_setup_pending, 1);
}

TEST_F(Lan10gSfp, TheMediaChoosesSfpOrQsfp) {
  const struct Case {
    lan10g_media media;
    std::int32_t status;
    std::int32_t kind;
    bool read;
  } cases[] = {
      {lan10g_media_fiber, LAN10G_SUCCESS, lan10g_module_da_cu_port0, true},
      {lan10g_media_qsfp, LAN10G_SUCCESS, lan10g_module_unknown, false},
      {lan10g_media_copper, LAN10G_ERR_SFP_NOT_PRESENT, lan10g_module_not_present, false},
      {lan10g_media_backplane, LAN10G_ERR_SFP_NOT_PRESENT, lan10g_module_not_present, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.media));
    Board(lan10g_mac_velnik, 0);
    Plug(kPassive);
    board_->media = c.media;
    EXPECT_EQ(lan10g_identify_module_generic(hw()), c.status);
    EXPECT_EQ(hw()->phy.module_kind, c.kind);
    EXPECT_EQ(board_->sfp_read[0], c.read);
  }
  board_->media = lan10g_media_fiber;
  EXPECT_EQ(lan10g_identify_qsfp_module_generic(hw()), LAN10G_ERR_SFP_NOT_PRESENT);
  EXPECT_EQ(hw()->phy.module_kind, lan10g_module_not_present);
}

// ---- script lookup ----------------------------------------------------------------------
TEST_F(Lan10gSfp, TheScriptOfTheKindIsFoundInTheNvmList) {
  struct Case {
    const char* name;
    std::int32_t kind;
    std::function<void(Lan10gSfp&)> nvm;
    std::int32_t status;
    std::uint16_t list_offset;
    std::uint16_t data_offset;
    Lines trace;
  };
  // A list at 0x100: kinds 0, 5, 6, 3 with scripts at 0x200 up.
  const auto list = [](Lan10gSfp& t) {
    t.Word(LAN10G_PHY_INIT_OFFSET_NL) = 0x100;
    const std::uint16_t words[] = {0x5555, 0, 0x200, 5, 0x210, 6, 0x220, 3, 0x230, 0xFFFF};
    for (std::uint16_t i = 0; i < std::size(words); ++i) t.Word(0x100 + i) = words[i];
  };
  const Case cases[] = {
      {"the passive cable of port 0", lan10g_module_da_cu_port0, list, LAN10G_SUCCESS, 0x108, 0x230, {}},
      {"a 1 Gb/s SX module looks up SR/LR", lan10g_module_1g_sx_port0, list, LAN10G_SUCCESS, 0x104, 0x210, {}},
      {"... on port 1 too", lan10g_module_er_port1, list, LAN10G_SUCCESS, 0x106, 0x220, {}},
      {"no list: word 0x2B 0", 5, [](Lan10gSfp& t) { t.Word(LAN10G_PHY_INIT_OFFSET_NL) = 0; },
       LAN10G_ERR_SFP_NO_INIT_SEQ, 0, 0, {}},
      {"no list: word 0x2B erased", 5, [](Lan10gSfp&) {}, LAN10G_ERR_SFP_NO_INIT_SEQ, 0xFFFF, 0, {}},
      {"word 0x2B unreadable", 5, [](Lan10gSfp& t) { t.board_->failing_word = LAN10G_PHY_INIT_OFFSET_NL; },
       LAN10G_ERR_SFP_NO_INIT_SEQ, 0, 0, {"eeprom read at offset 43 failed"}},
      {"no match", lan10g_module_da_cu_port1, list, LAN10G_ERR_SFP_NOT_SUPPORTED, 0x109, 0,
       {"No matching SFP+ module found\n"}},
      {"a match without a script",
       5,
       [&](Lan10gSfp& t) {
         list(t);
         t.Word(0x104) = 0xFFFF;
       },
       LAN10G_ERR_SFP_NOT_SUPPORTED, 0x104, 0xFFFF, {kNotSupported}},
      {"an unreadable list word",
       6,
       [&](Lan10gSfp& t) {
         list(t);
         t.board_->failing_word = 0x105;
       },
       LAN10G_ERR_PHY, 0x105, 0, {"eeprom read at offset 261 failed"}},
      {"a list past the NVM's end",
       6,
       [](Lan10gSfp& t) {
         t.Word(LAN10G_PHY_INIT_OFFSET_NL) = 0x7FF0;
         t.board_->size = 0x8000;
         for (std::uint32_t i = 0x7FF0; i < kWordSpace; ++i) t.Word(i) = 0x0001;
       },
       LAN10G_ERR_PHY, 0x8001, 0, {"eeprom read at offset 32769 failed"}},
      {"a list to the end of the word space stops there",
       6,
       [](Lan10gSfp& t) {
         t.Word(LAN10G_PHY_INIT_OFFSET_NL) = 0xFFF0;
         for (std::uint32_t i = 0xFFF0; i < kWordSpace; ++i) t.Word(i) = 0x0001;
         t.Word(1) = 6;  // where a wrapped walk would find a match
         t.Word(2) = 0x300;
       },
       LAN10G_ERR_PHY, 0x0001, 0, {"eeprom read at offset 65537 failed"}},
      {"a module of no kind", lan10g_module_unknown, list, LAN10G_ERR_SFP_NOT_SUPPORTED, 0, 0, {}},
      {"no module", lan10g_module_not_present, list, LAN10G_ERR_SFP_NOT_PRESENT, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board(lan10g_mac_velnik, 0);
    hw()->phy.module_kind = c.kind;
    c.nvm(*this);
    ClearTrace();
    std::uint16_t list_offset = 0, data_offset = 0;
    EXPECT_EQ(lan10g_get_sfp_init_sequence_offsets(hw(), &list_offset, &data_offset), c.status);
    EXPECT_EQ(list_offset, c.list_offset);
    EXPECT_EQ(data_offset, c.data_offset);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan10gSfp, TheDorranPartThatRefusesCablesHasNoScriptForThem) {
  constexpr std::uint16_t kRefusing = 0x5107, kOther = 0x5102;
  static_assert(lan10g_device_id_has(kRefusing, LAN10G_ID_REFUSES_DA_CABLE));
  for (const std::uint16_t id : {kRefusing, kOther}) {
    Board(lan10g_mac_dorran, 0, id);
    hw()->phy.module_kind = lan10g_module_da_cu;
    Word(LAN10G_PHY_INIT_OFFSET_NL) = 0x40;
    Word(0x41) = 0, Word(0x42) = 0x80, Word(0x43) = 0xFFFF;
    std::uint16_t list_offset = 0, data_offset = 0;
    EXPECT_EQ(lan10g_get_sfp_init_sequence_offsets(hw(), &list_offset, &data_offset),
              id == kRefusing ? LAN10G_ERR_SFP_NOT_SUPPORTED : LAN10G_SUCCESS);
    EXPECT_EQ(data_offset, id == kRefusing ? 0 : 0x80);
  }
}

}  // namespace
}  // namespace lan10g_test
