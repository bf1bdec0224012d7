#include "tests/oracles/whole_program_run.h"

#include <unistd.h>

#include "screen/scripted_console.h"
#include "terminal/key_decoder.h"
#include "terminal/renderer.h"
#include "screen/text_memory.h"
#include "shell/in_process_run.h"
#include "tests/oracles/terminal_output_check.h"

namespace {

constexpr std::uint8_t EXTENDED_PREFIX = 0xE0;

}  // namespace

// E0 48 41 gives the extended key 0x48, then the character 0x41. A prefix that is the script's
// last byte has no scan code to take and becomes a plain 0xE0 key.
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
  KeyDecoder decoder(KeyDecoderOptions{.utf8 = utf8});
  std::vector<KeyEvent> keys;
  // Takes outcomes until the decoder has none ready, and drops those that are not keys.
  auto drain = [&] {
    while (auto outcome = decoder.take())
      if (outcome->kind == DecodedInput::Kind::key) keys.push_back(outcome->key);
  };
  std::int64_t now = 0;
  for (const std::string& piece : pieces) {
    decoder.feed(piece, now);
    drain();
    // Time is only this counter, so the pause costs no real waiting. It is one over the timeout,
    // and the second drain collects what the pause settles before the next piece is fed.
    now += SEQUENCE_TIMEOUT_MS + 1;
    decoder.expire(now);
    drain();
  }
  decoder.flush();
  drain();
  return keys;
}

std::vector<KeyEvent> keys_from_terminal(std::string_view bytes, std::size_t chunk, bool utf8) {
  // A chunk of 0 would never move the loop below forward. Seven bytes in chunks of 3 make pieces
  // of 3, 3 and 1.
  if (chunk == 0) chunk = 1;
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < bytes.size(); i += chunk) pieces.emplace_back(bytes.substr(i, chunk));
  return keys_from_terminal_pieces(pieces, utf8);
}

std::filesystem::path memory_directory_root() {
  // With an error code a failed lookup answers false instead of throwing. A directory that is
  // there but cannot be written counts as none.
  std::error_code ignored;
  const std::filesystem::path shm = "/dev/shm";
  return std::filesystem::is_directory(shm, ignored) && access(shm.c_str(), W_OK) == 0 ? shm : std::filesystem::path();
}

RunResult run_whole_program(const std::vector<KeyEvent>& keys, const RunOptions& options) {
  RunResult result;
  // Made before prepare is called and alive until the function returns, so prepare, the program,
  // the file check and inspect all find it in place.
  ScratchDirectory dir(options.directory_root);
  if (options.prepare) options.prepare();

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
        // A resize: the screen drawn whole again, all but a blank row of it
        // at 24 rows, or the notice where it cannot be shown whole.
        auto [columns, rows] = options.resizes[resizes++ % options.resizes.size()];
        renderer.resize(columns, rows);
      }
      renderer.render(screen, kind != WaitKind::delay, out);
      result.terminal_bytes += out.size();
      std::string why = check_terminal_output(out, utf8_glyphs);
      if (!why.empty()) result.failure = "terminal output: " + why;
      out.clear();
    };
  }

  result.status = run_program_in_process(console);
  // Must come before the applications are copied below, since it may still add an essay to the
  // last one.
  observer.run_ended(text_screen);
  // Passed over after an earlier failure, so that the first message is not replaced by a later
  // one.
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
  // Goes from the broadest trouble to the narrowest: a hang, a bad status, keys left over, then
  // the files. Running out of input is a normal end for a script, but only when no key is left.
  auto verdict = [&]() -> std::string {
    if (result.status == SessionObserver::HANG_STATUS)
      return "the program waited " + std::to_string(SessionObserver::MAX_PRESENTATIONS_PER_KEY) +
             " times without taking a key";
    if (result.status != 0 && result.status != EXIT_INPUT_ENDED) return "ended with status " + std::to_string(result.status);
    if (result.status == EXIT_INPUT_ENDED && result.keys_left != 0) return "input ended with keys left";
    return observer.verify_directory(dir.path(), options.files_may_fail);
  };
  if (result.failure.empty()) result.failure = verdict();
  // Called after a failure too, and only once the verdict is settled, so nothing it does to the
  // files can change the result.
  if (options.inspect) options.inspect();
  return result;
}
