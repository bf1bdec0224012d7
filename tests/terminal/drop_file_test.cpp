#include "screen/terminal/drop_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// A DOOR32.SYS as its published layout has it, with `comm` and `handle` on
// its first two lines and `end` after every line.
std::string door32(const std::string& comm, const std::string& handle, const std::string& end = "\r\n") {
  std::string text;
  for (const char* line : {comm.c_str(), handle.c_str(), "38400", "Mystic 1.12 A48", "1", "Ann Other", "annie", "20",
                           "45", "1", "3"})
    text += std::string(line) + end;
  return text;
}

TEST(DropFile, Door32GivesTheCommTypeAndTheSocketHandleOrSaysWhatIsWrong) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<DropFile> read;  // nothing: refused
    const char* reason = "";       // part of the refusal's words
  };
  const Case cases[] = {
      {"a socket door, CR LF", door32("2", "7"), DropFile{CommType::telnet, 7}},
      {"a socket door, LF", door32("2", "123", "\n"), DropFile{CommType::telnet, 123}},
      {"blanks round the values", door32(" 2\t", "  5 "), DropFile{CommType::telnet, 5}},
      {"a local caller", door32("0", "0"), DropFile{CommType::local, 0}},
      {"a serial port", door32("1", "4"), DropFile{CommType::serial, 4}},
      {"only the first two lines", "2\r\n9", DropFile{CommType::telnet, 9}},
      {"no last line end", "2\n9\n", DropFile{CommType::telnet, 9}},
      {"an unknown comm type", door32("3", "7"), std::nullopt, "line 1 (comm type) must be a whole number up to 2, not '3'"},
      {"a comm type in words", door32("telnet", "7"), std::nullopt, "line 1 (comm type)"},
      {"a negative handle", door32("2", "-1"), std::nullopt, "line 2 (comm or socket handle) must be a whole number"},
      {"a handle in hex", door32("2", "0x7"), std::nullopt, "line 2"},
      {"a handle beyond any descriptor", door32("2", "99999999999999999999"), std::nullopt, "up to 1048576"},
      {"an empty handle", door32("2", ""), std::nullopt, "line 2"},
      {"no second line", "2\r\n", std::nullopt, "line 2 (comm or socket handle) is missing"},
      {"an empty file", "", std::nullopt, "line 1 (comm type) is missing"},
      {"control bytes shown safely", door32("\x1b[2J", "7"), std::nullopt, "not '?[2J'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.read) {
      DropFile drop = parse_door32(c.text);
      EXPECT_EQ(drop.comm_type, c.read->comm_type);
      EXPECT_EQ(drop.handle, c.read->handle);
      continue;
    }
    try {
      parse_door32(c.text);
      ADD_FAILURE() << "taken";
    } catch (const DropFileError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

class DropFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvex-drop-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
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

TEST_F(DropFileOnDisk, Door32IsKnownByItsNameInAnyCaseAndOnlyARegularFileIsRead) {
  for (const char* name : {"DOOR32.SYS", "door32.sys", "Door32.Sys"}) {
    SCOPED_TRACE(name);
    DropFile drop = read_drop_file(write(name, door32("2", "11")));
    EXPECT_EQ(drop.comm_type, CommType::telnet);
    EXPECT_EQ(drop.handle, 11);
  }
  const std::string other = write("DOOR.SYS", door32("2", "11"));
  EXPECT_NE(refusal(other).find("not a DOOR32.SYS"), std::string::npos) << refusal(other);

  const std::string missing = (dir_ / "gone" / "DOOR32.SYS").string();
  EXPECT_EQ(refusal(missing), missing + ": No such file or directory");
  std::filesystem::create_directory(dir_ / "dir");
  std::filesystem::create_directory(dir_ / "dir" / "door32.sys");
  EXPECT_NE(refusal((dir_ / "dir" / "door32.sys").string()).find("not a regular file"), std::string::npos);
  // A pipe in its place would keep the start waiting for a writer.
  std::filesystem::create_directory(dir_ / "fifo");
  const std::string fifo = (dir_ / "fifo" / "DOOR32.SYS").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(refusal(fifo).find("not a regular file"), std::string::npos);

  std::filesystem::create_directory(dir_ / "big");
  const std::string big = write("big/DOOR32.SYS", door32("2", "11") + std::string(70'000, 'x'));
  EXPECT_NE(refusal(big).find("too large"), std::string::npos);
  std::filesystem::create_directory(dir_ / "bad");
  const std::string bad = write("bad/DOOR32.SYS", door32("9", "11"));
  EXPECT_EQ(refusal(bad).rfind(bad + ": line 1 (comm type)", 0), 0u) << refusal(bad);
}

}  // namespace
