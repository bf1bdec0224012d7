// screenshot: plays one whole application through the program in process and
// writes the screens a newcomer should see as XBin pictures, the form the
// scene keeps its art in, and as plain BIN cells for `ansilove` to render to
// PNG: it draws BIN with the VGA's 9-pixel character cells, XBin only with 8.
//
//   screenshot OUT_DIR
//
// writes OUT_DIR/credits.xb, menu.xb, question.xb, essay.xb, send_to.xb and
// farewell.xb (80x25 each), and received.xb, the last screen of a hosted
// run, and the same names with .bin. The application file the run leaves is written
// in a temporary directory and removed: only the pictures are wanted.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

#include "screen/console_backend.h"
#include "screen/scripted_console.h"
#include "screen/text_memory.h"
#include "settings/host_settings.h"
#include "shell/in_process_run.h"

namespace {

// The same header the pictures in images/ carry: "XBIN", 0x1A, width and
// height as 16-bit little endian, an 8x16 font, no palette, font or
// compression of its own (the standard VGA ones).
// The cells as BIN has them, and XBin after its header: character, then
// attribute, row by row.
std::string cell_bytes(const TextScreen& screen) {
  std::string bytes;
  for (Cell cell : screen.cells) {
    bytes += static_cast<char>(cell_character(cell));
    bytes += static_cast<char>(cell_attribute(cell));
  }
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::filesystem::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
}

void write_xbin(const std::filesystem::path& path, const TextScreen& screen) {
  std::string bytes = "XBIN\x1A";
  bytes += static_cast<char>(SCREEN_COLUMNS);
  bytes += '\0';
  bytes += static_cast<char>(SCREEN_ROWS);
  bytes += '\0';
  bytes += static_cast<char>(16);
  bytes += '\0';
  write_file(path, bytes + cell_bytes(screen));
}

// BIN has no header: its width is given to the renderer.
void write_bin(const std::filesystem::path& path, const TextScreen& screen) { write_file(path, cell_bytes(screen)); }

// The script of the run, with the screens to keep. A picture is taken of what
// was on view when a marked key was pressed.
class Shoot {
 public:
  Shoot& type(std::string_view text) {
    console_.type(text);
    return *this;
  }
  Shoot& key(std::uint8_t code) {
    console_.key(code);
    return *this;
  }
  // The screen shown when the next key of the script is taken.
  Shoot& picture(std::string name) {
    marks_[console_.keys_left()] = std::move(name);
    return *this;
  }
  // The screen of the `presentation`-th presentation (counted from 1), for
  // the screens that wait for no key, such as the credits.
  Shoot& picture_at_presentation(int presentation, std::string name) {
    presentation_marks_[presentation] = std::move(name);
    return *this;
  }

  // Runs the program to its end with `settings`; the screen left at the end
  // is `last_name`, unless that is empty.
  int run(const std::filesystem::path& out_dir, const std::string& last_name,
          const HostSettings& settings = default_host_settings(false)) {
    const std::size_t total = console_.keys_left();
    TextScreen on_view{};
    console_.on_present = [&](const TextScreen& screen, WaitKind) {
      on_view = screen;
      auto mark = presentation_marks_.find(console_.presentations);
      if (mark != presentation_marks_.end()) take(out_dir, mark->second, screen);
    };
    console_.on_key = [&](KeyEvent) {
      std::size_t taken_before = total - console_.keys_left() - 1;
      auto mark = marks_.find(taken_before);
      if (mark != marks_.end()) take(out_dir, mark->second, on_view);
    };
    reset_program_state();
    install_run_settings(settings);
    int status = run_program_in_process(console_, ProgramStart::as_left);
    if (!last_name.empty()) take(out_dir, last_name, text_screen);
    // A picture the run never reached would leave an old one in its place.
    if (taken_ != marks_.size() + presentation_marks_.size() + (last_name.empty() ? 0 : 1)) {
      std::fprintf(stderr, "screenshot: only %zu of the pictures were reached\n", taken_);
      return -1;
    }
    return status;
  }

 private:
  void take(const std::filesystem::path& out_dir, const std::string& name, const TextScreen& screen) {
    write_xbin(out_dir / (name + ".xb"), screen);
    write_bin(out_dir / (name + ".bin"), screen);
    ++taken_;
  }

  ScriptedConsole console_;
  std::size_t taken_ = 0;
  std::map<std::size_t, std::string> marks_;
  std::map<int, std::string> presentation_marks_;
};

// One artist's application, answered as a real applicant might.
void script_application(Shoot& shoot) {
  // The credits present once before each of their 510 frame delays; this
  // one is in the middle of the third line's sweep, the second line on view.
  shoot.picture_at_presentation(2 * 170 + 95, "credits");
  shoot.picture("menu").key(KEY_ENTER);
  shoot.type("ab\r");
  shoot.type("Ann Other").picture("question").type("\r");
  for (std::string_view answer : {"annie", "1975-04-01", "555-0100", "", "1 Main St", "Springfield", "USA",
                                  "ann@example.org", "486DX2-66", "14.4k", "VGA 640x480"})
    shoot.type(answer).key(KEY_ENTER);
  shoot.type("n").type("y").type("C").key(KEY_ENTER).type("Pascal, assembler").key(KEY_ENTER).type("n");
  for (std::string_view answer : {"six years", "ANSI, VGA", "a cat in ice colours", "none", "a week"})
    shoot.type(answer).key(KEY_ENTER);
  shoot.type("I have drawn ANSI since my first modem: logos, fonts and").key(KEY_ENTER);
  shoot.type("the odd full screen. I would like to draw for a group that").key(KEY_ENTER);
  shoot.type("releases every month.").key(KEY_ENTER).key(KEY_ENTER);
  shoot.type("Thank you for reading!").picture("essay").key(KEY_CTRL_Z);
  shoot.picture("send_to").key(' ');
  shoot.key(KEY_ESC);
}

// A courier's application under the door wrapper, to its last screen.
void script_hosted_application(Shoot& shoot) {
  shoot.key(KEY_EXTENDED).key(scan::LEFT).key(KEY_EXTENDED).key(scan::LEFT).key(KEY_ENTER);  // the courier
  shoot.type("cd\r");
  for (std::string_view answer : {"Carl Dee", "cd", "1972-11-30", "555-0123", "", "2 Pier Rd", "Harbour Town", "USA",
                                  "cd@example.org", "Amiga 1200", "28.8k", "AGA"})
    shoot.type(answer).key(KEY_ENTER);
  shoot.type("n").type("n").type("n").type("n");
  shoot.type("I carry releases from board to board, fast and whole.").key(KEY_CTRL_Z);
  shoot.picture("received").key(' ');
  shoot.key(KEY_ESC);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out_dir = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(out_dir);

    // The application file lands in the current directory: give it one of
    // its own that goes away afterwards.
    int status = -1;
    {
      ScratchDirectory work_dir;
      Shoot shoot;
      script_application(shoot);
      status = shoot.run(out_dir, "farewell");
    }
    if (status == 0) {
      ScratchDirectory work_dir;
      Shoot shoot;
      script_hosted_application(shoot);
      status = shoot.run(out_dir, "", default_host_settings(true));
    }
    if (status != 0) {
      std::fprintf(stderr, "screenshot: the run ended with status %d, not at the farewell\n", status);
      return 1;
    }
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "screenshot: %s\n", failure.what());
    return 1;
  }
  return 0;
}
