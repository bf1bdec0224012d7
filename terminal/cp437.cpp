#include "terminal/cp437.h"

#include <algorithm>
#include <utility>

// One entry per code, in code order; the comment shows the character.
constexpr std::array<char32_t, 256> cp437_table = {
    U'\u0020',  // 00   (blank, shown as a space)
    U'\u263A',  // 01 ☺
    U'\u263B',  // 02 ☻
    U'\u2665',  // 03 ♥
    U'\u2666',  // 04 ♦
    U'\u2663',  // 05 ♣
    U'\u2660',  // 06 ♠
    U'\u2022',  // 07 •
    U'\u25D8',  // 08 ◘
    U'\u25CB',  // 09 ○
    U'\u25D9',  // 0A ◙
    U'\u2642',  // 0B ♂
    U'\u2640',  // 0C ♀
    U'\u266A',  // 0D ♪
    U'\u266B',  // 0E ♫
    U'\u263C',  // 0F ☼
    U'\u25BA',  // 10 ►
    U'\u25C4',  // 11 ◄
    U'\u2195',  // 12 ↕
    U'\u203C',  // 13 ‼
    U'\u00B6',  // 14 ¶
    U'\u00A7',  // 15 §
    U'\u25AC',  // 16 ▬
    U'\u21A8',  // 17 ↨
    U'\u2191',  // 18 ↑
    U'\u2193',  // 19 ↓
    U'\u2192',  // 1A →
    U'\u2190',  // 1B ←
    U'\u221F',  // 1C ∟
    U'\u2194',  // 1D ↔
    U'\u25B2',  // 1E ▲
    U'\u25BC',  // 1F ▼
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'',  // 20-27 ASCII
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',   // 28-2F
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',   // 30-37
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',   // 38-3F
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',   // 40-47
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',   // 48-4F
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',   // 50-57
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',  // 58-5F
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',   // 60-67
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',   // 68-6F
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',   // 70-77
    U'x', U'y', U'z', U'{', U'|', U'}', U'~',         // 78-7E
    U'\u2302',  // 7F ⌂
    U'\u00C7',  // 80 Ç
    U'\u00FC',  // 81 ü
    U'\u00E9',  // 82 é
    U'\u00E2',  // 83 â
    U'\u00E4',  // 84 ä
    U'\u00E0',  // 85 à
    U'\u00E5',  // 86 å
    U'\u00E7',  // 87 ç
    U'\u00EA',  // 88 ê
    U'\u00EB',  // 89 ë
    U'\u00E8',  // 8A è
    U'\u00EF',  // 8B ï
    U'\u00EE',  // 8C î
    U'\u00EC',  // 8D ì
    U'\u00C4',  // 8E Ä
    U'\u00C5',  // 8F Å
    U'\u00C9',  // 90 É
    U'\u00E6',  // 91 æ
    U'\u00C6',  // 92 Æ
    U'\u00F4',  // 93 ô
    U'\u00F6',  // 94 ö
    U'\u00F2',  // 95 ò
    U'\u00FB',  // 96 û
    U'\u00F9',  // 97 ù
    U'\u00FF',  // 98 ÿ
    U'\u00D6',  // 99 Ö
    U'\u00DC',  // 9A Ü
    U'\u00A2',  // 9B ¢
    U'\u00A3',  // 9C £
    U'\u00A5',  // 9D ¥
    U'\u20A7',  // 9E ₧
    U'\u0192',  // 9F ƒ
    U'\u00E1',  // A0 á
    U'\u00ED',  // A1 í
    U'\u00F3',  // A2 ó
    U'\u00FA',  // A3 ú
    U'\u00F1',  // A4 ñ
    U'\u00D1',  // A5 Ñ
    U'\u00AA',  // A6 ª
    U'\u00BA',  // A7 º
    U'\u00BF',  // A8 ¿
    U'\u2310',  // A9 ⌐
    U'\u00AC',  // AA ¬
    U'\u00BD',  // AB ½
    U'\u00BC',  // AC ¼
    U'\u00A1',  // AD ¡
    U'\u00AB',  // AE «
    U'\u00BB',  // AF »
    U'\u2591',  // B0 ░
    U'\u2592',  // B1 ▒
    U'\u2593',  // B2 ▓
    U'\u2502',  // B3 │
    U'\u2524',  // B4 ┤
    U'\u2561',  // B5 ╡
    U'\u2562',  // B6 ╢
    U'\u2556',  // B7 ╖
    U'\u2555',  // B8 ╕
    U'\u2563',  // B9 ╣
    U'\u2551',  // BA ║
    U'\u2557',  // BB ╗
    U'\u255D',  // BC ╝
    U'\u255C',  // BD ╜
    U'\u255B',  // BE ╛
    U'\u2510',  // BF ┐
    U'\u2514',  // C0 └
    U'\u2534',  // C1 ┴
    U'\u252C',  // C2 ┬
    U'\u251C',  // C3 ├
    U'\u2500',  // C4 ─
    U'\u253C',  // C5 ┼
    U'\u255E',  // C6 ╞
    U'\u255F',  // C7 ╟
    U'\u255A',  // C8 ╚
    U'\u2554',  // C9 ╔
    U'\u2569',  // CA ╩
    U'\u2566',  // CB ╦
    U'\u2560',  // CC ╠
    U'\u2550',  // CD ═
    U'\u256C',  // CE ╬
    U'\u2567',  // CF ╧
    U'\u2568',  // D0 ╨
    U'\u2564',  // D1 ╤
    U'\u2565',  // D2 ╥
    U'\u2559',  // D3 ╙
    U'\u2558',  // D4 ╘
    U'\u2552',  // D5 ╒
    U'\u2553',  // D6 ╓
    U'\u256B',  // D7 ╫
    U'\u256A',  // D8 ╪
    U'\u2518',  // D9 ┘
    U'\u250C',  // DA ┌
    U'\u2588',  // DB █
    U'\u2584',  // DC ▄
    U'\u258C',  // DD ▌
    U'\u2590',  // DE ▐
    U'\u2580',  // DF ▀
    U'\u03B1',  // E0 α
    U'\u00DF',  // E1 ß
    U'\u0393',  // E2 Γ
    U'\u03C0',  // E3 π
    U'\u03A3',  // E4 Σ
    U'\u03C3',  // E5 σ
    U'\u00B5',  // E6 µ
    U'\u03C4',  // E7 τ
    U'\u03A6',  // E8 Φ
    U'\u0398',  // E9 Θ
    U'\u03A9',  // EA Ω
    U'\u03B4',  // EB δ
    U'\u221E',  // EC ∞
    U'\u03C6',  // ED φ
    U'\u03B5',  // EE ε
    U'\u2229',  // EF ∩
    U'\u2261',  // F0 ≡
    U'\u00B1',  // F1 ±
    U'\u2265',  // F2 ≥
    U'\u2264',  // F3 ≤
    U'\u2320',  // F4 ⌠
    U'\u2321',  // F5 ⌡
    U'\u00F7',  // F6 ÷
    U'\u2248',  // F7 ≈
    U'\u00B0',  // F8 °
    U'\u2219',  // F9 ∙
    U'\u00B7',  // FA ·
    U'\u221A',  // FB √
    U'\u207F',  // FC ⁿ
    U'\u00B2',  // FD ²
    U'\u25A0',  // FE ■
    U'\u00A0',  // FF   (blank, a no-break space)
};
static_assert(cp437_table[0x41] == U'A' && cp437_table[0x7E] == U'~' && cp437_table[0x7F] == U'\u2302');

