// The description's text follows TOML's layout closely enough that the
// parser only meets what it handles: a small scanner of lines, keys, strings
// and nested values, that refuses rather than guesses.
#include "sim/description/description_text.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim {
namespace {

constexpr int kEnd = -1;

// Strings and comments are mostly runs of characters that end nothing and
// need no check of their own: printable ASCII and the tab, but for the
// quotes and the backslash. The scanner steps over such a run a table
// look-up at a time, left out of the fuzz targets' comparison hooks, which
// would otherwise trace several comparisons for each character of every
// description a target loads. What ends a run is looked at as before.
constexpr std::array<bool, 256> kPlainCharacters = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '"' && c != '\'' && c != '\\';
  plain['\t'] = true;
  return plain;
}();

#if defined(__clang__)
#define SCANNER_RUN [[clang::no_sanitize("coverage")]]
#else
#define SCANNER_RUN
#endif

// The number of plain characters from `at`.
SCANNER_RUN std::size_t PlainRun(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && kPlainCharacters[static_cast<unsigned char>(text[end])]) ++end;
  return end - at;
}

bool IsBareKeyCharacter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Numbers and booleans are made of these (and dates and times, refused).
bool IsScalarCharacter(int c) { return IsBareKeyCharacter(c) || c == '+' || c == '.' || c == ':'; }

