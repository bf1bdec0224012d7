// The reference session played in process on the scripted console, with the
// screen kept at every presentation: the sequence of images that every
// encoder in the benchmark is fed.
#pragma once

#include <vector>

#include "screen/console_backend.h"
#include "screen/text_memory.h"

// The presentations of one sweep: one after each of its 170 frame delays.
constexpr int SWEEP_FRAMES = 170;

struct RecordedFrame {
  TextScreen screen;
  WaitKind kind;
  bool sweep_frame = false;  // a delay of the colour sweep follows it
  bool essay_typed = false;  // it shows one printable key typed into the essay
  bool cursor_visible() const { return kind != WaitKind::delay; }
};

struct SessionRecording {
  std::vector<RecordedFrame> frames;
  int exit_status = -1;
  int sweeps = 0;
};

struct ScriptKey;

// Runs the whole program on `script` in a fresh temporary directory (it
// writes application files to the current directory), which is removed
// afterwards.
SessionRecording record_session(const std::vector<ScriptKey>& script);
// The same on the reference script.
SessionRecording record_reference_session();
