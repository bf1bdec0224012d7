// The reader's first-week operations on a spool of real runs and its
// archive: export gives everything that arrived in full, oldest first, as
// show gives each, or in JSON, from a date on; prune removes from the
// archive what was archived before a date, says first what it would remove
// on a dry run, and never touches the spool, however old what waits there.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "tests/review/review_spool.h"
#include "tests/support/golden_application.h"

namespace {

using namespace golden;


// A day `days` from now, as the command line takes it.
std::string day_from_now(int days) {
  const std::time_t when = std::time(nullptr) + days * 86400;
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

class Operations : public ReviewSpool {
 protected:
  void SetUp() override {
    ReviewSpool::SetUp();
    fill_three_sessions();
    ASSERT_FALSE(HasFatalFailure());
    fs::create_directories(spool() / ".seats");
    // Reviewed: one whole session, and one application of another alone.
    ASSERT_EQ(inbox({"archive", WRITER}).status, 0);
    ASSERT_EQ(inbox({"archive", PAIR + "/ef-art.app"}).status, 0);
  }

  fs::path archive() const { return dir_ / "archive"; }
  ReviewRun inbox(const std::vector<std::string>& arguments) const {
    return review(arguments, {"MORVEX_SPOOL=" + spool().string()});
  }
  std::string in_spool(const std::string& session, const std::string& file = "") const {
    return (file.empty() ? spool() / session : spool() / session / file).string();
  }
  std::string in_archive(const std::string& session, const std::string& file = "") const {
    return (file.empty() ? archive() / session : archive() / session / file).string();
  }

  // Every file under the test's directory, and its bytes.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_)) {
      const std::string name = entry.path().lexically_relative(dir_).string();
      if (!name.starts_with("review.")) found[name] = entry.is_regular_file() ? file_bytes(entry.path().string()) : "dir";
    }
    return found;
  }
};

