#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace std::literals;

namespace {

using Outcomes = std::vector<DecodedInput>;

DecodedInput chr(std::uint8_t code) { return DecodedInput::character(code); }
DecodedInput ext(std::uint8_t scan_code) { return DecodedInput::extended(scan_code); }
const DecodedInput BELL = DecodedInput::bell();
const DecodedInput UNKNOWN = DecodedInput::extended(UNKNOWN_SCAN_CODE);

constexpr KeyDecoderOptions UTF8{};
constexpr KeyDecoderOptions BBS{.utf8 = false};

Outcomes drain(KeyDecoder& decoder) {
  Outcomes out;
  while (auto next = decoder.take()) out.push_back(*next);
  return out;
}

Outcomes decode(std::string_view bytes, KeyDecoderOptions options = UTF8) {
  KeyDecoder decoder(options);
  decoder.feed(bytes, 0);
  return drain(decoder);
}

std::string visible(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

void PrintTo(const DecodedInput& input, std::ostream* os) {
  if (input.kind == DecodedInput::Kind::bell) {
    *os << "bell";
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%s%02X", input.key.extended ? "ext " : "chr ", input.key.code);
  *os << text;
}

namespace {

struct SequenceCase {
  const char* terminal;
  std::string_view bytes;
  Outcomes expected;
  KeyDecoderOptions options = UTF8;
};

// What real terminals send for the keys the program knows, and for input
// that must not turn into keys.
const std::vector<SequenceCase> SEQUENCES = {
    // xterm and its kin (VTE, kitty, foot, Windows Terminal) in normal and
    // application cursor mode.
    {"xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}},
    {"xterm", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}},
    {"xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {ext(0x47), ext(0x4F), ext(0x47), ext(0x4F)}},
    {"xterm", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(0x52), ext(0x53), ext(0x49), ext(0x51)}},
    {"xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
    {"xterm", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {ext(0x3F), ext(0x40), ext(0x41), ext(0x42), ext(0x43), ext(0x44), ext(0x85), ext(0x86)}},
    {"xterm", "\x1b[1;5D\x1b[1;5C\x1b[1;5A\x1b[1;5B", {ext(0x73), ext(0x74), ext(0x8D), ext(0x91)}},
    {"xterm", "\x1b[1;5H\x1b[1;5F\x1b[3;5~", {ext(0x77), ext(0x75), ext(0x93)}},
    {"xterm shift as plain", "\x1b[1;2A\x1b[1;2H\x1b[3;2~", {ext(0x48), ext(0x47), ext(0x53)}},
    {"xterm alt", "\x1b[1;3A\x1b[1;3D", {ext(0x98), ext(0x9B)}},
    {"xterm ctrl-F1", "\x1b[1;5P", {ext(0x5E)}},
    {"xterm keypad", "\x1bOM\x1bOq\x1bOk", {chr(13), chr('1'), chr('+')}},
    // VT220.
    {"vt220", "\x1b[1~\x1b[4~", {ext(0x47), ext(0x4F)}},
    {"vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
    // rxvt.
    {"rxvt", "\x1b[7~\x1b[8~", {ext(0x47), ext(0x4F)}},
    {"rxvt", "\x1b[7^\x1b[8^", {ext(0x77), ext(0x75)}},
    {"rxvt", "\x1bOd\x1bOc\x1bOa\x1bOb", {ext(0x73), ext(0x74), ext(0x8D), ext(0x91)}},
    {"rxvt", "\x1b[a\x1b[2$", {ext(0x48), ext(0x52)}},
    // The Linux console.
    {"linux", "\x1b[[A\x1b[[B\x1b[[E", {ext(0x3B), ext(0x3C), ext(0x3F)}},
    {"linux", "\x1b[1~\x1b[4~\x1b[G", {ext(0x47), ext(0x4F), ext(0x4C)}},
    // BBS terminals in a code page 437 locale.
    {"bbs", "\x1b[H\x1b[K\x1b[@\x1b[V\x1b[U", {ext(0x47), ext(0x4F), ext(0x52), ext(0x49), ext(0x51)}, BBS},
    {"bbs", "\x08\x7f\x1b[3~", {chr(8), chr(8), ext(0x53)}, BBS},
    {"bbs", "a\r\nb\r\0c\r"sv, {chr('a'), chr(13), chr('b'), chr(13), chr('c'), chr(13)}, BBS},
    {"bbs", "\x82\xb0\x9b", {chr(0x82), chr(0xB0), chr(0x9B)}, BBS},
    // Plain keys.
    {"keys", "\x7f\x08\r\x01\n", {chr(8), chr(8), chr(13), chr(1), chr(13)}},
    {"keys", "\x01\x03\x1a y", {chr(1), chr(3), chr(26), chr(' '), chr('y')}},
    {"erase character", "\x15", {chr(8)}, {.utf8 = true, .erase_character = 0x15}},
    {"alt", "\x1bq\x1bp\x1b" "a\x1bl\x1bz\x1bm\x1b" "D",
     {ext(0x10), ext(0x19), ext(0x1E), ext(0x26), ext(0x2C), ext(0x32), ext(0x20)}},
    {"esc then sequence", "\x1b\x1b[A", {chr(27), ext(0x48)}},
    {"esc then enter", "\x1b\r", {chr(27), chr(13)}},
    {"typed ahead", "ab\x1b[Acd\r", {chr('a'), chr('b'), ext(0x48), chr('c'), chr('d'), chr(13)}},
    // UTF-8 to code page 437.
    {"utf-8", "\xc3\xa9\xe2\x96\x91\xc3\xbc", {chr(0x82), chr(0xB0), chr(0x81)}},
    {"utf-8 no cp437 form", "\xe2\x82\xac\xe2\x98\xba", {BELL, BELL}},
    {"utf-8 letters and combining marks", "e\xcc\x81N\xcc\x83u\xcc\x88" "C\xcc\xa7", {chr(0x82), chr(0xA5), chr(0x81), chr(0x80)}},
    {"utf-8 marks the code page has no letter for", "\xcc\x81x\xcc\x81" "e\xcc\x81\xcc\x81", {BELL, chr('x'), BELL, chr(0x82), BELL}},
    {"utf-8 cut short", "\xc3" "a\xe2\x82x", {BELL, chr('a'), BELL, chr('x')}},
    {"utf-8 invalid", "\xff\xed\xa0\x80\xf8", {BELL, BELL, BELL}},
    {"utf-8 overlong", "\xe0\x80\xaf", {BELL}},
    {"c1 raw", "\x9b" "A\x85", {BELL, chr('A'), BELL}},
    {"c1 as utf-8", "\xc2\x9b" "A", {BELL, chr('A')}},
    // Sequences that are no key: one unknown key each, or nothing for strings.
    {"unknown csi", "\x1b[99~\x1b[I\x1b[<0;10;20M\x1b[?1;2c", {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN}},
    // X10 mouse reports: three bytes of any value after ESC [ M, here an ESC
    // and a CR among them, and the highest column a report can give.
    {"x10 mouse", "\x1b[M !!\x1b[M#\x1b\ra", {UNKNOWN, UNKNOWN, chr('a')}},
    {"x10 mouse far right", "\x1b[M \xff\x7f\x1b[A", {UNKNOWN, ext(0x48)}},
    {"unknown ss3", "\x1bOz\x1bO5;5;5;5;5A", {UNKNOWN, UNKNOWN}},
    {"alt digit", "\x1b" "5", {UNKNOWN}},
    {"csi broken off", "\x1b[1\x03", {UNKNOWN, chr(3)}},
    {"osc", "\x1b]0;title\x07x", {chr('x')}},
    {"osc st", "\x1b]52;c;aGVsbG8=\x1b\\y", {chr('y')}},
    {"dcs", "\x1bP1$r0m\x1b\\\x1b[A", {ext(0x48)}},
    {"apc pm sos", "\x1b_abc\x1b\\\x1b^def\x1b\\\x1bXghi\x1b\\z", {chr('z')}},
    {"string cut by a sequence", "\x1b]0;title\x1b[B", {ext(0x50)}},
};

void expect_all_splits(const SequenceCase& c) {
  SCOPED_TRACE(std::string(c.terminal) + " " + visible(c.bytes));
  EXPECT_EQ(decode(c.bytes, c.options), c.expected) << "fed whole";
  for (std::size_t split = 1; split < c.bytes.size(); ++split) {
    KeyDecoder decoder(c.options);
    decoder.feed(c.bytes.substr(0, split), 100);
    decoder.feed(c.bytes.substr(split), 110);
    EXPECT_EQ(drain(decoder), c.expected) << "split at " << split;
  }
  KeyDecoder decoder(c.options);
  for (std::size_t i = 0; i < c.bytes.size(); ++i) decoder.feed(c.bytes.substr(i, 1), static_cast<std::int64_t>(i));
  EXPECT_EQ(drain(decoder), c.expected) << "byte by byte";
}

TEST(KeyDecoder, RealTerminalsSequencesWholeAndSplitAtEveryOffset) {
  for (const SequenceCase& c : SEQUENCES) expect_all_splits(c);
}

// A mark that comes after its letter was handed out cannot change it.
TEST(KeyDecoder, ACombiningMarkAfterItsLetterWasTakenRingsTheBell) {
  KeyDecoder decoder(UTF8);
  decoder.feed("e", 0);
  EXPECT_EQ(drain(decoder), (Outcomes{chr('e')}));
  decoder.feed("\xcc\x81", 1);
  EXPECT_EQ(drain(decoder), (Outcomes{BELL}));
}

TEST(KeyDecoder, LoneEscIsTakenAfterItsTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 1000);
  EXPECT_EQ(decoder.queued(), 0u);
  ASSERT_EQ(decoder.pending_deadline(), 1000 + LOCAL_ESCAPE_TIMEOUT_MS);
  decoder.expire(1000 + LOCAL_ESCAPE_TIMEOUT_MS - 1);
  EXPECT_EQ(decoder.queued(), 0u);
  decoder.expire(1000 + LOCAL_ESCAPE_TIMEOUT_MS);
  EXPECT_EQ(drain(decoder), Outcomes{chr(27)});
  EXPECT_EQ(decoder.pending_deadline(), std::nullopt);
}

TEST(KeyDecoder, TimeDecidesBetweenEscFollowedByKeysAndOneSequence) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 0);
  decoder.feed("[A", LOCAL_ESCAPE_TIMEOUT_MS - 1);
  EXPECT_EQ(drain(decoder), Outcomes{ext(0x48)});
  // Too late: the Esc was a key of its own and the rest is typed text.
  decoder.feed("\x1b", 1000);
  decoder.feed("[A", 1000 + LOCAL_ESCAPE_TIMEOUT_MS);
  EXPECT_EQ(drain(decoder), (Outcomes{chr(27), chr('['), chr('A')}));
}

TEST(KeyDecoder, CutShortInputIsCompletedOnItsTimeout) {
  struct Case {
    std::string_view bytes;
    DecodedInput expected;
  };
  for (const Case& c : {Case{"\x1b[1;5", UNKNOWN}, Case{"\x1b[[", UNKNOWN}, Case{"\x1bO", ext(0x18)},
                        Case{"\xe2\x96", BELL}}) {
    SCOPED_TRACE(visible(c.bytes));
    KeyDecoder decoder;
    decoder.feed(c.bytes, 0);
    EXPECT_EQ(decoder.queued(), 0u);
    ASSERT_EQ(decoder.pending_deadline(), SEQUENCE_TIMEOUT_MS);
    decoder.expire(SEQUENCE_TIMEOUT_MS);
    EXPECT_EQ(drain(decoder), Outcomes{c.expected});
  }
  // An unterminated string gives nothing, and the keys after the pause are keys.
  KeyDecoder decoder;
  decoder.feed("\x1b]0;never ends", 0);
  decoder.feed("ok", 1000);
  EXPECT_EQ(drain(decoder), (Outcomes{chr('o'), chr('k')}));
  // At the end of input a pending Esc is still one.
  decoder.feed("\x1b", 2000);
  decoder.flush();
  EXPECT_EQ(drain(decoder), Outcomes{chr(27)});
}

TEST(KeyDecoder, LineFeedRightAfterCarriageReturnIsTheSameEnterHoweverLate) {
  KeyDecoder decoder;
  decoder.feed("\r", 0);
  decoder.feed("\n", 10);
  decoder.feed("\r", 1000);
  decoder.feed("\n", 5000);  // a slow link held it back
  decoder.feed("a\n", 5001);  // not after a CR: an Enter of its own
  EXPECT_EQ(drain(decoder), (Outcomes{chr(13), chr(13), chr('a'), chr(13)}));
  // A NUL is a telnet line end only when it comes along with the CR.
  decoder.feed("\r", 6000);
  decoder.feed(std::string_view("\0", 1), 9000);
  EXPECT_EQ(drain(decoder), (Outcomes{chr(13), ext(0x03)}));
}

TEST(KeyDecoder, RemoteEscapeWaitKeepsSlowArrowsWholeAtEverySplit) {
  // An arrow and Alt-D whose bytes come 50 ms apart, split at every offset:
  // over a network link they stay one key; locally the wait is too short.
  KeyDecoderOptions remote{.utf8 = true, .erase_character = 0, .escape_timeout_ms = REMOTE_ESCAPE_TIMEOUT_MS};
  static_assert(REMOTE_ESCAPE_TIMEOUT_MS > 50 && LOCAL_ESCAPE_TIMEOUT_MS < 50);
  for (std::string_view bytes : {"\x1b[A"sv, "\x1b" "d"sv, "\x1b[1;5C"sv}) {
    SCOPED_TRACE(visible(bytes));
    Outcomes whole = decode(bytes, remote);
    ASSERT_EQ(whole.size(), 1u);
    for (std::size_t split = 1; split < bytes.size(); ++split) {
      KeyDecoder slow(remote);
      slow.feed(bytes.substr(0, split), 0);
      slow.expire(50);
      slow.feed(bytes.substr(split), 50);
      EXPECT_EQ(drain(slow), whole) << "split at " << split;
    }
    KeyDecoder local;
    local.feed(bytes.substr(0, 1), 0);
    local.expire(50);
    local.feed(bytes.substr(1), 50);
    EXPECT_EQ(drain(local).front(), chr(27));
  }
  // A lone Esc is still one after the remote wait.
  KeyDecoder lone(remote);
  lone.feed("\x1b", 0);
  lone.expire(REMOTE_ESCAPE_TIMEOUT_MS - 1);
  EXPECT_EQ(lone.queued(), 0u);
  lone.expire(REMOTE_ESCAPE_TIMEOUT_MS);
  EXPECT_EQ(drain(lone), Outcomes{chr(27)});
}

TEST(KeyDecoder, AnAwaitedCursorReportIsTakenOutOfTheKeysWheneverItComes) {
  struct Case {
    const char* what;
    std::vector<std::string_view> pieces;  // 100 ms apart
    Outcomes keys;
    std::optional<CursorReport> report;
  };
  const Case cases[] = {
      {"at once", {"\x1b[1;2R"}, {}, CursorReport{1, 2}},
      {"among keys", {"ab\x1b[1;3Rc"}, {chr('a'), chr('b'), chr('c')}, CursorReport{1, 3}},
      {"split, late", {"x", "\x1b[", "24;", "3R", "\r"}, {chr('x'), chr(13)}, CursorReport{24, 3}},
      {"only the first report", {"\x1b[1;2R\x1b[1;2R"}, {ext(0x56)}, CursorReport{1, 2}},
      {"cut short: no report", {"\x1b[1;2"}, {UNKNOWN}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    decoder.await_cursor_report();
    std::int64_t now = 0;
    for (std::string_view piece : c.pieces) decoder.feed(piece, now += 100);
    decoder.flush();
    EXPECT_EQ(drain(decoder), c.keys);
    EXPECT_EQ(decoder.cursor_report(), c.report);
    EXPECT_EQ(decoder.cursor_report(), std::nullopt);
  }
  // Not awaited: CSI 1;2R is Shift-F3, as xterm sends it.
  EXPECT_EQ(decode("\x1b[1;2R"), Outcomes{ext(0x56)});
}

TEST(KeyDecoder, MemoryStaysBoundedWhateverComes) {
  // An endless CSI is one unknown key; an endless string nothing at all.
  KeyDecoder decoder;
  decoder.feed("\x1b[", 0);
  decoder.feed(std::string(1 << 20, '1'), 0);
  decoder.feed("~", 0);
  decoder.feed("\x1bP", 0);
  decoder.feed(std::string(1 << 20, 'x'), 0);
  decoder.feed("\x1b\\q", 0);
  EXPECT_EQ(drain(decoder), (Outcomes{UNKNOWN, chr('q')}));
  // Undelivered keys beyond the bound are dropped, the first ones kept.
  decoder.feed(std::string(KeyDecoder::MAX_QUEUED, 'a') + "bbb", 0);
  EXPECT_EQ(decoder.queued(), KeyDecoder::MAX_QUEUED);
  EXPECT_EQ(decoder.take(), chr('a'));
}

}  // namespace

namespace {

// Whatever the bytes, where the reads cut them makes no difference (all
// pieces here arrive within the escape timeout).
TEST(KeyDecoder, AnyBytesDecodeTheSameHoweverTheReadsCutThem) {
  static constexpr char ALPHABET[] = "\x1b\x1b\x1b[[O]P_^X\\0159;~$^@ABCDHFPZaqz\r\n\x7f\x08\x07\xc3\xa9\xe2\x96\x91\x9b\xff";
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % bound;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    for (std::uint32_t n = next(24) + 1; n > 0; --n) bytes += ALPHABET[next(sizeof ALPHABET - 1)];
    for (KeyDecoderOptions options : {UTF8, BBS}) {
      KeyDecoder whole(options);
      whole.feed(bytes, 0);
      whole.flush();
      Outcomes expected = drain(whole);
      KeyDecoder pieces(options);
      for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = next(4) + 1;
        pieces.feed(std::string_view(bytes).substr(at, length), static_cast<std::int64_t>(at));
        at += length;
      }
      pieces.flush();
      ASSERT_EQ(drain(pieces), expected) << visible(bytes);
    }
  }
}

}  // namespace
