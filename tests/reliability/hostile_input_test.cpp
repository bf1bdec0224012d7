// Hostile terminal input typed into every field and into the essay, through
// the key decoder, the whole program and the renderer: none of its control
// bytes reaches the terminal or the file, only its plain text does, and a
// paste of a megabyte costs work in proportion to its length.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/oracles/application_file_check.h"
#include "tests/oracles/whole_program_run.h"
#include "tests/support/application_form.h"

namespace {

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Terminal input as pieces, each arriving after a pause: a sequence left
// open at a piece's end is cut short by the pause.
struct TerminalSession {
  std::vector<std::string> pieces;
  TerminalSession& then(std::string piece) {
    pieces.push_back(std::move(piece));
    return *this;
  }
  // Menu to role `role`, its whole questionnaire with `field` typed into
  // every typed question, 'n' at every yes/no question, then `essay`.
  TerminalSession& application(int role, const std::string& field, const std::string& essay_input) {
    for (int i = 1; i < role; ++i) then("\x1b[C");
    then("\r");
    auto typed = [&](const std::string& after) {
      then(field);
      then(after + "\r");
    };
    typed("ab");
    for (int i = 0; i < 12; ++i) typed("ok");
    then("nnn");
    if (role == 5) then("n");
    for (int i = 0; i < typed_question_count(role); ++i) typed("ok");
    then(essay_input);
    return *this;
  }
};

struct Hostile {
  const char* name;
  std::string bytes;
  std::string plain_text;  // what of it is text, and so reaches the field
  bool editor_keys = false;  // it holds keys the essay editor acts on (Esc, Backspace)
};

const std::vector<Hostile> HOSTILE = {
    {"CSI SGR", "\x1b[31m", ""},
    {"CSI erase display", "\x1b[2J", ""},
    {"CSI private mode", "\x1b[?1049h", ""},
    {"CSI overlong number", "\x1b[99999999999999999999~", ""},
    {"mouse report", "\x1b[<0;1;1M", ""},
    {"focus report", "\x1b[I", ""},
    {"bracketed paste", "\x1b[200~pasted\x1b[201~", "pasted"},
    {"OSC title ended by BEL", "\x1b]0;owned\x07", ""},
    {"OSC clipboard ended by ST", "\x1b]52;c;aGk=\x1b\\", ""},
    {"OSC cut short", "\x1b]0;never ended", ""},
    {"DCS", "\x1bP1$qm\x1b\\", ""},
    {"APC, PM, SOS", "\x1b_a\x1b\\\x1b^b\x1b\\\x1bX" "c\x1b\\", ""},
    {"raw C1 CSI", "\x9b" "2J", "2J"},
    {"U+009B CSI", "\xc2\x9b" "2J", "2J"},
    {"other C1 as UTF-8", "\xc2\x85\xc2\x90\xc2\x9d", ""},
    {"BEL", "\x07\x07", ""},
    {"DEL and BS", "\x7f\x08", "", true},
    {"C0 controls", std::string("\x00\x01\x0b\x0e\x0f\x1c\x1f", 7), ""},
    {"RIS", "\x1b" "c", ""},
    {"lone ESC", "\x1b", "", true},
    {"CSI cut short", "\x1b[1;", ""},
    {"invalid UTF-8", "\xff\xfe\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80", ""},
    {"UTF-8 cut short", "\xe2\x82", ""},
    {"text around controls", "a\x1b[31mb\x07" "c", "abc"},
};

// The essay as the file keeps it: printable ASCII, anything else a space.
std::string as_essay_text(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : ' ';
  return out;
}

TEST(HostileInput, OnlyThePlainTextOfHostileBytesReachesAnyFieldOrTheTerminal) {
  int role = 0;
  for (const Hostile& hostile : HOSTILE) {
    SCOPED_TRACE(hostile.name);
    role = role % 6 + 1;
    TerminalSession session;
    // The essay gets the bytes too, unless they are its own editing keys,
    // and is saved; then the farewell.
    session.application(role, hostile.bytes, "");
    if (!hostile.editor_keys) session.then(hostile.bytes);
    session.then("ok\r\x1a").then(" ").then("\x1b");
    const std::string name = expected_file_name(hostile.plain_text + "ab", role);
    std::string bytes;
    RunOptions options;
    options.render = true;
    options.inspect = [&] { bytes = file_bytes(name); };
    RunResult result = run_whole_program(keys_from_terminal_pieces(session.pieces), options);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.status, 0);

    ApplicationRead read = read_application_file(name, bytes);
    ASSERT_EQ(read.error, "");
    ASSERT_TRUE(read.essay.has_value());
    const std::string answer = (hostile.plain_text + "ok").substr(0, TYPED_ANSWER_MAX);
    for (const RecordRead& record : read.records)
      EXPECT_EQ(record.answer, record.yes_no ? "n" : answer) << record.label;
    EXPECT_EQ((*read.essay)[1].substr(7, hostile.plain_text.size() + 2), as_essay_text(hostile.plain_text + "ok"));
  }
}

