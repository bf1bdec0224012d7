#include "session/drop_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixture_file.h"

namespace {

// The fixtures' lines, each drop file as its published layout has it.
std::vector<std::string> lines_of(const std::string& text) {
  // Every CR is dropped wherever it stands, so the lines are the same for LF and CR LF fixtures
  // and joined alone decides the new line ends.
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  // A last line without a line end still counts, but a final line end adds no empty line: "a\nb"
  // and "a\nb\n" both give two lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Each line gets the end, the last one too; no lines at all give an empty text.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::string fixture_text(const std::string& name) { return read_fixture("drop_files/" + name); }

// A fixture with line `number` (from 1) set to `value`, or cut before it
// when `value` is nothing.
std::string with_line(const std::string& fixture, std::size_t number, std::optional<std::string> value) {
  std::vector<std::string> lines = lines_of(fixture_text(fixture));
  if (value)
    lines.at(number - 1) = *value;
  else
    lines.resize(number - 1);
  return joined(lines, "\r\n");
}

struct Expected {
  DropFileKind kind;
  CommType comm_type;
  int handle;
  int node;
  const char* alias;
  const char* real_name;
  const char* bbs;
  int time_left_seconds;
  bool ansi;
};

// Every field the door takes from each fixture.
struct FixtureCase {
  const char* name;
  Expected expected;
};
// The values must match the fixture files. Node 3 of dorinfo3.def comes from the file's name, so
// it holds for read_drop_file only; parsing the text alone gives 0. The door.sys row is also used
// by its index, 1, so the order matters.
const FixtureCase FIXTURES[] = {
    {"door32.sys", {DropFileKind::door32_sys, CommType::telnet, 7, 3, "annie", "Ann Other", "Mystic 1.12 A48", 45 * 60, true}},
    {"door.sys", {DropFileKind::door_sys, CommType::local, 0, 5, "annie", "Ann Other", "", 2700, true}},
    {"dorinfo3.def", {DropFileKind::dorinfo_def, CommType::local, 0, 3, "", "ANN OTHER", "THE VELVET ABYSS", 25 * 60, true}},
    {"chain.txt", {DropFileKind::chain_txt, CommType::local, 0, 4, "annie", "Ann Other", "Abyss WWIV", 1800, true}},
};

// EXPECT rather than ASSERT, so that one wrong field does not hide the others.
void expect_fields(const DropFile& drop, const Expected& expected) {
  EXPECT_EQ(drop.kind, expected.kind);
  EXPECT_EQ(drop.comm_type, expected.comm_type);
  EXPECT_EQ(drop.handle, expected.handle);
  EXPECT_EQ(drop.node, expected.node);
  EXPECT_EQ(drop.alias, expected.alias);
  EXPECT_EQ(drop.real_name, expected.real_name);
  EXPECT_EQ(drop.bbs, expected.bbs);
  EXPECT_EQ(drop.time_left_seconds, expected.time_left_seconds);
  EXPECT_EQ(drop.ansi, expected.ansi);
}

// The refusal's words, or "" when the text was read.
std::string parse_refusal(DropFileKind kind, const std::string& text) {
  // Only DropFileError counts as a refusal; another exception passes through and fails the test.
  // For a text that was read, the empty result contains none of the reasons looked for, so an
  // expected refusal that never came fails as well.
  try {
    parse_drop_file(kind, text);
    return "";
  } catch (const DropFileError& error) {
    return error.what();
  }
}

TEST(DropFile, TheNameTellsTheKindInAnyCase) {
  struct Case {
    const char* name;
    std::optional<DropFileKind> kind;
  };
  const Case cases[] = {
      {"DOOR32.SYS", DropFileKind::door32_sys},  {"/bbs/node3/door32.sys", DropFileKind::door32_sys},
      {"Door.Sys", DropFileKind::door_sys},      {"DORINFO1.DEF", DropFileKind::dorinfo_def},
      {"dorinfoa.def", DropFileKind::dorinfo_def}, {"DORINFO.DEF", DropFileKind::dorinfo_def},
      {"chain.txt", DropFileKind::chain_txt},    {"DORINFO12.DEF", DropFileKind::dorinfo_def},
      {"DORINFO-.DEF", std::nullopt},            {"door32.sys.bak", std::nullopt},
      {"/bbs/door.sys/x", std::nullopt},         {"EXITINFO.BBS", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileKind kind{};
    ASSERT_EQ(drop_file_kind(c.name, kind), c.kind.has_value());
    if (c.kind) {
      EXPECT_EQ(kind, *c.kind);
    }
  }
}

// Time left: 0 (or less) is under a minute, more than 0x7fff seconds is held
// there, however it is written; the node 0 is none.
TEST(DropFile, ValuesOutOfRangeAreTakenAsTheToolkitsTakeThem) {
  struct Case {
    const char* what;
    const char* fixture;
    std::size_t line;
    std::optional<std::string> value;  // nothing: the file stops before the line
    int time_left_seconds;
    int node;
  };
  const Case cases[] = {
      {"DOOR32.SYS: under a minute", "door32.sys", 9, "0", UNDER_A_MINUTE_SECONDS, 3},
      {"DOOR32.SYS: less than none", "door32.sys", 9, "-5", UNDER_A_MINUTE_SECONDS, 3},
      {"DOOR32.SYS: just under the cap", "door32.sys", 9, "546", 546 * 60, 3},
      {"DOOR32.SYS: just over the cap", "door32.sys", 9, "547", MAX_TIME_LEFT_SECONDS, 3},
      {"DOOR32.SYS: unlimited as a 32-bit count", "door32.sys", 9, "4294967295", MAX_TIME_LEFT_SECONDS, 3},
      {"DOOR32.SYS: unlimited beyond any integer", "door32.sys", 9, "99999999999999999999999", MAX_TIME_LEFT_SECONDS, 3},
      {"DOOR32.SYS: node 0", "door32.sys", 11, "0", 45 * 60, 0},
      {"DOOR.SYS: no seconds, minutes", "door.sys", 18, "0", 2700, 5},
      {"DOOR.SYS: unlimited seconds", "door.sys", 18, "65535", MAX_TIME_LEFT_SECONDS, 5},
      {"DOOR.SYS: node 0", "door.sys", 4, "0", 2700, 0},
      {"DORINFOx.DEF: under a minute", "dorinfo3.def", 12, "0", UNDER_A_MINUTE_SECONDS, 0},
      {"CHAIN.TXT: a fraction of a second", "chain.txt", 16, "1234.75", 1234, 4},
      {"CHAIN.TXT: no time", "chain.txt", 16, "0.000000", UNDER_A_MINUTE_SECONDS, 4},
      {"CHAIN.TXT: unlimited", "chain.txt", 16, "1e+30", -1, 4},  // refused: no number
      {"CHAIN.TXT: the older layout, no node", "chain.txt", 32, std::nullopt, 1800, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropFileKind kind{};
    ASSERT_TRUE(drop_file_kind(c.fixture, kind));
    const std::string text = with_line(c.fixture, c.line, c.value);
    if (c.time_left_seconds < 0) {
      EXPECT_NE(parse_refusal(kind, text).find("must be a number, not '1e+30'"), std::string::npos);
      continue;
    }
    DropFile drop = parse_drop_file(kind, text);
    EXPECT_EQ(drop.time_left_seconds, c.time_left_seconds);
    EXPECT_EQ(drop.node, c.node);
  }
  // DOOR.SYS with neither seconds nor minutes.
  std::vector<std::string> lines = lines_of(fixture_text("door.sys"));
  lines[17] = lines[18] = "0";
  EXPECT_EQ(parse_drop_file(DropFileKind::door_sys, joined(lines, "\n")).time_left_seconds, UNDER_A_MINUTE_SECONDS);
}

TEST(DropFile, TheEmulationSaysWhetherTheCallerTakesAnsi) {
  struct Case {
    const char* fixture;
    std::size_t line;
    const char* value;
    std::optional<bool> ansi;  // nothing: refused
  };
  const Case cases[] = {
      {"door32.sys", 10, "0", false}, {"door32.sys", 10, "1", true},  {"door32.sys", 10, "2", true},
      {"door32.sys", 10, "4", true},  {"door32.sys", 10, "ANSI", true}, {"door32.sys", 10, "ASCII", false},
      {"door32.sys", 10, "ansi", true}, {"door32.sys", 10, "Avatar", true}, {"door32.sys", 10, "VT100", {}},  {"door.sys", 20, "NG", false},
      {"door.sys", 20, "ng", false},  {"door.sys", 20, "7E", false},   {"door.sys", 20, "GR", true},
      {"door.sys", 20, "RIP", true},  {"door.sys", 20, "XX", {}},      {"dorinfo3.def", 10, "0", false},
      {"dorinfo3.def", 10, "2", true}, {"chain.txt", 14, "0", false}, {"chain.txt", 14, "2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " line " + std::to_string(c.line) + " " + c.value);
    DropFileKind kind{};
    ASSERT_TRUE(drop_file_kind(c.fixture, kind));
    const std::string text = with_line(c.fixture, c.line, c.value);
    if (!c.ansi) {
      EXPECT_NE(parse_refusal(kind, text).find("line " + std::to_string(c.line)), std::string::npos);
      continue;
    }
    EXPECT_EQ(parse_drop_file(kind, text).ansi, *c.ansi);
  }
}

TEST(DropFile, AFileThatIsNotItsKindsLayoutIsRefusedWithTheLine) {
  struct Case {
    const char* what;
    const char* fixture;
    std::size_t line;
    std::optional<std::string> value;
    const char* reason;
  };
  const Case cases[] = {
      {"an unknown comm type", "door32.sys", 1, "3", "line 1 (comm type) must be a whole number up to 2, not '3'"},
      {"a comm type in words", "door32.sys", 1, "telnet", "line 1 (comm type)"},
      {"a handle in hex", "door32.sys", 2, "0x7", "line 2"},
      {"a handle beyond any descriptor", "door32.sys", 2, "99999999999999999999", "up to 1048576"},
      {"an empty handle", "door32.sys", 2, "", "line 2"},
      {"control bytes shown safely", "door32.sys", 1, "\x1b[2J", "not '?[2J'"},
      {"time in words", "door32.sys", 9, "lots", "line 9 (time left in minutes) must be a number, not 'lots'"},
      {"a node beyond any BBS's", "door32.sys", 11, "65536", "line 11 (current node number) must be a whole number up to 65535"},
      {"DOOR32.SYS cut short", "door32.sys", 11, std::nullopt, "line 11 (current node number) is missing"},
      {"DOOR.SYS cut short", "door.sys", 20, std::nullopt, "line 20 (graphics mode) is missing"},
      {"DOOR.SYS with a node in words", "door.sys", 4, "three", "line 4 (node number)"},
      {"DORINFOx.DEF cut short", "dorinfo3.def", 12, std::nullopt, "line 12 (time remaining in minutes) is missing"},
      {"CHAIN.TXT cut short", "chain.txt", 22, std::nullopt, "line 22 (system name) is missing"},
      {"an empty file", "door32.sys", 1, std::nullopt, "line 1 (comm type) is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropFileKind kind{};
    ASSERT_TRUE(drop_file_kind(c.fixture, kind));
    const std::string refusal = parse_refusal(kind, with_line(c.fixture, c.line, c.value));
    EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
  }
}

TEST(DropFile, NamesKeepTheBbsBytesButNoControlByte) {
  std::vector<std::string> lines = lines_of(fixture_text("door32.sys"));
  lines[5] = "Ann\x1b]0;owned\x07 \x8e" "ther";  // an OSC title, and a CP437 letter
  lines[6] = "\t an\x7fnie  ";
  DropFile drop = parse_door32(joined(lines, "\r\n"));
  // ESC and BEL each become '?', so the terminal title sequence is left as harmless letters, while
  // 0x8E stays as it is. In the alias the blanks at both ends go, the tab among them rather than
  // as a '?', and DEL inside the name is replaced.
  EXPECT_EQ(drop.real_name, "Ann?]0;owned? \x8e" "ther");
  EXPECT_EQ(drop.alias, "an?nie");
  lines[5] = std::string(200, 'x');
  EXPECT_EQ(parse_door32(joined(lines, "\n")).real_name.size(), 80u) << "no BBS has names this long";
}

// A negative handle is INVALID_SOCKET printed with %d: no socket, so the
// door is on standard I/O whatever line 1 says.
TEST(DropFile, ANegativeHandleNamesNoSocket) {
  struct Case {
    const char* comm_type;
    const char* handle;
    bool standard_io;
    int read_handle;
  };
  const Case cases[] = {
      {"0", "-1", true, -1}, {"2", "-1", true, -1}, {"1", "-1", true, -1}, {"2", "-7", true, -1},
      {"2", "7", false, 7},  {"0", "0", true, 0},   {"0", "7", true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.comm_type) + " " + c.handle);
    std::vector<std::string> lines = lines_of(fixture_text("door32.sys"));
    lines[0] = c.comm_type;
    lines[1] = c.handle;
    DropFile drop = parse_door32(joined(lines, "\n"));
    EXPECT_EQ(drop.standard_io, c.standard_io);
    EXPECT_EQ(drop.handle, c.read_handle);
  }
  for (const char* bad : {"-", "--1", "-x", "-99999999999999999999"}) {
    EXPECT_NE(parse_refusal(DropFileKind::door32_sys, with_line("door32.sys", 2, bad)).find("line 2"), std::string::npos)
        << bad;
  }
}

// The BBSes name nodes past 9 each their own way; whatever the name, it
// never fails the door, and gives the node where it can tell.
TEST(DropFile, DorinfoNamesGiveTheNodeEachBbsMeant) {
  struct Case {
    const char* name;
    int node;
  };
  const Case cases[] = {
      {"DORINFO1.DEF", 1},   {"dorinfo9.def", 9},    {"Dorinfo1.Def", 1},
      {"DORINFO0.DEF", 10},  // ENiGMA's node 10
      {"DORINFOa.DEF", 11},  {"DORINFOb.DEF", 12},  {"DORINFOz.DEF", 36},  // ENiGMA from 11 on
      {"DORINFOA.DEF", 10},  {"DORINFOF.DEF", 15},  {"dorinfoa.def", 10},  // Synchronet's hex
      {"DORINFO10.DEF", 16}, {"DORINFO1F.DEF", 31}, {"dorinfo1a.def", 26},
      {"DORINFOG.DEF", 16},  {"DORINFOZ.DEF", 35},  // the letters going on
      {"DORINFO.DEF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileKind kind{};
    EXPECT_TRUE(drop_file_kind(c.name, kind));
    EXPECT_EQ(dorinfo_node(c.name), c.node);
  }
  for (const char* none : {"DORINFO-.DEF", "DORINFO12345.DEF", "DORINFOGG.DEF", "DORINFO00.DEF"}) {
    DropFileKind kind{};
    EXPECT_FALSE(drop_file_kind(none, kind)) << none;
  }
}

// Gives each test a directory of its own, removed with all it holds afterwards.
class DropFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the
    // X's.
    char pattern[] = "/tmp/morvex-drop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    // The name may hold directories, as in "a/DORINFO1.DEF". Tests use them to keep files apart,
    // since the last part must stay a name the reader knows.
    std::filesystem::create_directories((dir_ / name).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // The refusal's words, or "" when the file was read.
  static std::string refusal(const std::string& path) {
    try {
      read_drop_file(path);
      return "";
    } catch (const DropFileError& error) {
      return error.what();
    }
  }
  std::filesystem::path dir_;
};

// Each fixture read from disk under its lower-case and upper-case name,
// with CR LF and with LF line ends.
TEST_F(DropFileOnDisk, EveryKindIsReadFieldByFieldUnderEitherCaseAndEitherLineEnd) {
  // Numbers a new directory for each of the 4 * 2 * 2 = 16 files, so no variant overwrites
  // another.
  int n = 0;
  for (const FixtureCase& fixture : FIXTURES) {
    const std::vector<std::string> lines = lines_of(fixture_text(fixture.name));
    std::string upper = fixture.name;
    // toupper takes only unsigned char values or EOF; a negative char would be undefined
    // behaviour.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(fixture.name), upper}) {
      for (const char* end : {"\r\n", "\n"}) {
        SCOPED_TRACE(name + (end[0] == '\r' ? " CR LF" : " LF"));
        const std::string path = write(std::to_string(++n) + "/" + name, joined(lines, end));
        expect_fields(read_drop_file(path), fixture.expected);
      }
    }
  }
  // CR LF written once more through a text-mode layer.
  const std::string doubled = write("twice/door.sys", joined(lines_of(fixture_text("door.sys")), "\r\r\n"));
  // A second CR before the LF must not end up in a field or count as another line; the result is
  // the same door.sys row.
  expect_fields(read_drop_file(doubled), FIXTURES[1].expected);
  // The fixtures themselves are as a BBS writes them, last line end and all.
  EXPECT_EQ(fixture_text("door32.sys"), joined(lines_of(fixture_text("door32.sys")), "\r\n"));
  // lines_of loses the CRs, so only this way back shows which line ends the fixture has: LF here,
  // CR LF for door32.sys above. A missing last line end would show up too, as joined adds one.
  EXPECT_EQ(fixture_text("chain.txt"), joined(lines_of(fixture_text("chain.txt")), "\n"));
}

TEST_F(DropFileOnDisk, DorinfoTakesItsNodeFromItsName) {
  const std::string text = fixture_text("dorinfo3.def");
  EXPECT_EQ(read_drop_file(write("a/DORINFO1.DEF", text)).node, 1);
  EXPECT_EQ(read_drop_file(write("b/dorinfo9.def", text)).node, 9);
  EXPECT_EQ(read_drop_file(write("c/DORINFOA.DEF", text)).node, 10);
  EXPECT_EQ(read_drop_file(write("d/dorinfoz.def", text)).node, 35);
  EXPECT_EQ(read_drop_file(write("e/DORINFO.DEF", text)).node, 0) << "no node in the name";
  EXPECT_EQ(read_drop_file(write("f/DORINFO0.DEF", text)).node, 10) << "ENiGMA's node 10";
}

TEST_F(DropFileOnDisk, OnlyADropFileThatIsARegularFileIsRead) {
  // The contents are a good DOOR32.SYS, so it is the name alone that gets this file refused.
  const std::string other = write("EXITINFO.BBS", fixture_text("door32.sys"));
  EXPECT_EQ(refusal(other), other + ": not a drop file this door reads (DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT)");

  const std::string missing = (dir_ / "gone" / "DOOR32.SYS").string();
  // The path comes first, then the system's own words for the error.
  EXPECT_EQ(refusal(missing), missing + ": No such file or directory");
  std::filesystem::create_directories(dir_ / "dir" / "door32.sys");
  EXPECT_NE(refusal((dir_ / "dir" / "door32.sys").string()).find("not a regular file"), std::string::npos);
  // A pipe in its place would keep the start waiting for a writer.
  std::filesystem::create_directory(dir_ / "fifo");
  const std::string fifo = (dir_ / "fifo" / "DOOR.SYS").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(refusal(fifo).find("not a regular file"), std::string::npos);
  // Root can read a file whatever its permission bits say, so the case would fail there.
  if (geteuid() != 0) {
    const std::string unreadable = write("locked/CHAIN.TXT", fixture_text("chain.txt"));
    // Mode 0 does not hinder TearDown: removing a file needs rights on its directory, not on the
    // file.
    ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    EXPECT_EQ(refusal(unreadable), unreadable + ": Permission denied");
  }

  // The text before the padding is a good DOOR32.SYS, and the refusal must name the size.
  const std::string big = write("big/DOOR32.SYS", fixture_text("door32.sys") + std::string(70'000, 'x'));
  EXPECT_NE(refusal(big).find("too large"), std::string::npos);
  const std::string bad = write("bad/door.sys", with_line("door.sys", 20, "XX"));
  // rfind from position 0 can match only at the start, so this checks that the message begins with
  // the path, followed by the parser's own reason.
  EXPECT_EQ(refusal(bad).rfind(bad + ": line 20 (graphics mode)", 0), 0u) << refusal(bad);
}

}  // namespace
