// Thousands of random sessions through the whole program: menus, every role,
// answers that fit and answers that do not, yes/no keys right and wrong,
// essays saved and abandoned, input that ends anywhere, hostile bytes and
// extended keys. Seeded, so that a failure comes back the same every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/oracles/whole_program_run.h"

namespace {

constexpr int SESSIONS = 3000;

// Terminal bytes that are never keys, or not the keys they look like.
const std::vector<std::string> HOSTILE = {
    "\x1b[31m", "\x1b[2J", "\x1b]0;owned\x07", "\x1b]52;c;aGk=\x1b\\", "\x1bP1$qm\x1b\\", "\x1b_x\x1b\\",
    "\x1b^x\x1b\\", "\x1bXx\x1b\\", "\x9b" "2J", "\xc2\x9b" "2J", "\x07", "\x7f", std::string(1, '\0'), "\xff\xfe",
    "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x1b[200~pasted\x1b[201~", "\x1b[?1049h", "\x1b[<0;1;1M",
    "\x1b[I", "\x1b[99999999999999999999~", "\x1b" "c", "\x0e\x0f", "\x1b[", "\xe2\x82",
};
// Keys the terminal does send: arrows, Home/End, Insert/Delete, F1, Ctrl-arrows.
const std::vector<std::string> TERMINAL_KEYS = {"\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1b[H", "\x1b[F",
                                                "\x1b[2~", "\x1b[3~", "\x1bOP", "\x1b[1;5C", "\x1b[5~", "\x1bx"};
const std::vector<std::uint8_t> SCAN_CODES = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51,
                                              0x52, 0x53, 0x75, 0x77, 0x3B, 0x20, 0x00, 0xFF};

// One random session, either as PC keys or as terminal bytes; in terminal
// form each piece arrives on its own, so that an Esc at a piece's end is a
// lone Esc.
class SessionMaker {
 public:
  SessionMaker(std::uint32_t seed, bool terminal, bool utf8 = true) : rng_(seed), terminal_(terminal), utf8_(utf8) {}

