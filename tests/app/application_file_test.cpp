#include "form/application_file.h"

#include <gtest/gtest.h>

#include <string>

#include "app_session.h"
#include "form/application_failure.h"
#include "form/durable_file.h"
#include "settings/host_settings.h"
#include "tests/support/file_size_limit.h"

namespace {

TEST(ApplicationFileName, FirstTwoCharactersLoweredOrXx) {
  struct Case {
    std::string line;
    std::string name;
  };
  const Case cases[] = {
      {"AB", "ab-art.app"},  {"aB", "ab-art.app"},     {"abc", "ab-art.app"}, {"zy rest", "zy-art.app"},
      {"a1", "xx-art.app"},  {"1a", "xx-art.app"},     {"a", "xx-art.app"},   {"", "xx-art.app"},
      {" ab", "xx-art.app"}, {"\x8E" "b", "xx-art.app"}, {"a\x8E", "xx-art.app"}, {"../", "xx-art.app"},
  };
  for (const Case& c : cases) EXPECT_EQ(application_file_name(c.line, "-art.app"), c.name) << "line '" << c.line << "'";
  EXPECT_EQ(application_file_name("Qx", "-site.app"), "qx-site.app");
}

TEST(ApplicationHeader, IsTheFramedTitleAndTwoEmptyLines) {
  EXPECT_EQ(application_header(), application_header_text());
}

using ApplicationFileOnDisk = AppSession;

TEST_F(ApplicationFileOnDisk, LineFeedsBecomeCrLfAndLoneCarriageReturnsStay) {
  ApplicationFile file;
  file.create("ab-art.app");
  file.write("one\ntwo");
  file.put('\r');
  file.put('\n');
  file.put(0);
  file.flush();
  // On disk at once, before the close.
  EXPECT_EQ(file_bytes("ab-art.app"), std::string("one\r\ntwo\r\r\n\0", 12));
  file.close();
  EXPECT_EQ(file_bytes("ab-art.app"), std::string("one\r\ntwo\r\r\n\0", 12));
}

TEST_F(ApplicationFileOnDisk, AnExistingFileIsTruncated) {
  { std::ofstream("ab-art.app") << "an older and much longer application"; }
  ApplicationFile file;
  file.create("ab-art.app");
  file.write("new");
  file.close();
  EXPECT_EQ(file_bytes("ab-art.app"), "new");
}

TEST_F(ApplicationFileOnDisk, FailuresSayWhichFileAndWhy) {
  std::filesystem::create_directory("ab-art.app");
  ApplicationFile file;
  try {
    file.create("ab-art.app");
    FAIL() << "a directory cannot be created as a file";
  } catch (const ApplicationFailed& failure) {
    EXPECT_EQ(failure.headline, "Your application could not be started.");
    EXPECT_EQ(failure.detail, "The file ab-art.app could not be created: Is a directory.");
  }
  EXPECT_FALSE(file.is_open());

  file.create("ab-lit.app");
  FileSizeLimit limit(10);
  try {
    file.write("Real Name           : ");
    file.flush();
    FAIL() << "writing past the size limit must fail";
  } catch (const ApplicationFailed& failure) {
    EXPECT_EQ(failure.headline, "Your application could not be saved.");
    EXPECT_EQ(failure.detail, "Writing ab-lit.app failed: File too large.");
  }
  EXPECT_FALSE(file.is_open());
}

// Two sessions given the same name: the second is turned away while the
// first runs, and the first one's file is left as it writes it. Once the
// first has ended, the name may be used again and replaces its file.
TEST_F(ApplicationFileOnDisk, AFileBeingFilledInIsNotTakenBySecondSession) {
  ApplicationFile first, second;
  first.create("ab-art.app");
  first.write(application_header() + "Real Name           : First");
  first.flush();
  try {
    second.create("ab-art.app");
    FAIL() << "the second session took a file the first is filling in";
  } catch (const ApplicationFailed& failure) {
    EXPECT_EQ(failure.headline, "Your application could not be started.");
    EXPECT_EQ(failure.detail, "An application under the name ab-art.app is being filled in right now.");
    EXPECT_EQ(failure.advice, "Please choose another abbreviation.");
  }
  EXPECT_FALSE(second.is_open());
  first.write("\nHandle              : Uno");
  first.close();
  const std::string first_file = on_disk(application_header() + "Real Name           : First\nHandle              : Uno");
  EXPECT_EQ(file_bytes("ab-art.app"), first_file);

  second.create("ab-art.app");
  second.write("second");
  second.close();
  EXPECT_EQ(file_bytes("ab-art.app"), "second");
}

TEST_F(ApplicationFileOnDisk, AFileRemovedMeanwhileIsToldAtTheNextRecord) {
  ApplicationFile file;
  file.create("ab-art.app");
  file.write(application_header());
  file.flush();
  std::filesystem::remove("ab-art.app");
  file.write("Real Name           : ");
  try {
    file.flush();
    FAIL() << "answers went into a file that is no longer there";
  } catch (const ApplicationFailed& failure) {
    EXPECT_EQ(failure.headline, "Your application could not be saved.");
    EXPECT_EQ(failure.detail, "The file ab-art.app was removed before the application was complete.");
  }
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(std::filesystem::exists("ab-art.app")) << "nothing brings the file back";
}

// A file that could not take its header is removed, but only the one this
// session opened: a file put under the name since is another's and stays.
TEST_F(ApplicationFileOnDisk, RemovingTakesAwayOnlyTheFileThatWasOpened) {
  DurableFile opened;
  ASSERT_EQ(opened.open_replacing("ab-art.app").outcome, DurableOpen::Outcome::opened);
  { std::ofstream("other") << "another session's file"; }
  std::filesystem::rename("other", "ab-art.app");
  EXPECT_EQ(opened.remove(), 0);
  EXPECT_FALSE(opened.is_open());
  EXPECT_EQ(file_bytes("ab-art.app"), "another session's file");

  ASSERT_EQ(opened.open_replacing("ab-lit.app").outcome, DurableOpen::Outcome::opened);
  EXPECT_EQ(opened.remove(), 0);
  EXPECT_FALSE(std::filesystem::exists("ab-lit.app"));
}


// An application given up: at home the file stays as written; under the
// door wrapper it goes, but only while its name is still the file this
// application holds. A file put under the name since is another
// session's, and the one renamed away is no longer this one's to remove.
TEST_F(ApplicationFileOnDisk, AnAbandonedApplicationGoesOnlyUnderTheDoorAndOnlyItsOwnFile) {
  struct Case {
    bool hosted;
    bool name_taken_meanwhile;
    bool removed;
  };
  const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, false}, {true, true, false}};
  const std::string answered = application_header() + "Real Name           : Ann";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hosted ? "under the door wrapper" : "at home") +
                 (c.name_taken_meanwhile ? ", the name taken meanwhile" : ""));
    std::filesystem::remove("ab-art.app");
    std::filesystem::remove("renamed.app");
    install_run_settings(default_host_settings(c.hosted));
    ApplicationFile file;
    file.create("ab-art.app");
    file.write(answered);
    file.sync();
    if (c.name_taken_meanwhile) {
      std::filesystem::rename("ab-art.app", "renamed.app");
      std::ofstream("ab-art.app") << "another session's file";
    }
    file.abandon();
    EXPECT_FALSE(file.is_open());
    if (c.name_taken_meanwhile) {
      EXPECT_EQ(file_bytes("ab-art.app"), "another session's file");
      EXPECT_EQ(file_bytes("renamed.app"), on_disk(answered));
    } else if (c.removed) {
      EXPECT_FALSE(std::filesystem::exists("ab-art.app"));
    } else {
      EXPECT_EQ(file_bytes("ab-art.app"), on_disk(answered));
    }
  }
}

}  // namespace
