// The group's inbox on a spool of real runs: list shows what has not been
// archived, show finds an application by its session, its file or as the
// latest, in the spool and in the archive, and archive moves sessions and
// single applications beside the spool, refuses whatever is not a session
// of the spool (moving nothing), leaves alone a session whose caller is
// still in it, and gives the archive the spool's owner, group and mode.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/review/review_spool.h"
#include "tests/support/golden_application.h"
#include "tests/support/pty_harness.h"

namespace {

using namespace golden;


class InboxProgram : public ReviewSpool {
 protected:
  void SetUp() override {
    ReviewSpool::SetUp();
    fill_three_sessions();
    ASSERT_FALSE(HasFatalFailure());
    // The door wrapper's seats.
    fs::create_directories(spool() / ".seats");
    std::ofstream(spool() / ".seats" / "1");
  }

  fs::path archive() const { return dir_ / "archive"; }
  ReviewRun inbox(const std::vector<std::string>& arguments) const {
    return review(arguments, {"MORVEX_SPOOL=" + spool().string()});
  }

  // The files that list prints, in its order, as paths under the test's
  // directory ("spool/<session>/<file>", "archive/...").
  std::vector<std::string> listed(bool all) const {
    const ReviewRun run = all ? inbox({"list", "--all"}) : inbox({"list"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    std::size_t at = run.out.find('\n');  // past the heading
    for (std::size_t end; at != std::string::npos && (end = run.out.find('\n', at + 1)) != std::string::npos; at = end) {
      const std::string line = run.out.substr(at + 1, end - at - 1);
      files.push_back(fs::path(line.substr(line.rfind(' ') + 1)).lexically_relative(dir_).string());
    }
    return files;
  }

  // Every entry under the test's directory and what it holds (a file's
  // bytes, a link's target), but the reader's own output files.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().lexically_relative(dir_).string();
      if (name.starts_with("review.")) continue;
      const fs::file_status status = it->symlink_status();
      entries[name] = fs::is_symlink(status)        ? "-> " + fs::read_symlink(it->path()).string()
                      : fs::is_regular_file(status) ? file_bytes(it->path().string())
                      : fs::is_directory(status)    ? "a directory"
                                                    : "something else";
    }
    return entries;
  }
};

std::string spooled(const std::string& session, const std::string& file) { return "spool/" + session + "/" + file; }
std::string archived(const std::string& session, const std::string& file) { return "archive/" + session + "/" + file; }

TEST_F(InboxProgram, ListShowsWhatIsNotArchivedAndListAllShowsBoth) {
  const std::vector<std::string> before = {spooled(MUSICIAN, "gh-comp.app"), spooled(PAIR, "cd-cour.app"),
                                           spooled(PAIR, "ef-art.app"), spooled(WRITER, "ab-lit.app")};
  EXPECT_EQ(listed(false), before);
  EXPECT_EQ(listed(true), before) << "nothing archived yet, and no archive made";
  EXPECT_FALSE(fs::exists(archive()));
  const std::string saved = file_bytes((spool() / WRITER / "ab-lit.app").string());

  const ReviewRun run = inbox({"archive", WRITER});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "archived " + (spool() / WRITER).string() + " -> " + (archive() / WRITER).string() + "\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(spool() / WRITER));
  EXPECT_EQ(file_bytes((archive() / WRITER / "ab-lit.app").string()), saved);

  EXPECT_EQ(listed(false), std::vector<std::string>(before.begin(), before.begin() + 3));
  std::vector<std::string> all = before;
  all.back() = archived(WRITER, "ab-lit.app");
  EXPECT_EQ(listed(true), all);

  // Scripts tell the two apart by a member of their own.
  const ReviewRun json = inbox({"list", "--all", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(python("import json, sys\n"
                   "for e in json.load(sys.stdin): print(e['file'].rsplit('/', 1)[1], e['archived'])\n",
                   json.out),
            "gh-comp.app False\ncd-cour.app False\nef-art.app False\nab-lit.app True\n");
}

// One application of a session may be archived alone; the rest of it goes
// after it into the same session of the archive, and the emptied session
// leaves the spool.
TEST_F(InboxProgram, OneApplicationOfASessionIsArchivedAloneAndTheRestJoinsIt) {
  ReviewRun run = inbox({"archive", PAIR + "/ef-art.app"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "archived " + (spool() / PAIR / "ef-art.app").string() + " -> " +
                         (archive() / PAIR / "ef-art.app").string() + "\n");
  EXPECT_EQ(listed(false), (std::vector<std::string>{spooled(MUSICIAN, "gh-comp.app"), spooled(PAIR, "cd-cour.app"),
                                                    spooled(WRITER, "ab-lit.app")}));

  // As list prints it, a path.
  run = inbox({"archive", (spool() / PAIR).string() + "/"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "archived " + (spool() / PAIR / "cd-cour.app").string() + " -> " +
                         (archive() / PAIR / "cd-cour.app").string() + "\n");
  EXPECT_FALSE(fs::exists(spool() / PAIR));
  EXPECT_EQ(listed(true), (std::vector<std::string>{spooled(MUSICIAN, "gh-comp.app"), archived(PAIR, "cd-cour.app"),
                                                   archived(PAIR, "ef-art.app"), spooled(WRITER, "ab-lit.app")}));
}

TEST_F(InboxProgram, ShowFindsAnApplicationBySessionFileOrAsTheLatestInTheSpoolAndTheArchive) {
  struct Case {
    std::vector<std::string> arguments;
    std::string file;  // under the test's directory
    bool archived;
  };
  // What show prints of a file named by its whole path, as it always has.
  auto shown = [&](const Case& c) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const ReviewRun run = inbox(c.arguments), by_path = inbox({"show", (dir_ / c.file).string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, by_path.out);
    std::vector<std::string> json = c.arguments;
    json.push_back("--json");
    EXPECT_NE(inbox(json).out.find(std::string("\"archived\": ") + (c.archived ? "true" : "false")), std::string::npos);
  };
  const Case in_spool[] = {
      {{"show", "latest"}, spooled(MUSICIAN, "gh-comp.app"), false},
      {{"show", WRITER}, spooled(WRITER, "ab-lit.app"), false},
      {{"show", WRITER + "/"}, spooled(WRITER, "ab-lit.app"), false},
      {{"show", (spool() / WRITER).string()}, spooled(WRITER, "ab-lit.app"), false},
      {{"show", PAIR + "/ef-art.app"}, spooled(PAIR, "ef-art.app"), false},
  };
  for (const Case& c : in_spool) shown(c);

  const ReviewRun two = inbox({"show", PAIR});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err, "morvex-review: the session " + PAIR + " holds 2 applications; name one: " + PAIR +
                         "/cd-cour.app, " + PAIR + "/ef-art.app\n");

  ASSERT_EQ(inbox({"archive", WRITER}).status, 0);
  ASSERT_EQ(inbox({"archive", MUSICIAN}).status, 0);
  const Case after[] = {
      {{"show", WRITER}, archived(WRITER, "ab-lit.app"), true},
      {{"show", MUSICIAN + "/gh-comp.app"}, archived(MUSICIAN, "gh-comp.app"), true},
      {{"show", (archive() / WRITER / "ab-lit.app").string()}, archived(WRITER, "ab-lit.app"), true},
      {{"show", "latest"}, spooled(PAIR, "cd-cour.app"), false},
      {{"show", "--all", "latest"}, archived(MUSICIAN, "gh-comp.app"), true},
  };
  for (const Case& c : after) shown(c);

  ASSERT_EQ(inbox({"archive", PAIR}).status, 0);
  const ReviewRun none = inbox({"show", "latest"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "morvex-review: no applications in " + spool().string() + "\n");
}

// Whatever names no session of the spool, or a link, is refused, and
// nothing anywhere moves: not outside the spool, not in it.
TEST_F(InboxProgram, ArchiveRefusesWhatIsNoSessionOfTheSpoolAndMovesNothing) {
  const std::string outside_session = "20240509T000000Z-900";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside / outside_session);
  fs::copy_file(spool() / WRITER / "ab-lit.app", outside / outside_session / "ab-lit.app");
  fs::create_directory_symlink(outside / outside_session, spool() / "20240505T000000Z-500");
  fs::create_symlink(outside / outside_session / "ab-lit.app", spool() / PAIR / "zz-art.app");
  ASSERT_EQ(mkfifo((spool() / PAIR / "yy-art.app").c_str(), 0600), 0);
  ASSERT_EQ(inbox({"archive", MUSICIAN}).status, 0);

  struct Case {
    std::string argument;
    std::string why;
  };
  const std::string no_session = "no session of the spool " + spool().string() + " has that name";
  const Case cases[] = {
      {"../outside/" + outside_session, no_session},
      {(outside / outside_session).string(), no_session},
      {"spool/" + WRITER + "/../../outside/" + outside_session, no_session},
      {"/etc", no_session},
      {"/", no_session},
      {spool().string(), no_session},
      {".seats", no_session},
      {"..", no_session},
      {".", no_session},
      {"", no_session},
      {"20240507T000000Z-700", no_session},
      {"20240505T000000Z-500", "20240505T000000Z-500 is no session of the spool: a symbolic link, not followed"},
      {PAIR + "/zz-art.app", "a symbolic link, not followed"},
      {PAIR + "/yy-art.app", "a named pipe, not a regular file"},
      {MUSICIAN, "it is in the archive already"},
      {(archive() / MUSICIAN).string(), "it is in the archive already"},
  };
  const std::map<std::string, std::string> before = tree();
  for (const Case& c : cases) {
    SCOPED_TRACE("archive '" + c.argument + "'");
    const ReviewRun run = inbox({"archive", c.argument});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "morvex-review: cannot archive " + c.argument + ": " + c.why + "\n");
    EXPECT_EQ(tree(), before);
  }

  // An archive that is a link is not followed either.
  fs::remove_all(archive());
  fs::create_directory_symlink(outside, archive());
  const std::map<std::string, std::string> linked = tree();
  const ReviewRun run = inbox({"archive", WRITER});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "morvex-review: cannot archive " + WRITER + ": the archive " + archive().string() +
                         ": a symbolic link, not followed\n");
  EXPECT_EQ(tree(), linked);
}

// A caller between two applications is still in the session: archived
// then, the next application would go into the archive unseen.
TEST_F(InboxProgram, ASessionWhoseCallerIsStillInItStaysInTheSpool) {
  const std::string live = "20240506T000000Z-600";
  fs::create_directories(spool() / live);
  HarnessOptions options;
  options.working_directory = (spool() / live).string();
  PtyHarness run(options);
  ASSERT_TRUE(run.wait_for_text("A P P L i C A T i O N  G E N E R A T O R")) << run.screen().text();
  std::string keys = "\rab\r";
  for (const Answer& a : common('n', 'n', 'n')) keys += a.keys;
  for (const Answer& a : role_answers(1)) keys += a.keys;
  run.type(keys);
  ASSERT_TRUE(run.wait_for_text("Now, tell us why you want to join Morvex")) << run.screen().text();
  auto expect_refused = [&](const char* moment) {
    SCOPED_TRACE(moment);
    const ReviewRun refused = inbox({"archive", live});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "morvex-review: cannot archive " + live +
                               ": a caller is still in this session; archive it once they have left\n");
    EXPECT_TRUE(fs::exists(spool() / live / "ab-art.app"));
  };
  expect_refused("in the essay");
  run.type("\x1b");
  ASSERT_TRUE(run.wait_for_text("A P P L i C A T i O N  G E N E R A T O R")) << run.screen().text();
  expect_refused("back at the menu, the essay left with Esc");
  run.type("\x1b");
  std::optional<ExitStatus> status = run.wait_for_exit();
  ASSERT_TRUE(status.has_value());
  const ReviewRun archived_run = inbox({"archive", live});
  EXPECT_EQ(archived_run.status, 0) << archived_run.err;
  EXPECT_TRUE(fs::exists(archive() / live / "ab-art.app"));
}

// The spool's group reads what arrives, nobody else: the archive made
// beside it, and a session made in the archive for one application of it,
// are the spool's and the session's, whatever the reviewer's umask.
TEST_F(InboxProgram, TheArchiveTakesTheOwnerGroupAndModeOfTheSpoolWhateverTheUmask) {
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 4321 : geteuid();
  const gid_t group = root ? 4321 : getegid();
  for (const fs::path& directory : {spool(), spool() / PAIR}) {
    ASSERT_EQ(chown(directory.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(directory.c_str(), directory == spool() ? 02750 : 0750), 0);
  }
  const mode_t umask_before = umask(077);
  const ReviewRun run = inbox({"archive", PAIR + "/cd-cour.app"});
  umask(umask_before);
  ASSERT_EQ(run.status, 0) << run.err;
  struct Expected {
    fs::path directory;
    mode_t mode;
  };
  for (const Expected& e : {Expected{archive(), 02750}, Expected{archive() / PAIR, 0750}}) {
    SCOPED_TRACE(e.directory);
    struct stat status {};
    ASSERT_EQ(lstat(e.directory.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, e.mode);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
  }
}

}  // namespace
