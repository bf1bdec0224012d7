// The caller's note that the door wrapper keeps beside a BBS session's
// applications, as the reader shows it: in the list, before the
// application, in the JSON, and carried into the archive; whatever bytes
// the note holds, none reaches the terminal as a control and the JSON
// parses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/review/review_spool.h"
#include "tests/support/fixture_file.h"
#include "tests/support/golden_application.h"

namespace {

using namespace golden;

// The time at the front of the name orders the sessions: the home session is the later one and is
// listed first.
const std::string BBS_SESSION = "20240501T120000Z-100-node3";  // cd-cour.app and ef-art.app, from a BBS
const std::string HOME_SESSION = "20240502T093000Z-200";       // gh-comp.app, no BBS

class CallerNote : public ReviewSpool {
 protected:
  void SetUp() override {
    ReviewSpool::SetUp();
    fill_pair(BBS_SESSION);
    ASSERT_FALSE(HasFatalFailure());
    fill_musician(HOME_SESSION);
  }

  // The spool is passed in the environment, so that bare session names in the arguments are looked
  // up in this test's own spool.
  ReviewRun inbox(const std::vector<std::string>& arguments) const {
    return review(arguments, {"MORVEX_SPOOL=" + spool().string()});
  }

  // caller.txt as the wrapper writes it: what `dropfile` makes of a drop
  // file, here the DOOR32.SYS fixture.
  std::string note_from_door32() const {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the reader is started on it.
    std::ofstream(dir_ / "DOOR32.SYS", std::ios::binary) << read_fixture("drop_files/door32.sys");
    const ReviewRun run = review({"dropfile", (dir_ / "DOOR32.SYS").string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  }
  void write_note(const std::string& text) const {
    // Opening truncates, so a second call replaces the note. Binary mode keeps bytes such as CR as
    // given. The session's directory must already exist; the stream does not create it.
    std::ofstream(spool() / BBS_SESSION / "caller.txt", std::ios::binary) << text;
  }
};

TEST_F(CallerNote, DropfileGivesTheNoteAndEachValue) {
  EXPECT_EQ(note_from_door32(),
            "drop_file = DOOR32.SYS\nnode = 3\nalias = annie\nreal_name = Ann Other\nbbs = Mystic 1.12 A48\n"
            "time_left_seconds = 2700\nansi = yes\n");
  // With a value's name after the file, only that value is printed, without its key. An unknown
  // name and an unreadable file both end with status 2.
  ReviewRun run = review({"dropfile", (dir_ / "DOOR32.SYS").string(), "time_left_seconds"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "2700\n");
  run = review({"dropfile", (dir_ / "DOOR32.SYS").string(), "shoe_size"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "morvex-review: no drop file value shoe_size\n");
  run = review({"dropfile", (dir_ / "nothing.txt").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("not a drop file this door reads"), std::string::npos) << run.err;
}

TEST_F(CallerNote, ListShowAndJsonNameTheBbsUserAndTheNoteIsNoArrival) {
  write_note(note_from_door32());
  ReviewRun list = inbox({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.err, "") << "caller.txt was taken for an arrival";
  std::vector<std::string> lines;
  // Collects only lines that end in a newline. Four are expected: the heading and one for each of
  // the three applications.
  for (std::size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(list.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u) << list.out;
  EXPECT_NE(lines[0].find("ENDING               BBS USER  FILE"), std::string::npos) << lines[0];
  // Newest first: the session at home, then the BBS's two, timed by the
  // session's name with its node.
  EXPECT_TRUE(lines[1].starts_with("2024-05-02 09:30:00")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("  " + (spool() / HOME_SESSION / "gh-comp.app").string())) << lines[1];
  EXPECT_EQ(lines[1].find("@"), std::string::npos) << "a caller at home has no BBS user";
  // The note belongs to the session, so both of its applications show the same user, written as
  // alias, @ and node.
  for (std::size_t i : {2u, 3u}) {
    EXPECT_TRUE(lines[i].starts_with("2024-05-01 12:00:00")) << lines[i];
    EXPECT_NE(lines[i].find("annie @3  " + (spool() / BBS_SESSION).string()), std::string::npos) << lines[i];
  }

  const ReviewRun show = inbox({"show", BBS_SESSION + "/cd-cour.app"});
  ASSERT_EQ(show.status, 0) << show.err;
  EXPECT_TRUE(show.out.starts_with("BBS caller: annie (Ann Other), node 3, Mystic 1.12 A48\n\n")) << show.out;
  // The session's name is enough here because it holds a single application.
  const ReviewRun at_home = inbox({"show", HOME_SESSION});
  EXPECT_EQ(at_home.out.find("BBS caller"), std::string::npos);

  const ReviewRun json = inbox({"list", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // Parsing with Python checks the types too: the node is the number 3, not a string, and a
  // session without a note gives None rather than an empty object.
  EXPECT_EQ(python("import json, sys\n"
                   "for e in json.load(sys.stdin): print(e['file'].rsplit('/', 1)[1], e['bbs_caller'])\n",
                   json.out),
            "gh-comp.app None\n"
            "cd-cour.app {'alias': 'annie', 'real_name': 'Ann Other', 'bbs': 'Mystic 1.12 A48', 'node': 3}\n"
            "ef-art.app {'alias': 'annie', 'real_name': 'Ann Other', 'bbs': 'Mystic 1.12 A48', 'node': 3}\n");
}

// A note anybody of the spool's group could have written: escape sequences,
// quotes, backslashes, a code page 437 letter, a node that is no number.
TEST_F(CallerNote, NoByteOfAHostileNoteReachesTheTerminalAsAControlOrBreaksTheJson) {
  // The literal is split after \x9b because the digits 31 that follow are hex digits and would be
  // read as part of the escape.
  write_note("alias = \x1b]0;owned\x07\x1b[2J\"x\\\n"
             "real_name = \x8e" "ve \x9b" "31m\n"
             "bbs = BBS\x1b[31m\r\n"
             "node = 3; rm -rf /\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list"}, {"show", BBS_SESSION + "/cd-cour.app"}}) {
    SCOPED_TRACE(arguments.front());
    const ReviewRun run = inbox(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The cast matters where char is signed: a UTF-8 byte such as 0xE2 would be -30, below 0x20,
    // and be counted as a control.
    for (char c : run.out)
      EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f)
          << "control byte " << static_cast<int>(static_cast<unsigned char>(c)) << " in:\n" << run.out;
    EXPECT_NE(run.out.find("←]0;owned•←[2J\"x\\"), std::string::npos) << run.out;
  }
  const ReviewRun show = inbox({"show", BBS_SESSION + "/cd-cour.app"});
  // Each byte is shown as its code page 437 glyph: 0x1b as ←, 0x07 as •, 0x8e as Ä, 0x9b as ¢ and
  // the CR before the line end as ♪. The node is left out, since its text is not a number.
  EXPECT_TRUE(show.out.starts_with("BBS caller: ←]0;owned•←[2J\"x\\ (Äve ¢31m), BBS←[31m♪\n\n")) << show.out;

  const ReviewRun json = inbox({"show", "--json", BBS_SESSION + "/cd-cour.app"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  // Unlike the terminal text, the JSON keeps control characters as they are, escaped, so a parser
  // gets 0x1b back. Letters are still converted: 0x8e arrives as \xc4, which is Ä.
  EXPECT_EQ(python("import json, sys\nprint(ascii(json.load(sys.stdin)['bbs_caller']))\n", json.out),
            "{'alias': '\\x1b]0;owned\\x07\\x1b[2J\"x\\\\', 'real_name': '\\xc4ve \\xa231m', 'bbs': 'BBS\\x1b[31m\\r', "
            "'node': None}\n");
}

// Archived alone, an application takes the note along; the rest of the
// session joins it, and the spool keeps no note of a session it no longer
// has.
TEST_F(CallerNote, TheArchiveKeepsTheNoteWithEachApplication) {
  const std::string note = note_from_door32();
  write_note(note);
  ReviewRun run = inbox({"archive", BBS_SESSION + "/cd-cour.app"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path archive = dir_ / "archive";
  EXPECT_EQ(file_bytes((archive / BBS_SESSION / "caller.txt").string()), note);
  // The note is copied here, not moved, because ef-art.app still waits in the spool and needs it.
  EXPECT_EQ(file_bytes((spool() / BBS_SESSION / "caller.txt").string()), note) << "ef-art.app's caller is forgotten";
  run = inbox({"show", (archive / BBS_SESSION / "cd-cour.app").string()});
  EXPECT_TRUE(run.out.starts_with("BBS caller: annie (Ann Other), node 3")) << run.out;

  // The session's directory is already in the archive from the first call, so this one has to add
  // ef-art.app to it and leave the note there unchanged.
  run = inbox({"archive", BBS_SESSION});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(spool() / BBS_SESSION)) << "the session stayed behind in the spool";
  EXPECT_EQ(file_bytes((archive / BBS_SESSION / "caller.txt").string()), note);
  EXPECT_TRUE(fs::exists(archive / BBS_SESSION / "ef-art.app"));
  EXPECT_EQ(run.out.find("caller.txt"), std::string::npos) << run.out;

  // The same, the last application archived alone.
  ASSERT_EQ(run_session("20240503T180000Z-300-node4",
                        [](ScriptedConsole& console) {
                          choose_role(console, 1, 2, "ij");
                          console.type("Gus").key(KEY_ENTER);
                        }),
            EXIT_INPUT_ENDED);
  std::ofstream(spool() / "20240503T180000Z-300-node4" / "caller.txt") << note;
  // The argument names a file, not the session, yet taking the last application must also remove
  // the note and the directory from the spool.
  run = inbox({"archive", "20240503T180000Z-300-node4/ij-comp.app"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(spool() / "20240503T180000Z-300-node4"));
  EXPECT_EQ(file_bytes((archive / "20240503T180000Z-300-node4" / "caller.txt").string()), note);
}

}  // namespace
