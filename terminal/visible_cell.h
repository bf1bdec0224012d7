// How a cell of the text memory looks on the terminal: the code it is sent
// as and the colours that can be seen. Two cells look the same when their
// visible forms are equal:
//
//     'A' fg 7 bg 0  vs  'A' fg 7 bg 0   the same
//     ' ' fg 7 bg 0  vs  ' ' fg 4 bg 0   the same: a blank has no foreground
//     0x00, 0x20, 0xFF in one background  the same: all three are blank
//     '█' fg 4 bg 0  vs  '█' fg 4 bg 7   the same: a full block hides its background
//     'A' fg 7 bg 0  vs  'A' fg 7 bg 1   different
//
// The renderer keeps one for every cell the terminal shows, and the
// benchmark's encoders measure against the same rule.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/cp437.h"
#include "terminal/terminal_profile.h"
#include "screen/text_memory.h"

// Packed into one word, so that comparing two is one comparison: the code in
// bits 0-7, the foreground in 8-12, the background in 13-16, each colour
// with a value of its own for "cannot be seen".
class VisibleCell {
 public:
  static constexpr int UNSEEN = -1;  // a colour that cannot be seen

  constexpr VisibleCell() = default;
  constexpr VisibleCell(std::uint8_t code, int fg, int bg)
      : key_(code | (fg == UNSEEN ? FG_UNSEEN : static_cast<std::uint32_t>(fg)) << 8 |
             (bg == UNSEEN ? BG_UNSEEN : static_cast<std::uint32_t>(bg)) << 13) {}
  // A blank in `bg`: what an erase or a clear leaves.
  static constexpr VisibleCell blank(int bg) { return {' ', UNSEEN, bg}; }
  // What the renderer holds for a cell whose look it does not know: equal to
  // no cell that can be shown.
  static constexpr VisibleCell unknown() {
    VisibleCell cell;
    cell.key_ = 0xFFFFFFFF;
    return cell;
  }

  constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(key_ & 0xFF); }
  constexpr int fg() const {
    std::uint32_t fg = (key_ >> 8) & 0x1F;
    return fg == FG_UNSEEN ? UNSEEN : static_cast<int>(fg);
  }
  constexpr int bg() const {
    std::uint32_t bg = (key_ >> 13) & 0x0F;
    return bg == BG_UNSEEN ? UNSEEN : static_cast<int>(bg);
  }
  constexpr bool is_blank() const { return code() == ' '; }
  // Nothing but black can be seen in it: a blank on black, a full block in
  // black, any glyph black on black. A row of such cells shows nothing.
  constexpr bool shows_only_black() const { return fg() <= 0 && bg() <= 0; }

  friend constexpr bool operator==(VisibleCell, VisibleCell) = default;

 private:
  static constexpr std::uint32_t FG_UNSEEN = 16;
  static constexpr std::uint32_t BG_UNSEEN = 8;
  std::uint32_t key_ = 0;
};

// The glyphs of one terminal: the code each character goes out as, and its
// bytes. On a UTF-8 terminal the blanks are folded into the space; a raw code
// page 437 terminal gets cp437_raw_safe's bytes, which fold the blanks too.
class CellLooks {
 public:
  explicit CellLooks(TerminalProfile::Glyphs glyphs) : glyphs_(glyphs) {
    for (int code = 0; code < 256; ++code) {
      auto c = static_cast<std::uint8_t>(code);
      sent_code_[code] = glyphs == TerminalProfile::Glyphs::cp437 ? cp437_raw_safe(c)
                         : cp437_is_blank(c)                       ? std::uint8_t{' '}
                                                                   : c;
    }
  }

  VisibleCell operator()(Cell cell) const {
    std::uint8_t code = sent_code_[cell_character(cell)];
    int attribute = cell_attribute(cell);
    return {code, code == ' ' ? VisibleCell::UNSEEN : attribute & 0x0F,
            code == CP437_FULL_BLOCK ? VisibleCell::UNSEEN : (attribute >> 4) & 0x07};
  }

  // Whether a cell looks blank: (*this)(cell).is_blank(), without the rest.
  bool is_blank(Cell cell) const { return sent_code_[cell_character(cell)] == ' '; }

  // The bytes of the glyph of a code as sent (a VisibleCell's code).
  int glyph_bytes(std::uint8_t code) const {
    return glyphs_ == TerminalProfile::Glyphs::cp437 ? 1 : CP437_UTF8[code].length;
  }
  void put_glyph(std::uint8_t code, std::string& out) const {
    if (glyphs_ == TerminalProfile::Glyphs::cp437) {
      out.push_back(static_cast<char>(code));
    } else {
      // A byte at a time: a glyph is one to three, and each is a store
      // where an append would be a call.
      const Utf8Glyph& glyph = CP437_UTF8[code];
      for (int k = 0; k < glyph.length; ++k) out.push_back(glyph.bytes[k]);
    }
  }

 private:
  TerminalProfile::Glyphs glyphs_;
  std::uint8_t sent_code_[256];
};
