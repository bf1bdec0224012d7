// Reading one application file in process: every way a real file can stop,
// and files that only look like one.
#include <gtest/gtest.h>

#include <string>

#include "review/application_reading.h"
#include "tests/app/app_session.h"
#include "tests/support/golden_application.h"

namespace {

using namespace golden;

// The tests use the saved bytes only as input: each passes them, whole, cut or altered, to
// review::read_application under a file name of its own choosing.
class ApplicationReading : public AppSession {
 protected:
  // A courier who pays for long distance calls: its last record is a
  // follow-up, and the essay is saved.
  std::string saved_courier() {
    ScriptedConsole console;
    // The menu opens on role 1, so four RIGHT keys reach role 5, the number that role_answers gets
    // below.
    for (int i = 1; i < 5; ++i) console.extended(scan::RIGHT);
    console.key(KEY_ENTER).type("gh\r");
    for (const Answer& a : common('y', 'y', 'y')) console.type(a.keys);
    for (const Answer& a : role_answers(5, 'y')) console.type(a.keys);
    console.type("Long distance is my life.").key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which does not compile in a
    // function that returns a string.
    EXPECT_EQ(run(console), 0);
    return file_bytes("gh-cour.app");
  }
};

TEST_F(ApplicationReading, EveryPrefixOfAFileReadsAsTheApplicationCutShortThere) {
  const std::string file = saved_courier();
  // These are the expected bytes up to the essay. Once the file is known to start with them,
  // records.size() is the offset where the essay begins, and the endings below are worked out from
  // it.
  const std::string records = on_disk(HEADER + golden::records(common('y', 'y', 'y')) + golden::records(role_answers(5, 'y')));
  ASSERT_TRUE(file.starts_with(records));
  const std::size_t header = on_disk(HEADER).size();

  std::size_t last_count = 0;
  // The bound includes file.size(), the one length at which the ending is saved.
  for (std::size_t length = header; length <= file.size(); ++length) {
    // A CR LF cut in two is a CR the program never wrote alone there.
    if (file[length - 1] == '\r' && length < file.size() && file[length] == '\n') continue;
    SCOPED_TRACE("first " + std::to_string(length) + " of " + std::to_string(file.size()) + " bytes");
    const review::Reading reading = review::read_application("gh-cour.app", std::string_view(file).substr(0, length));
    ASSERT_TRUE(reading.application) << reading.problem;
    const review::Application& read = *reading.application;
    EXPECT_EQ(read.role, 5);
    EXPECT_GE(read.records.size(), last_count) << "records never go missing as the file grows";
    last_count = read.records.size();
    // Once the last label is there, the file cannot tell a last answer cut
    // short from a whole one: every question has been asked.
    const bool last_label_written = length >= records.size() - role_answers(5, 'y').back().recorded.size();
    // Take R as records.size() and A as the size of the last recorded answer. Below R - A the
    // ending is cut_short, from R - A to R it is no_essay, from R + 1 it is cut_short again, and
    // at the full size saved.
    const review::Ending ending = length == file.size()                             ? review::Ending::saved
                                  : last_label_written && length <= records.size() ? review::Ending::no_essay
                                                                                    : review::Ending::cut_short;
    EXPECT_EQ(read.ending, ending);
    // Both bounds are strict: at records.size() no byte of the essay is there yet, and at
    // file.size() the essay is complete.
    EXPECT_EQ(read.stopped_in_essay, length > records.size() && length < file.size());
  }
  EXPECT_EQ(last_count, 24u) << "22 common records and the courier's 2";
}

TEST_F(ApplicationReading, ARenamedFileIsKnownByItsFirstRoleRecord) {
  // The name copy.app has no role part as gh-cour.app has, so role 5 must come from the records
  // and the abbreviation stays empty.
  const review::Reading reading = review::read_application("copy.app", saved_courier());
  ASSERT_TRUE(reading.application) << reading.problem;
  EXPECT_EQ(reading.application->role, 5);
  EXPECT_EQ(reading.application->abbreviation, "");
  EXPECT_EQ(review::role_name(reading.application->role), "courier");
}

TEST_F(ApplicationReading, FilesThatAreNotTheFormsAreTurnedAway) {
  const std::string file = saved_courier();
  const std::string header = on_disk(HEADER);
  // Changes the first match in a copy, so the cases do not affect each other. The text sought must
  // be in the file: otherwise find gives npos and replace throws std::out_of_range.
  auto replaced = [&](const std::string& what, const std::string& with) {
    std::string changed = file;
    changed.replace(changed.find(what), what.size(), with);
    return changed;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // Most cases spoil one spot of a good file, so that the problem reported can only come from
  // there. The last exceeds the limit by exactly the header's size.
  const Case cases[] = {
      {"empty", "", "header"},
      {"plain text", "Dear group,\r\nplease take me.\r\n", "header"},
      {"a line end without CR", replaced("\r\nHandle", "\nHandle"), "without CR"},
      {"a label out of its order", replaced("Handle      ", "Handel      "), "record 2"},
      {"the follow-ups of a no", replaced("SysOp               : y", "SysOp               : n"), "record 14"},
      {"another role's records", file, "record 23"},  // read as an artist's file
      {"bytes after the essay", file + "P.S.", "more follows"},
      {"a short essay line", replaced(std::string(40, ' ') + "\r\n", std::string(39, ' ') + "\r\n"), "76"},
      {"more than an application can be", header + std::string(review::MAX_APPLICATION_BYTES, 'x'), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name is made a std::string because comparing two char pointers would compare addresses,
    // not text. Only this case gets an artist's file name; its bytes are the unchanged courier's
    // file.
    const review::Reading reading =
        review::read_application(std::string(c.name) == "another role's records" ? "gh-art.app" : "gh-cour.app", c.bytes);
    EXPECT_FALSE(reading.application);
    EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
  }
}

}  // namespace
