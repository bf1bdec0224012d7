/*
 * Runs the program in this process on a console loaded with the whole script, and keeps each
 * presentation as a frame. The key and presentation callbacks share a flag, so a frame counts as
 * essay typing only when the last key taken before it was essay text. The sweep mark comes later,
 * from the delay that follows the frame.
 */
#include "bench/session_recording.h"

#include "bench/reference_script.h"
#include "screen/scripted_console.h"
#include "shell/in_process_run.h"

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

SessionRecording record_reference_session() { return record_session(reference_script()); }

SessionRecording record_session(const std::vector<ScriptKey>& script) {
  SessionRecording recording;

  {
    ScratchDirectory dir;
    RecordingConsole console(recording);
    for (const ScriptKey& k : script) k.key.extended ? console.extended(k.key.code) : console.key(k.key.code);
    std::size_t taken = 0;
    bool last_was_essay_text = false;
    // Counts along the script, so it relies on one call per key, in script order.
    console.on_key = [&](KeyEvent) { last_was_essay_text = script[taken++].essay_text; };
    console.on_present = [&](const TextScreen& screen, WaitKind kind) {
      recording.frames.push_back({screen, kind, false, last_was_essay_text});
      // Cleared so that a second presentation without a new key is not counted as typing.
      last_was_essay_text = false;
    };
    recording.exit_status = run_program_in_process(console);
  }

  // Sweeps follow one another without a presentation between them, so they
  // are counted by their frames: 170 each.
  int sweep_frames = 0;
  for (const RecordedFrame& frame : recording.frames) sweep_frames += frame.sweep_frame;
  recording.sweeps = sweep_frames / SWEEP_FRAMES;
  return recording;
}
