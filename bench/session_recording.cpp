#include "bench/session_recording.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench/reference_script.h"
#include "screen/scripted_console.h"
#include "shell/main_loop.h"

namespace {

// The scripted console, marking each presentation by the delay that follows.
class RecordingConsole : public ScriptedConsole {
 public:
  explicit RecordingConsole(SessionRecording& recording) : recording_(recording) {}
  void delay(DelayKind kind) override {
    ScriptedConsole::delay(kind);
    if (kind == DelayKind::sweep_frame && !recording_.frames.empty()) recording_.frames.back().sweep_frame = true;
  }

 private:
  SessionRecording& recording_;
};

}  // namespace

SessionRecording record_reference_session() {
  SessionRecording recording;
  std::vector<ScriptKey> script = reference_script();

  std::filesystem::path old_dir = std::filesystem::current_path();
  char pattern[] = "/tmp/morvex-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  std::filesystem::path dir = pattern;
  std::filesystem::current_path(dir);

  {
    RecordingConsole console(recording);
    for (const ScriptKey& k : script) k.key.extended ? console.extended(k.key.code) : console.key(k.key.code);
    std::size_t taken = 0;
    bool last_was_essay_text = false;
    console.on_key = [&](KeyEvent) { last_was_essay_text = script[taken++].essay_text; };
    console.on_present = [&](const TextScreen& screen, WaitKind kind) {
      recording.frames.push_back({screen, kind, false, last_was_essay_text});
      last_was_essay_text = false;
    };
    BARNUM = 1;
    FILE_EXT.fill('\0');
    SETMODE(3);
    try {
      MAIN();
    } catch (const ProgramEnd& end) {
      recording.exit_status = end.status;
    }
  }
  std::filesystem::current_path(old_dir);
  std::filesystem::remove_all(dir);

  // Sweeps follow one another without a presentation between them, so they
  // are counted by their frames: 170 each.
  int sweep_frames = 0;
  for (const RecordedFrame& frame : recording.frames) sweep_frames += frame.sweep_frame;
  recording.sweeps = sweep_frames / SWEEP_FRAMES;
  return recording;
}