// Control characters other than tab have no place in TOML outside line breaks.
bool IsControl(int c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<TextProblem> Run() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;  // a byte-order mark
    while (!AtEnd()) {
      SkipSpaces();
      const int c = Peek();
      bool ok = true;
      if (c == '[') {
        ok = Header();
      } else if (c != '#' && c != '\n' && c != '\r' && c != kEnd) {
        ok = KeyValue();
      }
      if (!ok || !EndOfLine()) return problem_;
    }
    return std::nullopt;
  }

 private:
  // ---- the cursor ----
  bool AtEnd() const { return pos_ >= text_.size(); }
  int Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : kEnd;
  }

  bool Fail(std::string message) {
    std::size_t column = 1;
    for (std::size_t i = line_start_; i < pos_ && i < text_.size(); ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    problem_ = TextProblem{line_, column, std::move(message)};
    return false;
  }

  // What stands where something else was expected.
  bool Unexpected(std::string expected) {
    return Fail(Peek() >= 0x80 ? std::string("a non-ASCII character outside a string or comment")
                               : "expected " + expected);
  }

  void SkipSpaces() {
    while (Peek() == ' ' || Peek() == '\t') ++pos_;
  }

  // A line feed, or a carriage return and a line feed.
  bool LineBreak() {
    if (Peek() == '\r') {
      if (Peek(1) != '\n') return Fail("a carriage return without a line feed");
      ++pos_;
    }
    if (Peek() != '\n') return Unexpected("the end of the line");
    ++pos_;
    ++line_;
    line_start_ = pos_;
    return true;
  }

  // One UTF-8 sequence of two to four bytes, well formed and not a surrogate.
  bool NonAscii() {
    const int lead = Peek();
    std::size_t length = 0;
    int low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return Fail("invalid UTF-8");
    }
    for (std::size_t i = 1; i < length; ++i) {
      const int next = Peek(i);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return Fail("invalid UTF-8");
    }
    pos_ += length;
    return true;
  }

  // One character of a string or comment that is not a line break.
  bool TextCharacter(bool in_key) {
    const int c = Peek();
    if (c == kEnd) return Fail("a string is not closed");
    if (IsControl(c)) return Fail("a control character (code " + std::to_string(c) + ")");
    if (c < 0x80) {
      ++pos_;
      return true;
    }
    // The parser misreads non-ASCII characters in keys.
    if (in_key) return Fail("a key holds a non-ASCII character");
    return NonAscii();
  }

  bool Comment() {
    ++pos_;  // '#'
    for (;;) {
      pos_ += PlainRun(text_, pos_);
      if (Peek() == '\n' || Peek() == '\r' || Peek() == kEnd) return true;
      if (!TextCharacter(false)) return false;
    }
  }

  // Spaces, then a comment, then the line's end.
  bool EndOfLine() {
    SkipSpaces();
    if (Peek() == '#' && !Comment()) return false;
    return AtEnd() || LineBreak();
  }

  // Spaces, comments and line breaks, as arrays allow between values.
  bool SkipBlank() {
    for (;;) {
      SkipSpaces();
      const int c = Peek();
      if (c == '#') {
        if (!Comment()) return false;
      } else if (c == '\n' || c == '\r') {
        if (!LineBreak()) return false;
      } else {
        return true;
      }
    }
  }

  bool Count() {
    if (++items_ > kMaxDescriptionItems) {
      return Fail("more than " + std::to_string(kMaxDescriptionItems) + " keys and values");
    }
    return true;
  }

  bool Deeper(std::size_t& depth) {
    if (++depth > kMaxDescriptionDepth) {
      return Fail("nested more than " + std::to_string(kMaxDescriptionDepth) + " levels deep");
    }
    return true;
  }

  // ---- strings ----
  // A basic ("...") or literal ('...') string, on one line or, as a value,
  // on several ("""...""", '''...'''). Only basic strings have escapes.
  bool String(bool in_key) {
    const int quote = Peek();
    const bool basic = quote == '"';
    const bool multi_line = !in_key && Peek(1) == quote && Peek(2) == quote;
    pos_ += multi_line ? 3 : 1;
    for (;;) {
      pos_ += PlainRun(text_, pos_);
      const int c = Peek();
      if (c == quote && !multi_line) break;
      if (c == quote && Peek(1) == quote && Peek(2) == quote) return CloseMultiLine(quote);
      if (c == '\n' || c == '\r') {
        if (!multi_line) return Fail("a string is not closed on its line");
        if (!LineBreak()) return false;
      } else if (c == '\\' && basic) {
        ++pos_;
        const int next = Peek();
        const bool line_end = next == ' ' || next == '\t' || next == '\n' || next == '\r';
        if (!(multi_line && line_end ? LineEndingBackslash() : Escape())) return false;
      } else if (!TextCharacter(in_key)) {
        return false;
      }
    }
    ++pos_;
    return true;
  }

  // The character after a backslash; the parser tells which escapes exist.
  bool Escape() {
    const int c = Peek();
    if (c == kEnd) return Fail("a string is not closed");
    if (c <= ' ' || c >= 0x7F) return Fail("a backslash is not followed by an escape");
    ++pos_;
    return true;
  }

  // Up to two quotes may close the string's text together with its delimiter.
  bool CloseMultiLine(int quote) {
    std::size_t run = 0;
    while (Peek(run) == quote) ++run;
    if (run > 5) return Fail("too many quotes at the end of a multi-line string");
    pos_ += run;
    return true;
  }

  // A backslash at the end of a line joins the next non-blank text to it.
  bool LineEndingBackslash() {
    SkipSpaces();
    if (Peek() != '\n' && Peek() != '\r') return Fail("a line-ending backslash is not the last on its line");
    while (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r') {
      if ((Peek() == '\n' || Peek() == '\r') && !LineBreak()) return false;
      if (Peek() == ' ' || Peek() == '\t') ++pos_;
    }
    // The parser misreads a non-ASCII character where it skips white space.
    if (Peek() >= 0x80) return Fail("a non-ASCII character right after a line-ending backslash");
    return true;
  }

  // ---- keys and values ----
  // A dotted key; each part is one level below the one before.
  bool Key(std::size_t& depth) {
    for (;;) {
      SkipSpaces();
      const int c = Peek();
      if (!Count() || !Deeper(depth)) return false;
      if (c == '"' || c == '\'') {
        if (!String(true)) return false;
      } else if (IsBareKeyCharacter(c)) {
        while (IsBareKeyCharacter(Peek())) ++pos_;
      } else {
        return Unexpected("a key");
      }
      SkipSpaces();
      if (Peek() != '.') return true;
      ++pos_;
    }
  }

  bool Expect(char c, const char* what) {
    if (Peek() != c) return Unexpected(what);
    ++pos_;
    return true;
  }

  bool KeyValue() {
    std::size_t depth = header_depth_;
    if (!Key(depth)) return false;
    if (!Expect('=', "'='")) return false;
    SkipSpaces();
    return Value(depth);
  }

  bool Header() {
    ++pos_;
    const bool array = Peek() == '[';
    if (array) ++pos_;
    std::size_t depth = 0;
    if (!Key(depth)) return false;
    if (!Expect(']', array ? "']]'" : "']'")) return false;
    if (array && (!Expect(']', "']]'") || !Deeper(depth))) return false;  // the array holds the tables
    header_depth_ = depth;
    return true;
  }

  bool Value(std::size_t depth) {
    if (!Count()) return false;
    const int c = Peek();
    if (c == '"' || c == '\'') return String(false);
    if (c == '[') return Array(depth);
    if (c == '{') return InlineTable(depth);
    if (!IsScalarCharacter(c)) return Unexpected("a value");
    const std::size_t start = pos_;
    while (IsScalarCharacter(Peek())) ++pos_;
    // No key takes a date or a time, and the parser asserts on some
    // malformed ones: they are refused here. A '-' other than a sign or an
    // exponent's, or any ':', marks one.
    const std::string_view scalar = text_.substr(start, pos_ - start);
    for (std::size_t i = 0; i < scalar.size(); ++i) {
      const bool date_dash = scalar[i] == '-' && i > 0 && scalar[i - 1] != 'e' && scalar[i - 1] != 'E';
      if (date_dash || scalar[i] == ':') {
        pos_ = start;
        return Fail("a date or time, which no key takes");
      }
    }
    return true;
  }

  bool Array(std::size_t depth) {
    if (!Deeper(depth)) return false;
    ++pos_;
    for (;;) {
      if (!SkipBlank()) return false;
      if (Peek() == ']') break;
      if (!Value(depth) || !SkipBlank()) return false;
      if (Peek() == ']') break;
      if (!Expect(',', "',' or ']'")) return false;
    }
    ++pos_;
    return true;
  }

  bool InlineTable(std::size_t depth) {
    if (!Deeper(depth)) return false;
    ++pos_;
    SkipSpaces();
    if (Peek() != '}') {
      for (;;) {
        std::size_t key_depth = depth;
        if (!Key(key_depth) || !Expect('=', "'='")) return false;
        SkipSpaces();
        if (!Value(key_depth)) return false;
        SkipSpaces();
        if (Peek() == '}') break;
        if (!Expect(',', "',' or '}'")) return false;
      }
    }
    ++pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
  std::size_t items_ = 0;
  std::size_t header_depth_ = 0;  // the current table's level
  TextProblem problem_;
};

}  // namespace

std::optional<TextProblem> CheckDescriptionText(std::string_view text) { return Scanner(text).Run(); }

}  // namespace sim