const std::array<char32_t, 256> CP437_TO_UNICODE = cp437_table;

namespace {

struct Reverse {
  char32_t code_point;
  std::uint8_t code;
};

// Characters that are commonly typed for a code page glyph although they are
// other code points: the Greek small beta and mu, the n-ary sum, the ohm sign.
constexpr Reverse lookalikes[] = {
    {U'\u03B2', 0xE1},  // β as ß
    {U'\u03BC', 0xE6},  // μ as µ
    {U'\u2211', 0xE4},  // ∑ as Σ
    {U'\u2126', 0xEA},  // Ω (ohm) as Ω
};

// The text codes above ASCII, sorted by code point for a binary search.
constexpr auto upper_half_by_code_point = [] {
  constexpr std::size_t count = 0xFF - 0x80 + std::size(lookalikes);
  std::array<Reverse, count> table{};
  std::size_t n = 0;
  for (int code = 0x80; code < 0xFF; ++code)
    table[n++] = {cp437_table[code], static_cast<std::uint8_t>(code)};
  for (Reverse r : lookalikes) table[n++] = r;
  std::sort(table.begin(), table.end(),
            [](Reverse a, Reverse b) { return a.code_point < b.code_point; });
  return table;
}();

// Look-alikes in text for the pictures, for terminals that take raw bytes
// and would read 0x01-0x1F and 0x7F as control codes.
constexpr std::array<std::uint8_t, 33> raw_substitutes = {
    ' ',   // 00 blank
    'o',   // 01 ☺
    'o',   // 02 ☻
    '*',   // 03 ♥
    '*',   // 04 ♦
    '*',   // 05 ♣
    '*',   // 06 ♠
    0xF9,  // 07 • as ∙
    0xDB,  // 08 ◘ as █
    'o',   // 09 ○
    0xDB,  // 0A ◙ as █
    'o',   // 0B ♂
    'o',   // 0C ♀
    'd',   // 0D ♪
    'd',   // 0E ♫
    '*',   // 0F ☼
    '>',   // 10 ►
    '<',   // 11 ◄
    '|',   // 12 ↕
    '!',   // 13 ‼
    'P',   // 14 ¶
    'S',   // 15 §
    0xDC,  // 16 ▬ as ▄
    '|',   // 17 ↨
    '^',   // 18 ↑
    'v',   // 19 ↓
    '>',   // 1A →
    '<',   // 1B ←
    0xC0,  // 1C ∟ as └
    '-',   // 1D ↔
    '^',   // 1E ▲
    'v',   // 1F ▼
    '^',   // 7F ⌂
};

// The code page's accented letters as a base letter and a combining mark,
// the form some input methods and much pasted text give them in; each with
// the one character Unicode composes them into. Letters the code page lacks
// are left out: their marks have no code page 437 form either way.
struct Composition {
  char32_t base;
  char32_t mark;
  char32_t composed;
};
constexpr char32_t GRAVE = 0x300, ACUTE = 0x301, CIRCUMFLEX = 0x302, TILDE = 0x303, DIAERESIS = 0x308,
                   RING = 0x30A, CEDILLA = 0x327;
constexpr Composition compositions[] = {
    {U'A', DIAERESIS, U'\u00C4'},   // Ä
    {U'A', RING, U'\u00C5'},        // Å
    {U'C', CEDILLA, U'\u00C7'},     // Ç
    {U'E', ACUTE, U'\u00C9'},       // É
    {U'N', TILDE, U'\u00D1'},       // Ñ
    {U'O', DIAERESIS, U'\u00D6'},   // Ö
    {U'U', DIAERESIS, U'\u00DC'},   // Ü
    {U'a', GRAVE, U'\u00E0'},       // à
    {U'a', ACUTE, U'\u00E1'},       // á
    {U'a', CIRCUMFLEX, U'\u00E2'},  // â
    {U'a', DIAERESIS, U'\u00E4'},   // ä
    {U'a', RING, U'\u00E5'},        // å
    {U'c', CEDILLA, U'\u00E7'},     // ç
    {U'e', GRAVE, U'\u00E8'},       // è
    {U'e', ACUTE, U'\u00E9'},       // é
    {U'e', CIRCUMFLEX, U'\u00EA'},  // ê
    {U'e', DIAERESIS, U'\u00EB'},   // ë
    {U'i', GRAVE, U'\u00EC'},       // ì
    {U'i', ACUTE, U'\u00ED'},       // í
    {U'i', CIRCUMFLEX, U'\u00EE'},  // î
    {U'i', DIAERESIS, U'\u00EF'},   // ï
    {U'n', TILDE, U'\u00F1'},       // ñ
    {U'o', GRAVE, U'\u00F2'},       // ò
    {U'o', ACUTE, U'\u00F3'},       // ó
    {U'o', CIRCUMFLEX, U'\u00F4'},  // ô
    {U'o', DIAERESIS, U'\u00F6'},   // ö
    {U'u', GRAVE, U'\u00F9'},       // ù
    {U'u', ACUTE, U'\u00FA'},       // ú
    {U'u', CIRCUMFLEX, U'\u00FB'},  // û
    {U'u', DIAERESIS, U'\u00FC'},   // ü
    {U'y', DIAERESIS, U'\u00FF'},   // ÿ
};

}  // namespace

std::optional<std::uint8_t> cp437_text_from_unicode(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<std::uint8_t>(code_point);
  auto at = std::lower_bound(upper_half_by_code_point.begin(), upper_half_by_code_point.end(),
                             code_point, [](Reverse r, char32_t c) { return r.code_point < c; });
  if (at != upper_half_by_code_point.end() && at->code_point == code_point) return at->code;
  return std::nullopt;
}

std::optional<char32_t> compose_with_mark(char32_t base, char32_t mark) {
  for (const Composition& c : compositions)
    if (c.base == base && c.mark == mark) return c.composed;
  return std::nullopt;
}

std::uint8_t cp437_raw_safe(std::uint8_t code) {
  if (code == 0xFF) return ' ';
  if (code == 0x7F) return raw_substitutes[32];
  if (code < 0x20) return raw_substitutes[code];
  return code;
}

int utf8_encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

const std::array<Utf8Glyph, 256> CP437_UTF8 = [] {
  std::array<Utf8Glyph, 256> glyphs{};
  for (int code = 0; code < 256; ++code)
    glyphs[code].length = static_cast<std::uint8_t>(utf8_encode(cp437_table[code], glyphs[code].bytes));
  return glyphs;
}();
