// morvex-review run as a program on a spool of real runs: several sessions,
// one with two applications, one cut short, one empty, foreign files among
// them and one copied out of its session.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/review/review_spool.h"
#include "tests/oracles/application_file_check.h"
#include "tests/support/golden_application.h"

namespace {

using namespace golden;

// Two lowercase digits for each byte, the form Python's bytes.hex() prints, so 0x9B gives "9b" and
// both sides can be compared as plain text. The loop variable is unsigned because a signed char
// above 0x7F would shift to a negative index.
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// What the list must say of each application, newest first.
struct Listing {
  std::string file;  // within the spool
  // "None" is what Python's str() makes of a JSON null; the plain list prints "?" for a missing
  // abbreviation instead. when_from is "session" where the time is read from the session
  // directory's name, and "file" where it is the file's own modification time.
  std::string when, when_from, role, abbreviation, real_name, handle;
  // Includes the question at which the input ended: the musician gives two answers and stops at
  // DoB, which makes 3. The roles share 15 questions, so the artist's 20 are those and five of the
  // role's own.
  int records;
  std::string ending, cut_short_at, ending_text;
};

// The hostile applicant's name: a byte that is CSI in ISO 8859 terminals and
// the blank 0xFF, both stored as typed.
const std::string HOSTILE_NAME = "Zo\x9B\xFF";

// Both list tests walk this table in order, so a row's place is part of what is checked. The two
// applications of session -200 carry the same time, and cd-cour.app is expected before xx-art.app.
// A change to the keys typed in SetUp needs its row changed too.
const std::vector<Listing> LISTINGS = {
    {"20240503T180000Z-300/ef-comp.app", "2024-05-03T18:00:00Z", "session", "musician", "ef", "Eve", "evie", 3,
     "cut_short", "DoB", "cut short at DoB"},
    {"20240502T093000Z-200/cd-cour.app", "2024-05-02T09:30:00Z", "session", "courier", "cd", "Ann Other", "annie", 16,
     "no_essay", "None", "no essay"},
    {"20240502T093000Z-200/xx-art.app", "2024-05-02T09:30:00Z", "session", "artist", "xx", HOSTILE_NAME, "zed", 20,
     "saved", "None", "saved"},
    {"20240501T120000Z-100/ab-lit.app", "2024-05-01T12:00:00Z", "session", "writer", "ab", "Ann Other", "annie", 25,
     "saved", "None", "saved"},
    {"copies/kept.app", "2024-04-01T00:00:00Z", "file", "writer", "None", "Ann Other", "annie", 25, "saved", "None",
     "saved"},
};

class ReviewProgram : public ReviewSpool {
 protected:
  void SetUp() override {
    ReviewSpool::SetUp();
    // A writer who saves the essay.
    ASSERT_EQ(run_session("20240501T120000Z-100",
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 3, "AB");
                            answer(console, common('y', 'n', 'n'));
                            answer(console, role_answers(3));
                            // Ctrl-Z ends the essay and saves it, the blank passes the closing
                            // pause back to the menu, and Esc leaves the menu, which gives the
                            // exit status 0.
                            console.type("I write.").key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
                          }),
              0);
    // Two in one session: a courier who leaves the essay with Esc, then an
    // artist whose yes/no keys are Esc, Enter and a function key.
    ASSERT_EQ(run_session("20240502T093000Z-200",
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 5, "cd");
                            answer(console, common('n', 'n', 'n'));
                            answer(console, role_answers(5, 'n'));
                            console.key(KEY_ESC);
                            // The menu comes back with the courier still chosen, so the walk
                            // starts at 5 and takes four LEFT keys to reach 1. "Q!" is not kept as
                            // typed: the table expects xx-art.app with the abbreviation xx.
                            choose_role(console, 5, 1, "Q!");
                            console.type(HOSTILE_NAME).key(KEY_ENTER).type("zed").key(KEY_ENTER);
                            for (int i = 0; i < 10; ++i) console.type("x").key(KEY_ENTER);
                            // A yes/no question stores the key itself: Esc as 0x1B, Enter as 0x0D,
                            // while F1 arrives as a zero followed by its scan code. The test of
                            // the UTF-8 text looks for what these become when shown.
                            console.key(KEY_ESC).key(KEY_ENTER).extended(scan::F1);
                            answer(console, role_answers(1));
                            console.type("hi").key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
                          }),
              0);
    // A musician whose input ends at the third question.
    ASSERT_EQ(run_session("20240503T180000Z-300",
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 2, "ef");
                            console.type("Eve").key(KEY_ENTER).type("evie").key(KEY_ENTER);
                          }),
              EXIT_INPUT_ENDED);
    // The door wrapper's seats, taken and freed by every session.
    fs::create_directories(spool() / ".seats");
    for (const char* seat : {"1", "2"}) std::ofstream(spool() / ".seats" / seat);
    // Foreign files, an empty session, and a saved file kept elsewhere.
    std::ofstream(spool() / "20240503T180000Z-300" / "notes.txt") << "call back on Friday\n";
    // The name and the header are those of an application but the rest is not, so a reader that
    // went by either alone would list it.
    std::ofstream(spool() / "20240503T180000Z-300" / "zz-site.app", std::ios::binary) << on_disk(HEADER) << "hello";
    fs::create_directories(spool() / "20240504T000000Z-400");
    fs::create_directories(spool() / "copies");
    fs::copy_file(spool() / "20240501T120000Z-100" / "ab-lit.app", spool() / "copies" / "kept.app");
    using namespace std::chrono;
    // This must follow the copy, since making the file sets a new modification time. The name
    // "copies" holds no time, so the list has to fall back on this one, which also puts the file
    // last. from_sys is needed because file_clock may count from another epoch than the system
    // clock.
    fs::last_write_time(spool() / "copies" / "kept.app",
                        file_clock::from_sys(sys_seconds{sys_days{year{2024} / April / 1}}));
  }
};

