#include "line/telnet_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA', SE = '\xF0';
constexpr char NOP = '\xF1', GA = '\xF9';
constexpr char BINARY = 0, ECHO = 1, SGA = 3, TIMING_MARK = 6, TTYPE = 24, NAWS = 31, LINEMODE = 34;

// The braces build the string from a character list, so option 0 (BINARY) is kept as a byte
// instead of ending the string.
std::string command(char verb, char option) { return {IAC, verb, option}; }
// `size` goes in as it stands, so a caller must double a 255 itself: {0, IAC, IAC, 0, 60} carries
// 255 columns and 60 rows.
std::string naws(std::string size) { return std::string{IAC, SB, NAWS} + size + std::string{IAC, SE}; }

struct Received {
  std::string typed;
  std::string answers;
  std::optional<TerminalSize> window;
};

// What a line that has just opened makes of `bytes`, fed in two parts cut
// at `cut`.
Received receive(const std::string& bytes, std::size_t cut) {
  TelnetLine line;
  line.open();
  // Left pending, the opening would stand at the front of `answers` in each case.
  line.encode({});  // the opening's DO NAWS, sent
  Received got;
  line.receive(bytes.substr(0, cut), got.typed);
  line.receive(bytes.substr(cut), got.typed);
  // With no program bytes to send, the result holds the protocol replies alone.
  got.answers = line.encode({});
  got.window = line.window();
  return got;
}

TEST(TelnetLine, TheCallersBytesComeOutAsTypedWithTheProtocolTakenOutAtEveryCut) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string typed;
    std::string answers = "";
    std::optional<TerminalSize> window = std::nullopt;
  };
  // "a\xFF" "b" is split because b is a hex digit and would be read into the escape; the CR NUL
  // strings give their length because a plain literal would end at the NUL.
  const Case cases[] = {
      {"plain keys", "ab\r", "ab\r"},
      {"an escaped 0xFF is one byte", std::string{'a', IAC, IAC, 'b'}, "a\xFF" "b"},
      {"CR NUL and CR LF stay for the key decoder", std::string("x\r\0y\r\n", 6), std::string("x\r\0y\r\n", 6)},
      {"NOP and go-ahead mean nothing", std::string{'a', IAC, NOP, IAC, GA, 'b'}, "ab"},
      {"the window size", "a" + naws({0, 80, 0, 24}) + "b", "ab", "", TerminalSize{80, 24}},
      {"a window of 255 columns has its IAC doubled", naws({0, IAC, IAC, 0, 60}), "", "", TerminalSize{255, 60}},
      {"a side of 0 is not known: 80x25", naws({0, 0, 0, 40}), "", "", TerminalSize{80, 25}},
      {"another subnegotiation goes", std::string{IAC, SB, TTYPE, 0, 'a', 'n', 's', 'i', IAC, SE} + "k", "k"},
      // The answer to the opening's DO NAWS needs none.
      {"the terminal agrees to NAWS", command(WILL, NAWS) + "k", "k"},
      // What the BBS set up, asked for again, stays set up.
      {"echo by the door", command(DO, ECHO), "", command(WILL, ECHO)},
      {"no go-aheads", command(DO, SGA) + command(WILL, SGA), "", command(WILL, SGA) + command(DO, SGA)},
      {"8-bit both ways", command(DO, BINARY) + command(WILL, BINARY), "",
       command(WILL, BINARY) + command(DO, BINARY)},
      {"the terminal's own echo is refused", command(WILL, ECHO), "", command(DONT, ECHO)},
      {"line mode is refused", command(WILL, LINEMODE), "", command(DONT, LINEMODE)},
      {"a timing mark is refused", command(DO, TIMING_MARK), "", command(WONT, TIMING_MARK)},
  };
  for (const Case& c : cases) {
    // Both ends count: cut 0 and cut size() each make one part empty, so "ab\r" is run four times.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(c.what) + ", cut at " + std::to_string(cut));
      Received got = receive(c.bytes, cut);
      EXPECT_EQ(got.typed, c.typed);
      EXPECT_EQ(got.answers, c.answers);
      // This must stop the test on a mismatch, since the window is dereferenced below.
      ASSERT_EQ(got.window.has_value(), c.window.has_value());
      if (c.window) {
        EXPECT_EQ(got.window->columns, c.window->columns);
        EXPECT_EQ(got.window->rows, c.window->rows);
      }
    }
  }
}

TEST(TelnetLine, TheProgramsBytesGoOutWithEvery0xFFDoubledAfterTheOpening) {
  TelnetLine line;
  line.open();
  EXPECT_EQ(line.encode("\x1b[H\xFF\xDB"), command(DO, NAWS) + "\x1b[H\xFF\xFF\xDB");
  // The opening is not repeated on a second encode().
  EXPECT_EQ(line.encode("\xFF\xFF"), "\xFF\xFF\xFF\xFF");
  // Answers due go out first, even with nothing else.
  std::string typed;
  line.receive(command(DO, ECHO), typed);
  EXPECT_TRUE(line.answers_due());
  EXPECT_EQ(line.encode("k"), command(WILL, ECHO) + "k");
  EXPECT_FALSE(line.answers_due());
}

// A terminal that asks for its keys to be compressed is dropped there: what
// it typed before counts, nothing after it is inflated or read.
TEST(TelnetLine, ATerminalThatCompressesItsKeysIsDropped) {
  TelnetLine line;
  std::string typed;
  line.receive("ab" + std::string{IAC, SB, '\x56', IAC, SE} + "\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00", typed);
  EXPECT_EQ(typed, "ab");
  EXPECT_TRUE(line.dropped());
  // Being dropped outlasts the call that caused it.
  line.receive("cd", typed);
  EXPECT_EQ(typed, "ab");
}

TEST(TelnetLine, AWindowChangeIsToldOnce) {
  TelnetLine line;
  std::string typed;
  EXPECT_FALSE(line.take_window_change());
  line.receive(naws({0, 100, 0, 30}), typed);
  EXPECT_TRUE(line.take_window_change());
  EXPECT_FALSE(line.take_window_change());
  // Taking the change clears only the notice; the size stays readable.
  ASSERT_TRUE(line.window().has_value());
  EXPECT_EQ(line.window()->columns, 100);
}

}  // namespace
