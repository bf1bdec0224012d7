// Real file faults under the application file: names that are no plain
// file (links, a pipe, a directory, a device ...), a size limit reached at
// the header and part-way, a file system that fills up, and (when not root)
// a read-only file and directory. Each time the applicant is told in plain
// words, nothing is reported as saved that was not, and the program goes on
// to the menu.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/oracles/application_file_check.h"
#include "tests/oracles/whole_program_run.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/golden_application.h"

namespace {

namespace fs = std::filesystem;

// The artist's application, answered "x" throughout, with an essay.
std::string whole_application(const std::string& abbreviation = "ab") {
  std::string keys = "\r" + abbreviation + "\r";
  for (int i = 0; i < 12; ++i) keys += "x\r";
  keys += "nnn";
  for (int i = 0; i < 5; ++i) keys += "x\r";
  return keys + "My essay.\x1a";
}
// The key for the failure notice, then Esc at the menu: the farewell.
const std::string BACK_TO_MENU_AND_FAREWELL = " \x1b";

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the keys with a fault planted; the run must end with the farewell,
// every key taken, and the one failed application told of it in `words`.
RunResult run_with_fault(const std::string& keys, std::function<void()> plant, std::function<void()> inspect = {}) {
  RunOptions options;
  options.files_may_fail = true;
  options.render = true;
  options.prepare = std::move(plant);
  options.inspect = std::move(inspect);
  return run_whole_program(keys_from_script(keys), options);
}

void expect_told(const RunResult& result, const AcceptedApplication& app, const std::string& headline,
                 const std::string& reason) {
  EXPECT_EQ(result.failure, "");
  EXPECT_EQ(result.status, 0) << "the farewell, from the menu";
  EXPECT_EQ(result.keys_left, 0u);
  EXPECT_TRUE(app.failure_shown);
  EXPECT_NE(app.failure_text.find(headline), std::string::npos) << app.failure_text;
  EXPECT_NE(app.failure_text.find(app.file_name), std::string::npos) << app.failure_text;
  EXPECT_NE(app.failure_text.find(reason), std::string::npos) << app.failure_text;
  EXPECT_FALSE(app.thanked) << "thanked for an application that was not saved";
}

// Whatever stands in the file's place that is no plain file of its own is
// refused before anything is written, and nothing outside the directory is
// created, emptied or written: the applicant is told which name and why,
// and the menu comes back.
TEST(FileFaults, NamesThatAreNoPlainFileOfTheirOwn) {
  char pattern[] = "/tmp/morvex-outside-XXXXXX";
  const fs::path outside = mkdtemp(pattern);
  const fs::path target = outside / "target", missing = outside / "missing";
  const std::string precious = "someone else's file";
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: this machine cannot make one here
    const char* reason;
  };
  const Case cases[] = {
      {"a link to a file", [&] { fs::create_symlink(target, "ab-art.app"); return true; }, "Is a symbolic link"},
      {"a dangling link", [&] { fs::create_symlink(missing, "ab-art.app"); return true; }, "Is a symbolic link"},
      {"a link to a device", [] { fs::create_symlink("/dev/null", "ab-art.app"); return true; }, "Is a symbolic link"},
      {"a named pipe", [] { return mkfifo("ab-art.app", 0600) == 0; }, "Is a named pipe"},
      {"a directory", [] { return fs::create_directory("ab-art.app"); }, "Is a directory"},
      {"a device node", [] { return mknod("ab-art.app", S_IFCHR | 0600, makedev(1, 3)) == 0; }, "Is a device"},
      {"a second name of a file outside", [&] { fs::create_hard_link(target, "ab-art.app"); return true; },
       "Has a second name (a hard link)"},
      {"a socket",
       [] {
         int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, "ab-art.app");
         bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(listener);
         return bound;
       },
       "Is a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(target) << precious; }
    bool planted = true;
    RunResult result = run_with_fault("\rab\r" + BACK_TO_MENU_AND_FAREWELL, [&] { planted = c.plant(); });
    if (!planted) {
      // Only a device node needs a privilege the machine may not give.
      std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made here\n";
      continue;
    }
    ASSERT_EQ(result.applications.size(), 1u);
    expect_told(result, result.applications[0], "Your application could not be started.",
                std::string("could not be created: ") + c.reason);
    EXPECT_EQ(file_bytes(target.string()), precious);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  }
  fs::remove_all(outside);
}