TEST_F(ReviewProgram, ListsTheApplicationsNewestFirstAndNamesTheForeignFiles) {
  const ReviewRun run = review({"list", spool().string()});
  ASSERT_EQ(run.status, 0) << run.err;

  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.out.substr(at, end - at));
  // An ASSERT, because the loop below indexes lines by the table. The one line more is the
  // heading; foreign files and the empty session add none.
  ASSERT_EQ(lines.size(), LISTINGS.size() + 1) << run.out;
  EXPECT_TRUE(lines[0].starts_with("WHEN (UTC)")) << lines[0];
  for (std::size_t i = 0; i < LISTINGS.size(); ++i) {
    const Listing& l = LISTINGS[i];
    SCOPED_TRACE(l.file);
    const std::string& line = lines[i + 1];
    std::string when = l.when.substr(0, 10) + " " + l.when.substr(11, 8);
    // In code page 437 the byte 0x9B is the cent sign and 0xFF the no-break space, so the name has
    // to come out as these two characters in UTF-8.
    std::string name = l.real_name == HOSTILE_NAME ? "Zo\u00A2\u00A0" : l.real_name;
    std::size_t at = 0;
    for (const std::string& field : {when, l.role, l.abbreviation == "None" ? std::string("?") : l.abbreviation, name,
                                     l.handle, std::to_string(l.records), l.ending_text, (spool() / l.file).string()}) {
      // Searching from the end of the previous hit checks the order of the columns and keeps a
      // short field, such as the count 3, from matching a digit of the date. After a miss the
      // position stays, so the remaining fields are still tried.
      std::size_t found = line.find(field, at);
      EXPECT_NE(found, std::string::npos) << "\"" << field << "\" in order in: " << line;
      if (found != std::string::npos) at = found + field.size();
    }
  }
  for (const char* foreign : {"notes.txt", "zz-site.app"})
    EXPECT_NE(run.err.find(std::string("not an application, skipped: ") + (spool() / "20240503T180000Z-300").string() +
                           "/" + foreign),
              std::string::npos)
        << run.err;
  EXPECT_EQ(run.err.find(".seats"), std::string::npos) << "the wrapper's seats are no foreign files\n" << run.err;
}

