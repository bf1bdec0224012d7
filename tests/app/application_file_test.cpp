#include "form/application_file.h"

#include <gtest/gtest.h>

#include <string>

#include "app_session.h"
#include "form/application_failure.h"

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
    EXPECT_NE(failure.detail.find("ab-art.app"), std::string::npos);
    EXPECT_NE(failure.detail.find("directory"), std::string::npos) << failure.detail;
  }
  EXPECT_FALSE(file.is_open());

  std::filesystem::create_symlink("/dev/full", "ab-lit.app");
  file.create("ab-lit.app");
  try {
    file.write("Real Name           : ");
    file.flush();
    FAIL() << "writing to a full device must fail";
  } catch (const ApplicationFailed& failure) {
    EXPECT_EQ(failure.headline, "Your application could not be saved.");
    EXPECT_NE(failure.detail.find("No space left"), std::string::npos) << failure.detail;
  }
  EXPECT_FALSE(file.is_open());
}

}  // namespace
