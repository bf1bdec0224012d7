// The code page table both ways: every text code comes back from its
// Unicode form, and nothing typed ever becomes a control code.
#include "terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Space to tilde and 0x80 to 0xFE, 95 + 127 = 222 codes. The other 34 are 0x00 to 0x1F, 0x7F and
// 0xFF, which the tests below treat as pictures, controls or blanks.
bool is_text_code(int code) { return (code >= 0x20 && code <= 0x7E) || (code >= 0x80 && code <= 0xFE); }

TEST(Cp437, EveryTextCodeComesBackFromItsUnicodeForm) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t unicode = CP437_TO_UNICODE[code];
    if (!is_text_code(code)) continue;
    // insert gives false when the character was there already; with two codes sharing one, the way
    // back could return only one of them.
    EXPECT_TRUE(seen.insert(unicode).second) << "two codes look alike: " << code;
    EXPECT_EQ(cp437_text_from_unicode(unicode), std::optional<std::uint8_t>(code)) << "code " << code;
  }
}

TEST(Cp437, PicturesAndControlsAreNeverTypedAsCodes) {
  for (int code = 0; code < 256; ++code) {
    // Code 0x00 is left out because its table entry is a plain space, which rightly comes back as
    // 0x20.
    if (is_text_code(code) || code == 0x00) continue;
    EXPECT_EQ(cp437_text_from_unicode(CP437_TO_UNICODE[code]), std::nullopt) << "picture of code " << code;
  }
  for (char32_t control = 0; control < 0x20; ++control) EXPECT_EQ(cp437_text_from_unicode(control), std::nullopt);
  for (char32_t c : {U'\x7F', U'\u0085', U'\u009B', U'\u00A0', U'\u4E00', U'\U0001F600'})
    EXPECT_EQ(cp437_text_from_unicode(c), std::nullopt) << int(c);
  // The way back takes more than the table's own characters: 0xE1 stands for U+00DF in the table,
  // yet beta leads there too.
  EXPECT_EQ(cp437_text_from_unicode(U'\u03B2'), std::optional<std::uint8_t>(0xE1)) << "beta typed for sharp s";
}

TEST(Cp437, ShowsNoControlCodeAndKeepsTheBlanksBlank) {
  EXPECT_EQ(CP437_TO_UNICODE[0x00], U' ');
  EXPECT_EQ(CP437_TO_UNICODE[0xFF], U'\u00A0');
  for (int code = 0; code < 256; ++code) {
    char32_t unicode = CP437_TO_UNICODE[code];
    // U+00A0, the entry of 0xFF, is the first character past the upper control range.
    EXPECT_FALSE(unicode < 0x20 || (unicode >= 0x7F && unicode < 0xA0)) << "code " << code;
    // In raw bytes, the pictures become text and the blanks a space.
    std::uint8_t raw = cp437_raw_safe(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(is_text_code(raw)) << "code " << code;
    if (code == 0x00 || code == 0xFF) {
      EXPECT_EQ(raw, ' ');
    }
  }
}

TEST(Cp437, Utf8OfEachLength) {
  struct Case {
    char32_t code_point;
    const char* utf8;
  } cases[] = {{U'A', "A"}, {U'\u00E9', "\xC3\xA9"}, {U'\u2588', "\xE2\x96\x88"}, {U'\U0001F600', "\xF0\x9F\x98\x80"}};
  for (Case c : cases) {
    // Four bytes is the longest UTF-8 form; the length returned, not a terminator, ends the text.
    char out[4];
    int length = utf8_encode(c.code_point, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.utf8);
  }
  EXPECT_EQ(std::string(CP437_UTF8[0xDB].bytes, CP437_UTF8[0xDB].length), "\xE2\x96\x88");
}

}  // namespace