TEST_F(ReviewProgram, ListsAsJsonThatParsesBackToTheSameApplications) {
  // The spool comes from the environment here and from an argument in the test above; besides it,
  // review() passes on nothing but PATH.
  const ReviewRun run = review({"list", "--json"}, {"MORVEX_SPOOL=" + spool().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Cutting at /spool/ leaves the relative path the table uses. Encoding the name back to code
  // page 437 recovers the bytes typed, and hex keeps them from disturbing the line: the hostile
  // name prints as 5a6f9bff.
  const std::string parsed = python(R"(
import json, sys
for e in json.load(sys.stdin):
    print("|".join(str(v) for v in [e["file"].split("/spool/", 1)[1], e["when"], e["when_from"], e["role"],
          e["abbreviation"], e["real_name"].encode("cp437").hex(), e["handle"], e["record_count"], e["ending"],
          e["cut_short_at"]]))
)",
                                    run.out);
  std::string expected;
  for (const Listing& l : LISTINGS)
    expected += l.file + "|" + l.when + "|" + l.when_from + "|" + l.role + "|" + l.abbreviation + "|" + hex(l.real_name) +
                "|" + l.handle + "|" + std::to_string(l.records) + "|" + l.ending + "|" + l.cut_short_at + "\n";
  EXPECT_EQ(parsed, expected);
}

TEST_F(ReviewProgram, ShowsEachApplicationAsJsonWithEveryAnswerByteForByte) {
  for (const Listing& l : LISTINGS) {
    if (l.file.starts_with("copies/")) continue;
    SCOPED_TRACE(l.file);
    const fs::path path = spool() / l.file;
    const ReviewRun run = review({"show", path.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Python's cp437 codec maps the codes below 0x20 to themselves and has no arrow or note, so
    // encode() succeeds only if the JSON carries an Esc as U+001B and not as the glyph of the
    // plain text. A null answer prints as "?", and get() yields None for a record without "yes".
    const std::string parsed = python(R"(
import json, sys
e = json.load(sys.stdin)
for r in e["records"]:
    answer = r["answer"]
    print(r["field"], "?" if answer is None else answer.encode("cp437").hex(), r.get("yes"))
for line in e["essay"] or []:
    print("essay", line.encode("cp437").hex())
)",
                                      run.out);
    // The independent reading of the format that the fuzzers judge by.
    const ApplicationRead read = read_application_file(path.filename().string(), file_bytes(path.string()));
    ASSERT_EQ(read.error, "");
    std::string expected;
    for (const RecordRead& record : read.records) {
      // The file pads its labels and ends them with a colon, the JSON has the bare words, so
      // "SysOp               :" is cut to "SysOp". The loop relies on a label holding some other
      // character, as back() on an empty string is undefined.
      std::string field(record.label);
      while (field.back() == ' ' || field.back() == ':') field.pop_back();
      // A yes/no question without an answer is null in the JSON; a text question is compared as
      // text even when unanswered. Only "y" counts as yes, so the artist's Esc gives "SysOp 1b
      // False", and text questions end in None.
      expected += field + " " + (record.yes_no && !record.answered ? "?" : hex(record.answer)) + " " +
                  (record.yes_no ? (record.answer == "y" ? "True" : "False") : "None") + "\n";
    }
    if (read.essay)
      for (const std::string& line : *read.essay) expected += "essay " + hex(line) + "\n";
    EXPECT_EQ(parsed, expected);
  }
}

// No byte of the files, nor of their names, may reach the terminal as a
// control: only the line feeds and tabs of the layout are controls.
void expect_no_controls(const std::string& utf8, bool tabs) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const bool layout = c == '\n' || (tabs && c == '\t');
    EXPECT_TRUE(layout || (c >= 0x20 && c != 0x7F)) << "byte " << int(c) << " at " << i;
    // C1 controls, U+0080-U+009F, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < utf8.size()) {
      // The cent sign is C2 A2 and passes; the byte 0x9B carried over as U+009B would be C2 9B and
      // fail.
      EXPECT_FALSE(static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) << "a C1 control at " << i;
    }
  }
}

