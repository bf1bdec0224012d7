#include "tests/oracles/whole_program_run.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "form/application_failure.h"
#include "form/application_file.h"
#include "tests/oracles/terminal_output_check.h"
#include "screen/scripted_console.h"
#include "screen/terminal/key_decoder.h"
#include "screen/terminal/renderer.h"
#include "screen/text_memory.h"
#include "shell/main_loop.h"

namespace {

constexpr std::uint8_t EXTENDED_PREFIX = 0xE0;

// Enters a fresh temporary directory and leaves it, removed, on the way out.
class TemporaryDirectory {
 public:
  TemporaryDirectory() : old_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    path_ = pattern;
    std::filesystem::current_path(path_);
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
    // A fault test may have left it read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace | std::filesystem::perm_options::nofollow, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

}  // namespace

std::vector<KeyEvent> keys_from_script(std::string_view script) {
  std::vector<KeyEvent> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(script[i]);
    if (byte == EXTENDED_PREFIX && i + 1 < script.size()) {
      keys.push_back({true, static_cast<std::uint8_t>(script[++i])});
    } else {
      keys.push_back({false, byte});
    }
  }
  return keys;
}

std::vector<KeyEvent> keys_from_terminal_pieces(const std::vector<std::string>& pieces, bool utf8) {
  KeyDecoder decoder(KeyDecoderOptions{utf8, false, 0});
  std::vector<KeyEvent> keys;
  auto drain = [&] {
    while (auto outcome = decoder.take())
      if (outcome->kind == DecodedInput::Kind::key) keys.push_back(outcome->key);
  };
  std::int64_t now = 0;
  for (const std::string& piece : pieces) {
    decoder.feed(piece, now);
    drain();
    now += SEQUENCE_TIMEOUT_MS + 1;
    decoder.expire(now);
    drain();
  }
  decoder.flush();
  drain();
  return keys;
}

std::vector<KeyEvent> keys_from_terminal(std::string_view bytes, std::size_t chunk, bool utf8) {
  if (chunk == 0) chunk = 1;
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) pieces.emplace_back(bytes.substr(i, chunk));
  return keys_from_terminal_pieces(pieces, utf8);
}

RunResult run_whole_program(const std::vector<KeyEvent>& keys, const RunOptions& options) {
  RunResult result;
  TemporaryDirectory dir;
  if (options.prepare) options.prepare();
  BARNUM = 1;
  FILE_EXT.fill('\0');
  SETMODE(3);

  ScriptedConsole console;
  for (KeyEvent key : keys) key.extended ? console.extended(key.code) : console.key(key.code);
  SessionObserver observer(console);

  Renderer renderer{options.profile};
  const bool utf8_glyphs = options.profile.glyphs == TerminalProfile::Glyphs::utf8;
  std::string out;
  if (options.render) {
    out = renderer.begin_session();
    result.terminal_bytes += out.size();
    result.failure = check_terminal_output(out, utf8_glyphs);
    out.clear();
    auto observe = console.on_present;
    std::uint64_t screens = 0, delay_frames = 0, resizes = 0;
    console.on_present = [&](const TextScreen& screen, WaitKind kind) {
      observe(screen, kind);
      // The sweeps' frames come in hundreds: only a sample of them is
      // drawn. Of the screens that wait for a key or a line, every
      // render_every-th is (all of them by default).
      if (kind == WaitKind::delay && ++delay_frames % 32 != 1) return;
      if (++screens % options.render_every != 0 || !result.failure.empty()) return;
      if (!options.resizes.empty() && screens % options.resize_every == 0) {
        // A resize: below 80x25 the notice, and the screen drawn whole
        // again once the terminal is large enough.
        auto [columns, rows] = options.resizes[resizes++ % options.resizes.size()];
        if (columns < SCREEN_COLUMNS || rows < SCREEN_ROWS) {
          out = renderer.notice(columns, rows);
        } else {
          renderer.invalidate();
        }
      }
      renderer.render(screen, kind != WaitKind::delay, out);
      result.terminal_bytes += out.size();
      std::string why = check_terminal_output(out, utf8_glyphs);
      if (!why.empty()) result.failure = "terminal output: " + why;
      out.clear();
    };
  }

  try {
    MAIN();
  } catch (const ProgramEnd& end) {
    result.status = end.status;
  }
  // The terminal console closes the file on every way out; so do we.
  try {
    FPTR.close();
  } catch (const ApplicationFailed&) {
  }
  if (options.render && result.failure.empty()) {
    out = renderer.end_session();
    result.terminal_bytes += out.size();
    std::string why = check_terminal_output(out, utf8_glyphs);
    if (!why.empty()) result.failure = "terminal output at the end: " + why;
  }

  result.keys_taken = observer.keys_taken();
  result.presentations = observer.presentations();
  result.delay_presentations = observer.delay_presentations();
  result.bells = console.bells;
  result.applications = observer.applications();
  result.keys_left = console.keys_left();
  auto verdict = [&]() -> std::string {
    if (result.status == SessionObserver::HANG_STATUS)
      return "the program waited " + std::to_string(SessionObserver::MAX_PRESENTATIONS_PER_KEY) +
             " times without taking a key";
    if (result.status != 0 && result.status != EXIT_INPUT_ENDED) return "ended with status " + std::to_string(result.status);
    if (result.status == EXIT_INPUT_ENDED && result.keys_left != 0) return "input ended with keys left";
    return observer.verify_directory(dir.path(), options.files_may_fail);
  };
  if (result.failure.empty()) result.failure = verdict();
  if (options.inspect) options.inspect();
  return result;
}