  std::vector<KeyEvent> make() {
    int applications = 1 + pick(3);
    for (int a = 0; a < applications; ++a) {
      for (int moves = pick(8); moves > 0; --moves) extended(pick(2) != 0 ? 0x4D : 0x4B);
      if (pick(10) == 0) random_key();  // a key the menu refuses
      character(pick(4) == 0 ? ' ' : '\r');
      line(3);  // the abbreviation
      for (int answers = 20 + pick(25); answers > 0; --answers) answer();
      for (int edits = pick(150); edits > 0; --edits) essay_key();
      int end = pick(20);
      if (end < 14) {
        character(26);   // Ctrl-Z: saved, and a key for the send-to screen
        character(' ');
      } else if (end < 19) {
        escape();        // abandoned
      } else {
        return finish();  // input ends in the essay
      }
    }
    if (pick(5) != 0) escape();  // the farewell; otherwise input ends at the menu
    return finish();
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  void character(std::uint8_t c) {
    if (terminal_) {
      bytes(std::string(1, static_cast<char>(c)));
    } else {
      keys_.push_back({false, c});
    }
  }
  void bytes(const std::string& b) { pieces_.back() += b; }
  void escape() {
    if (terminal_) {
      bytes("\x1b");
      pieces_.emplace_back();  // a pause: a lone Esc
    } else {
      keys_.push_back({false, KEY_ESC});
    }
  }
  void extended(std::uint8_t scan_code) {
    if (!terminal_) {
      keys_.push_back({true, scan_code});
      return;
    }
    bytes(scan_code == 0x4D ? "\x1b[C" : scan_code == 0x4B ? "\x1b[D" : TERMINAL_KEYS[static_cast<std::size_t>(pick(12))]);
  }
  void random_key() {
    if (!terminal_) {
      if (pick(4) == 0) {
        keys_.push_back({true, SCAN_CODES[static_cast<std::size_t>(pick(16))]});
      } else {
        keys_.push_back({false, static_cast<std::uint8_t>(pick(256))});
      }
      return;
    }
    bytes(HOSTILE[static_cast<std::size_t>(pick(static_cast<int>(HOSTILE.size())))]);
    if (pick(8) == 0) pieces_.emplace_back();  // sometimes the hostile bytes are cut off by a pause
  }
  void text_character() {
    int kind = pick(10);
    if (kind < 7) return character(static_cast<std::uint8_t>(" abcdefghijklmnopqrstuvwxyzAB09.-@"[pick(34)]));
    if (!terminal_) return character(static_cast<std::uint8_t>(0x80 + pick(128)));
    static const char* const WIDE[] = {"\xc3\xa9", "\xe2\x96\x91", "\xe2\x94\x80", "\xc2\xa3", "\xe2\x82\xac"};
    bytes(WIDE[pick(5)]);
  }
  void line(int longest) {
    for (int n = pick(longest + 1); n > 0; --n) {
      int what = pick(30);
      if (what == 0) {
        character(8);
      } else if (what == 1) {
        random_key();
      } else {
        text_character();
      }
    }
    character('\r');
  }
  void answer() {
    int what = pick(100);
    if (what < 62) return line(pick(8) == 0 ? 48 : 14);
    if (what < 84) return character(pick(2) != 0 ? 'y' : 'n');
    if (what < 90) return random_key();
    if (what < 95) return extended(SCAN_CODES[static_cast<std::size_t>(pick(16))]);
    character('\r');
  }
  void essay_key() {
    int what = pick(20);
    if (what < 12) return text_character();
    if (what < 14) return character('\r');
    if (what < 15) return character(8);
    if (what < 18) return extended(SCAN_CODES[static_cast<std::size_t>(pick(12))]);
    if (what < 19) return random_key();
    character(static_cast<std::uint8_t>(1 + pick(25)));  // Ctrl-letters, Ctrl-Z among them
  }
  std::vector<KeyEvent> finish() { return terminal_ ? keys_from_terminal_pieces(pieces_, utf8_) : keys_; }

  std::mt19937 rng_;
  bool terminal_;
  bool utf8_;
  std::vector<KeyEvent> keys_;
  std::vector<std::string> pieces_{1};
};

TEST(Soak, RandomSessionsKeepEveryFileWellFormedAndTrue) {
  std::uint64_t presents = 0, keys = 0, applications = 0, thanked = 0, farewells = 0, terminal_bytes = 0;
  int failures = 0;
  for (int session = 0; session < SESSIONS && failures < 5; ++session) {
    // Every other session comes from a terminal, drawn by the renderer; of
    // those, one in two is a code page 437 caller's, one in four is resized.
    bool terminal = session % 2 == 1, cp437 = session % 4 == 3, resized = session % 8 == 1;
    RunOptions options;
    options.directory_root = memory_directory_root();
    options.render = terminal;
    options.render_every = 5;
    if (cp437) options.profile = {TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs};
    if (resized) options.resizes = {{1, 1}, {80, 25}, {0, 0}, {79, 25}, {80, 24}, {300, 100}, {40, 12}, {81, 26}, {120, 24}};
    RunResult result =
        run_whole_program(SessionMaker(static_cast<std::uint32_t>(session), terminal, !cp437).make(), options);
    if (!result.failure.empty()) {
      ADD_FAILURE() << "session " << session << (terminal ? " (terminal)" : " (keys)") << ": " << result.failure;
      ++failures;
    }
    keys += result.keys_taken;
    applications += result.applications.size();
    for (const AcceptedApplication& app : result.applications) thanked += app.thanked;
    farewells += result.status == 0;
    terminal_bytes += result.terminal_bytes;
    presents += result.presentations;
  }
  std::printf("soak: %d sessions, %llu keys, %llu screens, %llu applications, %llu saved with thanks, %llu farewells, "
              "%llu terminal bytes\n",
              SESSIONS, static_cast<unsigned long long>(keys), static_cast<unsigned long long>(presents), static_cast<unsigned long long>(applications),
              static_cast<unsigned long long>(thanked), static_cast<unsigned long long>(farewells),
              static_cast<unsigned long long>(terminal_bytes));
  // The sessions must reach the far end of the program, or they prove little.
  EXPECT_GT(applications, static_cast<std::uint64_t>(SESSIONS));
  EXPECT_GT(thanked, static_cast<std::uint64_t>(SESSIONS / 10));
  EXPECT_GT(farewells, static_cast<std::uint64_t>(SESSIONS / 10));
}

}  // namespace