TEST(FileFaults, AFileSizeLimitReachedWhileTheEssayIsSaved) {
  // The limit falls inside the essay block: every answer is on disk, the
  // essay is not, and the applicant must not be thanked.
  const rlim_t limit = 900;
  std::optional<FileSizeLimit> small;
  std::string left;
  RunResult result = run_with_fault(
      whole_application() + BACK_TO_MENU_AND_FAREWELL, [&] { small.emplace(limit); },
      [&] {
        small->lift();
        left = file_bytes("ab-art.app");
      });
  small.reset();
  ASSERT_EQ(result.applications.size(), 1u);
  expect_told(result, result.applications[0], "Your application could not be saved.", "File too large");
  ApplicationRead read = read_application_file("ab-art.app", left);
  EXPECT_NE(read.error.find("essay"), std::string::npos) << read.error;
  EXPECT_EQ(read.records.size(), 12u + 3 + 5) << "every answer kept";
  EXPECT_LE(left.size(), limit);
}

// The limit reached at the header: a file that did not get all of it holds
// no answer and is no application, so none is left (nor a session directory
// for the door to keep); one that did get it stays, answers or not.
TEST(FileFaults, AFileSizeLimitReachedAtTheHeader) {
  const std::string header = golden::on_disk(golden::HEADER);
  struct Case {
    const char* what;
    rlim_t limit;
    std::optional<std::string> left;  // nothing: no file at all
  };
  const Case cases[] = {
      {"no byte of it", 0, std::nullopt},
      {"part of it", header.size() - 1, std::nullopt},
      {"all of it, no answer", header.size(), header},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FileSizeLimit> small;
    std::optional<std::string> left;
    RunResult result = run_with_fault(
        "\rab\r" + BACK_TO_MENU_AND_FAREWELL, [&] { small.emplace(c.limit); },
        [&] {
          small->lift();
          if (fs::exists("ab-art.app")) left = file_bytes("ab-art.app");
        });
    small.reset();
    ASSERT_EQ(result.applications.size(), 1u);
    expect_told(result, result.applications[0], "Your application could not be saved.", "File too large");
    EXPECT_EQ(left, c.left);
  }
}

// A file system of 16 KiB: four pages, one left free. The first application
// takes it and is saved; the second finds no room.
TEST(FileFaults, AFileSystemThatFillsUp) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::path probe = fs::temp_directory_path() / ("morvex-mount-probe-" + std::to_string(getpid()));
  fs::create_directory(probe);
  bool can_mount = mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=16k") == 0;
  if (can_mount) umount(probe.c_str());
  fs::remove(probe);
  if (!can_mount) GTEST_SKIP() << "this machine does not allow mounting a tmpfs";

  fs::path mounted;
  auto plant = [&] {
    mounted = fs::current_path();
    ASSERT_EQ(mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=16k"), 0);
    fs::current_path(mounted);  // into the new file system
    std::FILE* filler = std::fopen(".filler", "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string page(4096, 'f');
    std::size_t written = 0;
    while (std::fwrite(page.data(), 1, page.size(), filler) == page.size()) written += page.size();
    std::fclose(filler);
    fs::resize_file(".filler", written - page.size());
  };
  bool first_saved = false, second_left = true;
  auto unmount = [&] {
    ApplicationRead first = read_application_file("ab-art.app", file_bytes("ab-art.app"));
    first_saved = first.error.empty() && first.essay.has_value();
    second_left = fs::exists("cd-art.app");
    fs::current_path(mounted.parent_path());
    umount(mounted.c_str());
  };
  RunResult result =
      run_with_fault(whole_application("ab") + " \rcd\r" + BACK_TO_MENU_AND_FAREWELL, plant, unmount);
  ASSERT_EQ(result.applications.size(), 2u);
  EXPECT_TRUE(result.applications[0].thanked);
  EXPECT_TRUE(first_saved);
  expect_told(result, result.applications[1], "Your application could not be saved.", "No space left on device");
  EXPECT_FALSE(second_left) << "an empty file left behind for an application without its header";
}

TEST(FileFaults, AReadOnlyFileAndAReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes through read-only permissions";
  std::string kept;
  RunResult file = run_with_fault(
      "\rab\r" + BACK_TO_MENU_AND_FAREWELL,
      [] {
        std::ofstream("ab-art.app") << "an earlier application";
        fs::permissions("ab-art.app", fs::perms::owner_read);
      },
      [&] { kept = file_bytes("ab-art.app"); });
  ASSERT_EQ(file.applications.size(), 1u);
  expect_told(file, file.applications[0], "Your application could not be started.", "Permission denied");
  EXPECT_EQ(kept, "an earlier application");

  RunResult directory = run_with_fault("\rab\r" + BACK_TO_MENU_AND_FAREWELL, [] {
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
  });
  ASSERT_EQ(directory.applications.size(), 1u);
  expect_told(directory, directory.applications[0], "Your application could not be started.", "Permission denied");
}

}  // namespace