TEST_F(ReviewProgram, ShowsTheFileAsUtf8TextWithItsControlKeysAsGlyphs) {
  const ReviewRun saved = review({"show", (spool() / "20240501T120000Z-100" / "ab-lit.app").string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // A file of text only reads the same through Python's own code page 437.
  EXPECT_EQ(saved.out, python("import sys; sys.stdout.write(sys.stdin.buffer.read().decode('cp437')"
                              ".replace('\\r\\n', '\\n'))",
                              file_bytes((spool() / "20240501T120000Z-100" / "ab-lit.app").string())));

  const ReviewRun hostile = review({"show", (spool() / "20240502T093000Z-200" / "xx-art.app").string()});
  ASSERT_EQ(hostile.status, 0) << hostile.err;
  expect_no_controls(hostile.out, true);
  // Code page 437 draws 0x1B as a left arrow and 0x0D as a note. Python's codec would leave both
  // as controls, so these lines are spelt out rather than computed as above.
  for (const char* line : {"\nReal Name           : Zo\u00A2\u00A0\n", "\nSysOp               : \u2190\n",
                           "\nProgramming Experien: \u266A\n",
                           // The zero of a function key is blank, as on the PC.
                           "\nPart Of Another Grou:  \n"})
    EXPECT_NE(hostile.out.find(line), std::string::npos) << line << "\nin:\n" << hostile.out;

  const ReviewRun list = review({"list", spool().string()});
  expect_no_controls(list.out, false);
}

TEST_F(ReviewProgram, NamesAHostileFileNameWithoutItsControls) {
  // Holds an escape sequence that sets a window title, and the one-byte CSI with 2J, which clears
  // a screen. The literal is split after \x9B because a hex escape takes in every hex digit that
  // follows, and 2 is one.
  const std::string name = "\x1B]0;owned\x07\x9B" "2J.app";
  std::ofstream(spool() / "20240504T000000Z-400" / name) << "\x1B[2J";
  const ReviewRun run = review({"list", spool().string()});
  EXPECT_EQ(run.status, 0);
  expect_no_controls(run.err, false);
  EXPECT_NE(run.err.find("\\x1B]0;owned\\x07\\x9B2J.app"), std::string::npos) << run.err;
}

// Nothing but a regular file in a directory of its own is read: a link
// (put there by whoever can write the spool) would show the reader, often
// root, any file on the system, and a pipe would hold it up for ever.
TEST_F(ReviewProgram, ShowRefusesLinksPipesAndLinkedSessions) {
  const fs::path outside = dir_ / "outside", session = spool() / "20240504T000000Z-400";
  fs::create_directories(outside);
  // A genuine application, so that a refusal can come from the link alone and not from the
  // contents.
  fs::copy_file(spool() / "20240501T120000Z-100" / "ab-lit.app", outside / "ab-lit.app");
  // The pipe has no writer: a plain blocking open for reading would wait, and review() would then
  // hang in waitpid.
  ASSERT_EQ(mkfifo((session / "ef-art.app").c_str(), 0600), 0);
  fs::create_symlink(outside / "ab-lit.app", session / "ab-lit.app");
  fs::create_symlink(outside, session / "cd-art.app");
  fs::create_symlink(session / "ef-art.app", session / "gh-art.app");
  // The file inside is an ordinary one and the link is one level up, which a check of the last
  // path component alone would miss.
  fs::create_directory_symlink(outside, spool() / "20240505T000000Z-500");
  struct Case {
    const char* what;
    fs::path file;
    const char* reason;
  };
  // The link to the pipe expects the link's reason and not the pipe's, so the entry itself has to
  // be judged before its target.
  const Case cases[] = {
      {"a link to an application outside the spool", session / "ab-lit.app", "a symbolic link, not followed"},
      {"a link to a directory", session / "cd-art.app", "a symbolic link, not followed"},
      {"a named pipe", session / "ef-art.app", "a named pipe, not a regular file"},
      {"a link to a named pipe", session / "gh-art.app", "a symbolic link, not followed"},
      {"a session directory that is a link", spool() / "20240505T000000Z-500" / "ab-lit.app",
       "its directory is a symbolic link, not followed"},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (json ? ", --json" : ""));
      const ReviewRun run = json ? review({"show", "--json", c.file.string()}) : review({"show", c.file.string()});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "morvex-review: cannot read " + c.file.string() + ": " + c.reason + "\n");
    }
  }
  const fs::path ordinary = spool() / "20240501T120000Z-100" / "ab-lit.app";
  for (bool json : {false, true}) {
    const ReviewRun run = json ? review({"show", "--json", ordinary.string()}) : review({"show", ordinary.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Ann Other"), std::string::npos) << run.out;
  }

  // The list passes over all of them and names each; nothing from outside.
  for (bool json : {false, true}) {
    const ReviewRun run = json ? review({"list", "--json", spool().string()}) : review({"list", spool().string()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Session -400 is a real directory, so its entries are named one by one on standard error; the
    // linked -500 is named once, as a whole.
    EXPECT_EQ(run.out.find("-400/"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("-500"), std::string::npos) << run.out;
    for (const char* name : {"ab-lit.app", "cd-art.app", "gh-art.app"})
      EXPECT_NE(run.err.find("skipped " + (session / name).string() + ": a link, not followed"), std::string::npos)
          << run.err;
    EXPECT_NE(run.err.find("skipped " + (session / "ef-art.app").string() + ": not a regular file"), std::string::npos);
    EXPECT_NE(run.err.find("skipped " + (spool() / "20240505T000000Z-500").string() + ": a link, not followed"),
              std::string::npos);
  }
}

// Status 1 means that the path could not be read or is no application, 2 that the command line is
// wrong. With 2 the usage goes to standard error; asked for with --help, it goes to standard
// output with 0.
TEST_F(ReviewProgram, ExitStatusesSayWhatWentWrong) {
  const std::string foreign = (spool() / "20240503T180000Z-300" / "notes.txt").string();
  fs::create_directories(dir_ / "empty");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string on_stderr;  // empty: nothing at all
  };
  // LISTINGS[0] is the application cut short: showing it still succeeds, with nothing on standard
  // error.
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"show", "--json", (spool() / LISTINGS[0].file).string()}, 0, ""},
      {{"list", (dir_ / "empty").string()}, 0, ""},
      {{}, 2, "no command given"},
      {{"frob"}, 2, "unknown command frob"},
      {{"list", "--verbose"}, 2, "unknown option --verbose"},
      {{"list", "a", "b"}, 2, "at most one SPOOL"},
      {{"show"}, 2, "show takes one application"},
      {{"list", (dir_ / "missing").string()}, 1, "cannot read the spool"},
      {{"list", foreign}, 1, "cannot read the spool"},
      {{"show", (dir_ / "missing.app").string()}, 1, "cannot read"},
      {{"show", spool().string()}, 1, "not a regular file"},
      {{"show", foreign}, 1, "not an application: " + foreign},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const ReviewRun run = review(c.arguments);
    EXPECT_EQ(run.status, c.status);
    if (c.on_stderr.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.on_stderr), std::string::npos) << run.err;
    }
    if (c.status == 2) {
      EXPECT_NE(run.err.find("usage: morvex-review"), std::string::npos);
    }
  }
  EXPECT_NE(review({"--help"}).out.find("usage: morvex-review list"), std::string::npos);
  EXPECT_EQ(review({"list", "--json", (dir_ / "empty").string()}).out, "[]\n");
}

}  // namespace
