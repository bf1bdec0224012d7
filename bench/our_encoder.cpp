// Our renderer as the terminal console drives it: one render per
// presentation, the cursor shown only while a key or a line is awaited.
#include "bench/frame_encoder.h"
#include "terminal/renderer.h"

namespace {

class OurEncoder : public FrameEncoder {
 public:
  explicit OurEncoder(TerminalProfile profile, int rows = SCREEN_ROWS) : renderer_(profile), rows_(rows) {
    out_.reserve(64 * 1024);
  }
  std::size_t begin() override {
    std::size_t bytes = renderer_.begin_session().size();
    if (rows_ != SCREEN_ROWS) renderer_.resize(SCREEN_COLUMNS, rows_);
    return bytes;
  }
  std::size_t encode(const RecordedFrame& frame) override {
    out_.clear();
    renderer_.render(frame.screen, frame.cursor_visible(), out_);
    return out_.size();
  }

 private:
  Renderer renderer_;
  int rows_;
  std::string out_;
};

}  // namespace

std::unique_ptr<FrameEncoder> make_our_encoder(bool truecolor) {
  TerminalProfile profile;
  profile.glyphs = TerminalProfile::Glyphs::utf8;
  profile.colours = truecolor ? TerminalProfile::Colours::truecolor : TerminalProfile::Colours::indexed256;
  return std::make_unique<OurEncoder>(profile);
}

std::unique_ptr<FrameEncoder> make_our_encoder(const TerminalProfile& profile, int rows) {
  return std::make_unique<OurEncoder>(profile, rows);
}
