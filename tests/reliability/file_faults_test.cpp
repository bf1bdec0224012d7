// Real file faults under the application file: a directory of its name, a
// link to a full device, a size limit reached part-way, a file system that
// fills up, and (when not root) a read-only file and directory. Each time
// the applicant is told in plain words, nothing is reported as saved that
// was not, and the program goes on to the menu.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/oracles/application_file_check.h"
#include "tests/oracles/whole_program_run.h"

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

TEST(FileFaults, ADirectoryOfTheFilesName) {
  RunResult result = run_with_fault("\rab\r" + BACK_TO_MENU_AND_FAREWELL, [] { fs::create_directory("ab-art.app"); });
  ASSERT_EQ(result.applications.size(), 1u);
  expect_told(result, result.applications[0], "Your application could not be started.", "Is a directory");
}

TEST(FileFaults, ALinkToAFullDevice) {
  RunResult result = run_with_fault("\rab\r" + BACK_TO_MENU_AND_FAREWELL, [] { fs::create_symlink("/dev/full", "ab-art.app"); });
  ASSERT_EQ(result.applications.size(), 1u);
  expect_told(result, result.applications[0], "Your application could not be saved.", "No space left on device");
}

TEST(FileFaults, AFileSizeLimitReachedWhileTheEssayIsSaved) {
  // The limit falls inside the essay block: every answer is on disk, the
  // essay is not, and the applicant must not be thanked.
  const rlim_t limit = 900;
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  std::string left;
  RunResult result = run_with_fault(
      whole_application() + BACK_TO_MENU_AND_FAREWELL,
      [&] {
        rlimit small = before;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
      },
      [&] {
        setrlimit(RLIMIT_FSIZE, &before);
        left = file_bytes("ab-art.app");
      });
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(result.applications.size(), 1u);
  expect_told(result, result.applications[0], "Your application could not be saved.", "File too large");
  ApplicationRead read = read_application_file("ab-art.app", left);
  EXPECT_NE(read.error.find("essay"), std::string::npos) << read.error;
  EXPECT_EQ(read.records.size(), 12u + 3 + 5) << "every answer kept";
  EXPECT_LE(left.size(), limit);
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
  bool first_saved = false;
  auto unmount = [&] {
    ApplicationRead first = read_application_file("ab-art.app", file_bytes("ab-art.app"));
    first_saved = first.error.empty() && first.essay.has_value();
    fs::current_path(mounted.parent_path());
    umount(mounted.c_str());
  };
  RunResult result =
      run_with_fault(whole_application("ab") + " \rcd\r" + BACK_TO_MENU_AND_FAREWELL, plant, unmount);
  ASSERT_EQ(result.applications.size(), 2u);
  EXPECT_TRUE(result.applications[0].thanked);
  EXPECT_TRUE(first_saved);
  expect_told(result, result.applications[1], "Your application could not be saved.", "No space left on device");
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