TEST_F(Operations, ExportGivesEverythingThatArrivedInFullOldestFirstAsShowGivesEach) {
  const struct {
    std::string file;
    const char* when;
    const char* state;
  } expected[] = {
      {in_archive(WRITER, "ab-lit.app"), "2024-05-01 12:00:00", "archived"},
      {in_spool(PAIR, "cd-cour.app"), "2024-05-02 09:30:00", "new"},
      {in_archive(PAIR, "ef-art.app"), "2024-05-02 09:30:00", "archived"},
      {in_spool(MUSICIAN, "gh-comp.app"), "2024-05-03 18:00:00", "new"},
  };
  std::string all;
  for (const auto& e : expected) {
    const ReviewRun shown = inbox({"show", e.file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    all += (all.empty() ? "" : "\n") + ("==> " + e.file + " | " + e.when + " UTC | " + e.state + " <==\n") + shown.out;
  }
  const ReviewRun exported = inbox({"export"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(exported.out, all);

  // From a date on, by when each arrived: a day, or a moment of one.
  const std::size_t from_pair = all.find("==> " + in_spool(PAIR, "cd-cour.app"));
  const std::size_t from_musician = all.find("==> " + in_spool(MUSICIAN, "gh-comp.app"));
  EXPECT_EQ(inbox({"export", "--since", "2024-05-02"}).out, all.substr(from_pair));
  EXPECT_EQ(inbox({"export", "--since=2024-05-02T09:30:01Z"}).out, all.substr(from_musician));
  const ReviewRun none = inbox({"export", "--since", "2024-06-01"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("nothing arrived since 2024-06-01"), std::string::npos) << none.err;
}

// The JSON is an array of what show --json gives for each, in the same
// order as the text.
TEST_F(Operations, ExportJsonIsShowJsonOfEachInOneArray) {
  const ReviewRun exported = inbox({"export", "--json", "--since", "2024-05-02"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The export and each show, NUL between them.
  std::string input = exported.out;
  for (const std::string& file : {in_spool(PAIR, "cd-cour.app"), in_archive(PAIR, "ef-art.app"),
                                  in_spool(MUSICIAN, "gh-comp.app")})
    input += std::string(1, '\0') + inbox({"show", "--json", file}).out;
  const std::string compare =
      "import json, sys\n"
      "parts = sys.stdin.read().split('\\0')\n"
      "exported, shown = json.loads(parts[0]), [json.loads(p) for p in parts[1:]]\n"
      "print(exported == shown, len(exported), [o['archived'] for o in exported])\n";
  EXPECT_EQ(python(compare, input), "True 3 [False, True, False]\n");
  EXPECT_EQ(inbox({"export", "--json", "--since", "2030-01-01"}).out, "[]\n");
}

TEST_F(Operations, ExportAndPruneRefuseADateThatIsNone) {
  for (const char* date : {"2024-13-01", "2024-02-30", "yesterday", "2024-05-01 12:00", "2024-05-01T12:00:00"}) {
    SCOPED_TRACE(date);
    const ReviewRun exported = inbox({"export", "--since", date});
    EXPECT_EQ(exported.status, 2);
    EXPECT_EQ(exported.out, "");
    const ReviewRun pruned = inbox({"prune", "--archived-before", date});
    EXPECT_EQ(pruned.status, 2);
    EXPECT_EQ(pruned.out, "");
  }
  EXPECT_EQ(inbox({"prune"}).status, 2) << "no date: nothing is pruned by default";
  EXPECT_EQ(inbox({"list", "--since", "2024-05-01"}).status, 2);
}

// Everything in the archive was archived just now: a date before today
// removes nothing, a date after it everything; a dry run first says what
// would go. The spool, which arrived long before either date, stays whole.
TEST_F(Operations, PruneRemovesFromTheArchiveOnlyWhatWasArchivedBeforeTheDate) {
  // Something in a reviewed session that is no application stays, and with
  // it its session.
  fs::create_directories(archive() / "20240401T000000Z-50");
  std::ofstream(archive() / "20240401T000000Z-50" / "notes.txt") << "kept by the group\n";
  const std::map<std::string, std::string> before = files();

  const ReviewRun early = inbox({"prune", "--archived-before", day_from_now(-2)});
  EXPECT_EQ(early.status, 0) << early.err;
  EXPECT_EQ(early.out, "0 applications removed from " + archive().string() + ", archived before " + day_from_now(-2) + ".\n");
  EXPECT_EQ(files(), before);

  const std::string late = day_from_now(2);
  // By name, a session's files before the session.
  const std::string would = "would remove " + in_archive(WRITER, "ab-lit.app") + "\nwould remove " +
                            in_archive(WRITER) + "/\nwould remove " + in_archive(PAIR, "ef-art.app") +
                            "\nwould remove " + in_archive(PAIR) + "/\n";
  const ReviewRun dry = inbox({"prune", "--dry-run", "--archived-before", late});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, would + "2 applications would be removed from " + archive().string() + ", archived before " + late +
                         " (a dry run: nothing was removed).\n");
  EXPECT_EQ(files(), before);

  const ReviewRun pruned = inbox({"prune", "--archived-before", late});
  EXPECT_EQ(pruned.status, 0) << pruned.err;
  std::string removed = would;
  for (std::size_t at; (at = removed.find("would remove")) != std::string::npos;) removed.replace(at, 12, "removed");
  EXPECT_EQ(pruned.out, removed + "2 applications removed from " + archive().string() + ", archived before " + late + ".\n");
  EXPECT_NE(pruned.err.find("kept " + (archive() / "20240401T000000Z-50" / "notes.txt").string()), std::string::npos)
      << pruned.err;

  std::map<std::string, std::string> after = before;
  for (const std::string& gone : {"archive/" + WRITER, "archive/" + WRITER + "/ab-lit.app", "archive/" + PAIR,
                                  "archive/" + PAIR + "/ef-art.app"})
    EXPECT_EQ(after.erase(gone), 1u) << gone;
  EXPECT_EQ(files(), after) << "the spool, and what is no application, stay as they were";
  EXPECT_TRUE(fs::exists(in_spool(MUSICIAN, "gh-comp.app")));
  EXPECT_TRUE(fs::exists(in_spool(PAIR, "cd-cour.app")));
}

// However the spool is named, prune never reaches it: an archive that is
// the spool (a spool named archive beside nothing else), or a link in the
// archive to a session of the spool, removes nothing of it.
TEST_F(Operations, PruneNeverReachesTheSpool) {
  const std::map<std::string, std::string> before = files();
  // <parent>/archive is the spool itself.
  const ReviewRun same = review({"prune", "--archived-before", day_from_now(2), archive().string()});
  EXPECT_EQ(same.status, 2);
  EXPECT_NE(same.err.find("overlap: nothing pruned"), std::string::npos) << same.err;
  EXPECT_EQ(files(), before);

  fs::create_directory_symlink(spool() / MUSICIAN, archive() / MUSICIAN);
  fs::create_symlink(spool() / PAIR / "cd-cour.app", archive() / "cd-cour.app");
  const ReviewRun pruned = inbox({"prune", "--archived-before", day_from_now(2)});
  EXPECT_EQ(pruned.status, 0) << pruned.err;
  EXPECT_NE(pruned.err.find("kept " + in_archive(MUSICIAN) + ": a symbolic link"), std::string::npos) << pruned.err;
  EXPECT_TRUE(fs::exists(in_spool(MUSICIAN, "gh-comp.app")));
  EXPECT_TRUE(fs::exists(in_spool(PAIR, "cd-cour.app")));
  EXPECT_TRUE(fs::is_symlink(archive() / MUSICIAN));
}

}  // namespace