TEST(HostileInput, HostileBytesAtTheYesNoQuestionsRecordOnlyKeyBytes) {
  // Whatever keys the bytes decode to answer the yes/no questions; the file
  // must still be well formed and true, and typed answers plain text.
  for (const Hostile& hostile : HOSTILE) {
    SCOPED_TRACE(hostile.name);
    TerminalSession session;
    session.then("\r").then("ab\r");
    for (int i = 0; i < 12; ++i) session.then("ok\r");
    for (int i = 0; i < 6; ++i) session.then(hostile.bytes).then("x\r");
    RunOptions options;
    options.render = true;
    RunResult result = run_whole_program(keys_from_terminal_pieces(session.pieces), options);
    EXPECT_EQ(result.failure, "");
  }
}

TEST(HostileInput, ALoneEscAtTheVeryEndIsTheEscKey) {
  // At the menu it is the farewell; in the essay it abandons the essay.
  RunResult at_menu = run_whole_program(keys_from_terminal_pieces({"\x1b"}));
  EXPECT_EQ(at_menu.failure, "");
  EXPECT_EQ(at_menu.status, 0);

  TerminalSession session;
  session.application(1, "", "never saved\x1b");
  bool saved = true;
  RunOptions options;
  options.inspect = [&] { saved = read_application_file("ab-art.app", file_bytes("ab-art.app")).essay.has_value(); };
  RunResult in_essay = run_whole_program(keys_from_terminal_pieces(session.pieces), options);
  EXPECT_EQ(in_essay.failure, "");
  EXPECT_EQ(in_essay.status, EXIT_INPUT_ENDED) << "the menu waits for more";
  EXPECT_FALSE(saved);
}

TEST(HostileInput, AMegabytePasteIntoAFieldAndTheEssayCostsWorkInProportion) {
  constexpr std::size_t PASTE = 1 << 20, PIECE = 4096;
  std::string paste;
  for (std::size_t i = 0; i < PASTE; ++i) paste += static_cast<char>('a' + i % 26);
  auto pasted = [&](TerminalSession& session) {
    for (std::size_t i = 0; i < PASTE; i += PIECE) session.then(paste.substr(i, PIECE));
  };
  TerminalSession session;
  session.then("\r").then("ab\r");
  pasted(session);  // into the real name
  session.then("\r");
  for (int i = 0; i < 11; ++i) session.then("ok\r");
  session.then("nnn");
  for (int i = 0; i < 5; ++i) session.then("ok\r");
  pasted(session);  // into the essay
  session.then("\x1a").then(" ").then("\x1b");
  std::vector<KeyEvent> keys = keys_from_terminal_pieces(session.pieces);
  ASSERT_GT(keys.size(), 2 * PASTE);

  std::string real_name;
  RunOptions options;
  options.render = true;
  options.render_every = 1009;  // the screens of a paste differ little; the checks see every 1009th
  options.inspect = [&] {
    ApplicationRead read = read_application_file("ab-art.app", file_bytes("ab-art.app"));
    if (!read.records.empty()) real_name = read.records[0].answer;
  };
  RunResult result = run_whole_program(keys, options);
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(real_name, paste.substr(0, TYPED_ANSWER_MAX));
  // One screen per key taken, a bell per key refused, and terminal bytes
  // in proportion to the keys: nothing grows with what came before.
  EXPECT_EQ(result.keys_taken, keys.size());
  EXPECT_LE(result.presentations - result.delay_presentations, result.keys_taken + 16);
  EXPECT_GE(result.bells, static_cast<int>(PASTE - TYPED_ANSWER_MAX));
  const std::uint64_t frames = result.presentations / options.render_every + 1;
  EXPECT_LE(result.terminal_bytes / frames, 2048u) << "frames of a paste are small, not repaints";
}

}  // namespace
