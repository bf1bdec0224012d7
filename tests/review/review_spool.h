// A spool as the door wrapper leaves it, filled by real runs of the program
// in process, one session directory each; and the reader run as a program
// on it.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/app_session.h"
#include "tests/support/golden_application.h"
#include "tests/support/own_settings.h"

namespace fs = std::filesystem;

// At the menu, from role `from` to role `to`, into its application under
// `abbreviation`.
inline void choose_role(ScriptedConsole& console, int from, int to, const char* abbreviation) {
  for (int i = from; i < to; ++i) console.extended(scan::RIGHT);
  for (int i = to; i < from; ++i) console.extended(scan::LEFT);
  console.key(KEY_ENTER).type(abbreviation).key(KEY_ENTER);
}

inline void answer(ScriptedConsole& console, const std::vector<golden::Answer>& answers) {
  for (const golden::Answer& a : answers) console.type(a.keys);
}

// What the reader printed and how it ended.
struct ReviewRun {
  int status = -1;
  std::string out, err;
};

// The three sessions of the spool that fill_three_sessions() makes, oldest
// first.
inline const std::string WRITER = "20240501T120000Z-100";    // ab-lit.app, saved
inline const std::string PAIR = "20240502T093000Z-200";      // cd-cour.app without an essay, ef-art.app saved
inline const std::string MUSICIAN = "20240503T180000Z-300";  // gh-comp.app, cut short

class ReviewSpool : public AppSession {
 protected:
  fs::path spool() const { return dir_ / "spool"; }

  // WRITER, PAIR and MUSICIAN, as real runs leave them.
  void fill_three_sessions() {
    ASSERT_EQ(run_session(WRITER,
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 3, "ab");
                            answer(console, golden::common('n', 'n', 'n'));
                            answer(console, golden::role_answers(3));
                            console.type("I write.").key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
                          }),
              0);
    fill_pair(PAIR);
    if (HasFatalFailure()) return;
    fill_musician(MUSICIAN);
  }
  // A session of two applications, cd-cour.app without an essay and
  // ef-art.app saved, as PAIR.
  void fill_pair(const std::string& session) {
    ASSERT_EQ(run_session(session,
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 5, "cd");
                            answer(console, golden::common('n', 'n', 'n'));
                            answer(console, golden::role_answers(5));
                            console.key(KEY_ESC);
                            choose_role(console, 5, 1, "ef");
                            answer(console, golden::common('n', 'n', 'n'));
                            answer(console, golden::role_answers(1));
                            console.type("I draw.").key(KEY_CTRL_Z).key(' ').key(KEY_ESC);
                          }),
              0);
  }
  // gh-comp.app, cut short after the real name, as MUSICIAN.
  void fill_musician(const std::string& session) {
    ASSERT_EQ(run_session(session,
                          [](ScriptedConsole& console) {
                            choose_role(console, 1, 2, "gh");
                            console.type("Gus").key(KEY_ENTER);
                          }),
              EXIT_INPUT_ENDED);
  }

  // Runs the program in session directory `session` of the spool with the
  // keys `script` gives; returns its exit status.
  int run_session(const std::string& session, const std::function<void(ScriptedConsole&)>& script) {
    const fs::path directory = spool() / session;
    fs::create_directories(directory);
    const fs::path before = fs::current_path();
    fs::current_path(directory);
    BARNUM = 1;
    FILE_EXT.fill('\0');
    SETMODE(3);
    int status;
    {
      ScriptedConsole console;
      script(console);
      status = run(console);
    }
    fs::current_path(before);
    return status;
  }

  // The reader with `arguments`, in a bare environment plus `environment`;
  // its standard output and error go through files, so neither can block.
  ReviewRun review(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) const {
    environment.push_back("PATH=/usr/bin:/bin");
    environment = with_own_settings(std::move(environment));
    const fs::path out = dir_ / "review.out", err = dir_ / "review.err";
    std::vector<char*> argv = {const_cast<char*>(MORVEX_REVIEW)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
      execve(MORVEX_REVIEW, argv.data(), envp.data());
      _exit(127);
    }
    ReviewRun run;
    int wait_status = 0;
    EXPECT_EQ(waitpid(child, &wait_status, 0), child);
    EXPECT_TRUE(WIFEXITED(wait_status)) << "the reader died of a signal";
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    run.out = file_bytes(out.string());
    run.err = file_bytes(err.string());
    return run;
  }

  // python3 with `script`, reading `input` on its standard input; what it
  // printed. A test that needs it fails without it.
  std::string python(const std::string& script, const std::string& input) const {
    const fs::path in = dir_ / "python.in", code = dir_ / "python.py", out = dir_ / "python.out";
    { std::ofstream(in, std::ios::binary) << input; }
    { std::ofstream(code) << script; }
    const std::string command = "python3 " + code.string() + " < " + in.string() + " > " + out.string();
    EXPECT_EQ(std::system(command.c_str()), 0) << "python3 failed on:\n" << input;
    return file_bytes(out.string());
  }
};
