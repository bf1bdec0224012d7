#include "terminal/key_decoder.h"

#include <array>

#include "screen/pc_vocabulary.h"
#include "terminal/cp437.h"

namespace {

constexpr std::uint8_t ESC = 0x1B, BEL = 0x07, CR = 0x0D, LF = 0x0A, NUL = 0x00, DEL = 0x7F, BS = 0x08;

// ---------------------------------------------------------------------------
// The PC's keys without a character, by the scan code each gives plain, with
// Shift, with Ctrl and with Alt. Shift makes no difference to the cursor keys
// on the PC either.

struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcKey UP{0x48, 0x48, 0x8D, 0x98};
constexpr PcKey DOWN{0x50, 0x50, 0x91, 0xA0};
constexpr PcKey RIGHT{0x4D, 0x4D, 0x74, 0x9D};
constexpr PcKey LEFT{0x4B, 0x4B, 0x73, 0x9B};
constexpr PcKey HOME{0x47, 0x47, 0x77, 0x97};
constexpr PcKey END{0x4F, 0x4F, 0x75, 0x9F};
constexpr PcKey PAGE_UP{0x49, 0x49, 0x84, 0x99};
constexpr PcKey PAGE_DOWN{0x51, 0x51, 0x76, 0xA1};
constexpr PcKey INSERT{0x52, 0x52, 0x92, 0xA2};
constexpr PcKey DELETE{0x53, 0x53, 0x93, 0xA3};
constexpr PcKey KEYPAD_5{0x4C, 0x4C, 0x8F, 0x4C};  // the keypad's centre, "Begin"
constexpr PcKey SHIFT_TAB{0x0F, 0x0F, 0x0F, 0x0F};
constexpr PcKey function_key(int n) {  // F1-F10
  return {static_cast<std::uint8_t>(0x3A + n), static_cast<std::uint8_t>(0x53 + n),
          static_cast<std::uint8_t>(0x5D + n), static_cast<std::uint8_t>(0x67 + n)};
}
constexpr PcKey F11{0x85, 0x87, 0x89, 0x8B};
constexpr PcKey F12{0x86, 0x88, 0x8A, 0x8C};

enum class Modifier { none, shift, ctrl, alt };

std::uint8_t scan_code(const PcKey& key, Modifier modifier) {
  switch (modifier) {
    case Modifier::shift: return key.shift;
    case Modifier::ctrl: return key.ctrl;
    case Modifier::alt: return key.alt;
    case Modifier::none: break;
  }
  return key.plain;
}

// xterm's modifier parameter is 1 + a bit set: 1 Shift, 2 Alt, 4 Ctrl,
// 8 Meta. Ctrl wins over Alt, Alt over Shift, as the PC has one code each.
Modifier xterm_modifier(int parameter) {
  int bits = parameter - 1;
  if (bits <= 0) return Modifier::none;
  if (bits & 4) return Modifier::ctrl;
  if (bits & (2 | 8)) return Modifier::alt;
  return Modifier::shift;
}

// ---------------------------------------------------------------------------
// The sequences, one table per form. A final byte of CSI or SS3 names a key
// directly; CSI n ~ names it by number.

struct FinalKey {
  std::uint8_t final_byte;
  PcKey key;
};

constexpr FinalKey CSI_FINALS[] = {
    {'A', UP},        // xterm, VT100 cursor keys in normal mode
    {'B', DOWN},      //
    {'C', RIGHT},     //
    {'D', LEFT},      //
    {'H', HOME},      // xterm; also the BBS terminals' Home
    {'F', END},       // xterm
    {'E', KEYPAD_5},  // xterm's keypad 5
    {'G', KEYPAD_5},  // the Linux console's keypad 5
    {'P', function_key(1)},  // xterm F1-F4 with modifiers: CSI 1;5P
    {'Q', function_key(2)},  //
    {'R', function_key(3)},  //
    {'S', function_key(4)},  //
    {'Z', SHIFT_TAB},        // back tab
    {'K', END},              // BBS terminals
    {'@', INSERT},           // BBS terminals
    {'V', PAGE_UP},          // BBS terminals
    {'U', PAGE_DOWN},        // BBS terminals
};

// rxvt's shifted cursor keys: CSI a-d.
constexpr FinalKey CSI_RXVT_SHIFTED[] = {{'a', UP}, {'b', DOWN}, {'c', RIGHT}, {'d', LEFT}};

constexpr FinalKey SS3_FINALS[] = {
    {'A', UP},               // VT100 cursor keys in application mode
    {'B', DOWN},             //
    {'C', RIGHT},            //
    {'D', LEFT},             //
    {'H', HOME},             // xterm in application mode
    {'F', END},              //
    {'E', KEYPAD_5},         //
    {'P', function_key(1)},  // VT100 PF1-PF4, xterm F1-F4
    {'Q', function_key(2)},  //
    {'R', function_key(3)},  //
    {'S', function_key(4)},  //
};

// rxvt's Ctrl-cursor keys: SS3 a-d.
constexpr FinalKey SS3_RXVT_CTRL[] = {{'a', UP}, {'b', DOWN}, {'c', RIGHT}, {'d', LEFT}};

// The keypad in application mode sends SS3 and a letter for each key that
// has a character; they are that character.
struct KeypadCharacter {
  std::uint8_t final_byte;
  std::uint8_t character;
};
constexpr KeypadCharacter SS3_KEYPAD[] = {
    {'M', KEY_ENTER}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},       {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'},       {'w', '7'}, {'x', '8'}, {'y', '9'},
};

struct NumberedKey {
  int number;
  PcKey key;
};
constexpr NumberedKey CSI_TILDE[] = {
    {1, HOME},                // VT220 Find, the Linux console's Home
    {2, INSERT},              //
    {3, DELETE},              //
    {4, END},                 // VT220 Select, the Linux console's End
    {5, PAGE_UP},             //
    {6, PAGE_DOWN},           //
    {7, HOME},                // rxvt
    {8, END},                 // rxvt
    {11, function_key(1)},    // VT220 and rxvt F1-F5
    {12, function_key(2)},    //
    {13, function_key(3)},    //
    {14, function_key(4)},    //
    {15, function_key(5)},    //
    {17, function_key(6)},    // F6-F10
    {18, function_key(7)},    //
    {19, function_key(8)},    //
    {20, function_key(9)},    //
    {21, function_key(10)},   //
    {23, F11},                //
    {24, F12},                //
};

// The Linux console's F1-F5: CSI [ A to CSI [ E.
constexpr PcKey LINUX_FUNCTION_KEYS[] = {function_key(1), function_key(2), function_key(3), function_key(4),
                                         function_key(5)};

template <typename Table>
const PcKey* find_final(const Table& table, std::uint8_t final_byte) {
  for (const auto& entry : table)
    if (entry.final_byte == final_byte) return &entry.key;
  return nullptr;
}

const PcKey* find_numbered(int number) {
  for (const auto& entry : CSI_TILDE)
    if (entry.number == number) return &entry.key;
  return nullptr;
}

// Alt + a letter: ESC and the letter, as the PC's Alt scan code (the row of
// the letter's key: Q-P, A-L, Z-M).
std::optional<std::uint8_t> alt_letter_scan_code(std::uint8_t byte) {
  static constexpr std::array<std::uint8_t, 26> BY_LETTER = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
  };
  if (byte >= 'a' && byte <= 'z') return BY_LETTER[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return BY_LETTER[byte - 'A'];
  return std::nullopt;
}

// The numeric parameters of a CSI or SS3, or nothing when they are anything
// else (private markers of reports, intermediates, sub-parameters).
struct Parameters {
  std::array<int, 4> values{};
  int count = 0;
  int at(int index, int missing) const {
    return index >= 0 && index < count && values[index] > 0 ? values[index] : missing;
  }
};

std::optional<Parameters> parse_parameters(std::string_view text) {
  Parameters parsed;
  if (text.empty()) return parsed;
  int value = 0;
  parsed.count = 1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (value > 9999) return std::nullopt;
    } else if (c == ';') {
      if (parsed.count == static_cast<int>(parsed.values.size())) return std::nullopt;
      parsed.values[parsed.count - 1] = value;
      ++parsed.count;
      value = 0;
    } else {
      return std::nullopt;
    }
  }
  parsed.values[parsed.count - 1] = value;
  return parsed;
}

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(options) {}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  expire(now_ms);
  for (char c : bytes) step(static_cast<std::uint8_t>(c), now_ms);
}

void KeyDecoder::expire(std::int64_t now_ms) {
  if (state_ != State::ground && now_ms >= deadline_ms_) complete_on_timeout();
}

void KeyDecoder::flush() {
  if (state_ != State::ground) complete_on_timeout();
}

std::optional<std::int64_t> KeyDecoder::pending_deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return deadline_ms_;
}

std::optional<DecodedInput> KeyDecoder::take() {
  if (queue_.empty()) return std::nullopt;
  DecodedInput next = queue_.front();
  queue_.pop_front();
  return next;
}

std::optional<CursorReport> KeyDecoder::cursor_report() {
  std::optional<CursorReport> report = report_;
  report_.reset();
  return report;
}

void KeyDecoder::push(DecodedInput outcome) {
  if (queue_.size() < MAX_QUEUED) queue_.push_back(outcome);
}

void KeyDecoder::step(std::uint8_t byte, std::int64_t now_ms) {
  switch (state_) {
    case State::ground: ground(byte, now_ms); break;
    case State::utf8: in_utf8(byte, now_ms); break;
    case State::escape: after_escape(byte, now_ms); break;
    case State::csi: in_csi(byte, now_ms); break;
    case State::ss3: in_ss3(byte, now_ms); break;
    case State::linux_function: in_linux_function(byte, now_ms); break;
    case State::x10_mouse: in_x10_mouse(); break;
    case State::string: in_string(byte); break;
    case State::string_escape: in_string_escape(byte, now_ms); break;
  }
  // Every byte of a sequence gives the rest of it time again; only a lone
  // Esc is decided quickly.
  if (state_ != State::ground)
    deadline_ms_ = now_ms + (state_ == State::escape ? options_.escape_timeout_ms : SEQUENCE_TIMEOUT_MS);
}

void KeyDecoder::ground(std::uint8_t byte, std::int64_t now_ms) {
  // An LF straight after a CR is that Enter's however late it comes (a slow
  // link may hold it back); a NUL only when it comes along with it.
  bool lf_follows_cr = after_cr_;
  bool nul_follows_cr = after_cr_ && now_ms - cr_ms_ <= SEQUENCE_TIMEOUT_MS;
  after_cr_ = false;
  if (byte == ESC) {
    state_ = State::escape;
    return;
  }
  if (byte == CR) {
    after_cr_ = true;
    cr_ms_ = now_ms;
    push(DecodedInput::character(KEY_ENTER));
    return;
  }
  if (byte == LF) {
    // A terminal in raw mode sends CR for Enter; a BBS link may send CR LF,
    // and a pipe a lone LF. Each is one Enter.
    if (!lf_follows_cr) push(DecodedInput::character(KEY_ENTER));
    return;
  }
  if (byte == NUL) {
    // CR NUL is a telnet line end. A NUL of its own is Ctrl-@, which the PC
    // gives as an extended key.
    if (!nul_follows_cr) push(DecodedInput::extended(0x03));
    return;
  }
  // Backspace is 0x7F from PuTTY, tmux, telnet and most of today's
  // terminals, 0x08 from others and BBS line editors; Delete has its own
  // escape sequence everywhere.
  if (byte == BS || byte == DEL || (options_.erase_character != 0 && byte == options_.erase_character)) {
    push(DecodedInput::character(KEY_BACKSPACE));
    return;
  }
  if (byte < 0x80 || !options_.utf8) {
    // ASCII, Ctrl-letters, and in a code page 437 locale every byte: the
    // code itself.
    push(DecodedInput::character(byte));
    return;
  }
  // A UTF-8 lead byte. C0, C1 and F5-FF never start a character; neither
  // does a continuation byte, which is how raw C1 bytes 0x80-0x9F look.
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1F;
    continuation_left_ = 1;
    smallest_allowed_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0F;
    continuation_left_ = 2;
    smallest_allowed_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07;
    continuation_left_ = 3;
    smallest_allowed_ = 0x10000;
  } else {
    push(DecodedInput::bell());
    return;
  }
  state_ = State::utf8;
}

void KeyDecoder::in_utf8(std::uint8_t byte, std::int64_t now_ms) {
  if ((byte & 0xC0) != 0x80) {
    // Cut short: the bell for the broken character, then the byte anew.
    state_ = State::ground;
    push(DecodedInput::bell());
    step(byte, now_ms);
    return;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3F);
  if (--continuation_left_ > 0) return;
  state_ = State::ground;
  bool valid = code_point_ >= smallest_allowed_ && code_point_ <= 0x10FFFF &&
               !(code_point_ >= 0xD800 && code_point_ <= 0xDFFF);
  // U+0080-U+009F are the C1 controls (U+009B is a CSI): never keys.
  bool c1 = code_point_ <= 0x9F;
  if (valid && is_combining_mark(code_point_) && compose_into_last(code_point_)) return;
  std::optional<std::uint8_t> code;
  if (valid && !c1) code = cp437_text_from_unicode(code_point_);
  push(code ? DecodedInput::character(*code) : DecodedInput::bell());
}

// A combining mark right behind its letter, both still undelivered (they
// came in one read, as a paste or an input method sends them), makes the
// letter the code page's accented one. A mark that comes too late for its
// letter, or that the code page has no letter for, rings the bell instead.
bool KeyDecoder::compose_into_last(char32_t mark) {
  if (queue_.empty()) return false;
  DecodedInput& last = queue_.back();
  if (last.kind != DecodedInput::Kind::key || last.key.extended) return false;
  std::optional<char32_t> composed = compose_with_mark(CP437_TO_UNICODE[last.key.code], mark);
  std::optional<std::uint8_t> code = composed ? cp437_text_from_unicode(*composed) : std::nullopt;
  if (!code) return false;
  last = DecodedInput::character(*code);
  return true;
}

void KeyDecoder::after_escape(std::uint8_t byte, std::int64_t now_ms) {
  parameter_length_ = 0;
  overlong_ = false;
  switch (byte) {
    case '[': state_ = State::csi; return;
    case 'O': state_ = State::ss3; return;
    case ']':  // OSC
    case 'P':  // DCS
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
      state_ = State::string;
      return;
    case ESC:
      // The first Esc was a key of its own; the second may begin a sequence.
      push(DecodedInput::character(KEY_ESC));
      return;
    default: break;
  }
  state_ = State::ground;
  if (auto alt = alt_letter_scan_code(byte)) {
    push(DecodedInput::extended(*alt));
  } else if (byte >= 0x20 && byte < 0x7F) {
    // Alt with a digit or a sign: the program knows no such key.
    push(DecodedInput::extended(UNKNOWN_SCAN_CODE));
  } else {
    // Esc, then a control or a non-ASCII byte: two keys.
    push(DecodedInput::character(KEY_ESC));
    step(byte, now_ms);
  }
}

void KeyDecoder::collect(std::uint8_t byte) {
  if (parameter_length_ < MAX_PARAMETERS)
    parameters_[parameter_length_++] = static_cast<char>(byte);
  else
    overlong_ = true;
}

void KeyDecoder::break_off(std::uint8_t byte, std::int64_t now_ms) {
  state_ = State::ground;
  push(DecodedInput::extended(UNKNOWN_SCAN_CODE));
  step(byte, now_ms);
}

void KeyDecoder::in_csi(std::uint8_t byte, std::int64_t now_ms) {
  if (byte == '[' && parameter_length_ == 0 && !overlong_) {
    state_ = State::linux_function;
    return;
  }
  // rxvt ends its shifted keys with '$', which is an intermediate byte by the
  // book; no key sequence uses it as one, so it ends the sequence here.
  if (byte == 'M' && parameter_length_ == 0 && !overlong_) {
    // An X10 mouse report: ESC [ M and three bytes of any value.
    state_ = State::x10_mouse;
    mouse_bytes_left_ = 3;
    return;
  }
  if (byte == '$' || is_final_byte(byte)) {
    state_ = State::ground;
    finish_csi(byte);
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    collect(byte);
    return;
  }
  break_off(byte, now_ms);
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  auto unknown = [this] { push(DecodedInput::extended(UNKNOWN_SCAN_CODE)); };
  if (overlong_) return unknown();
  auto parameters = parse_parameters({parameters_, parameter_length_});
  if (!parameters) return unknown();

  if (final_byte == 'R' && awaiting_report_ && parameters->count == 2) {
    awaiting_report_ = false;
    report_ = CursorReport{parameters->at(0, 1), parameters->at(1, 1)};
    return;
  }
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' ||
      (final_byte == '@' && parameters->count > 0)) {
    const PcKey* key = find_numbered(parameters->at(0, 0));
    if (key == nullptr) return unknown();
    Modifier modifier = xterm_modifier(parameters->at(1, 1));
    if (final_byte == '$') modifier = Modifier::shift;  // rxvt
    if (final_byte == '^' || final_byte == '@') modifier = Modifier::ctrl;
    return push(DecodedInput::extended(scan_code(*key, modifier)));
  }
  if (const PcKey* key = find_final(CSI_RXVT_SHIFTED, final_byte); key && parameters->count == 0)
    return push(DecodedInput::extended(key->shift));
  if (const PcKey* key = find_final(CSI_FINALS, final_byte)) {
    // CSI 1;5A, and the older CSI 5A.
    int modifier = parameters->count >= 2 ? parameters->at(1, 1) : parameters->at(0, 1);
    if (parameters->count > 2) return unknown();
    return push(DecodedInput::extended(scan_code(*key, xterm_modifier(modifier))));
  }
  unknown();
}

void KeyDecoder::in_ss3(std::uint8_t byte, std::int64_t now_ms) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    collect(byte);
    return;
  }
  if (is_final_byte(byte)) {
    state_ = State::ground;
    finish_ss3(byte);
    return;
  }
  break_off(byte, now_ms);
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  auto unknown = [this] { push(DecodedInput::extended(UNKNOWN_SCAN_CODE)); };
  auto parameters = parse_parameters({parameters_, parameter_length_});
  if (overlong_ || !parameters) return unknown();
  // Old xterms put the modifier straight after the O: SS3 5A.
  Modifier modifier = xterm_modifier(parameters->count > 0 ? parameters->at(parameters->count - 1, 1) : 1);
  if (const PcKey* key = find_final(SS3_FINALS, final_byte))
    return push(DecodedInput::extended(scan_code(*key, modifier)));
  if (const PcKey* key = find_final(SS3_RXVT_CTRL, final_byte))
    return push(DecodedInput::extended(key->ctrl));
  for (const auto& entry : SS3_KEYPAD)
    if (entry.final_byte == final_byte) return push(DecodedInput::character(entry.character));
  unknown();
}

void KeyDecoder::in_linux_function(std::uint8_t byte, std::int64_t now_ms) {
  if (byte >= 'A' && byte <= 'E') {
    state_ = State::ground;
    push(DecodedInput::extended(LINUX_FUNCTION_KEYS[byte - 'A'].plain));
    return;
  }
  if (byte >= 0x20 && byte < 0x7F) {
    state_ = State::ground;
    push(DecodedInput::extended(UNKNOWN_SCAN_CODE));
    return;
  }
  break_off(byte, now_ms);
}

// The report's bytes may be anything, ESC and CR included: they are counted,
// never decoded. The whole report is one key the program knows nothing of.
void KeyDecoder::in_x10_mouse() {
  if (--mouse_bytes_left_ > 0) return;
  state_ = State::ground;
  push(DecodedInput::extended(UNKNOWN_SCAN_CODE));
}

// String bodies are not kept, only walked through, so they cost no memory
// however long they are. They end at ST (ESC \) or BEL, or when the input
// goes quiet for the sequence timeout.
void KeyDecoder::in_string(std::uint8_t byte) {
  if (byte == BEL) {
    state_ = State::ground;
  } else if (byte == ESC) {
    state_ = State::string_escape;
  }
}

void KeyDecoder::in_string_escape(std::uint8_t byte, std::int64_t now_ms) {
  if (byte == '\\') {
    state_ = State::ground;
    return;
  }
  // An ESC that is no ST ends the string all the same and begins what
  // follows, so that a string cut short cannot swallow the keys after it.
  state_ = State::escape;
  step(byte, now_ms);
}

void KeyDecoder::complete_on_timeout() {
  State was = state_;
  state_ = State::ground;
  switch (was) {
    case State::ground: return;
    case State::escape: push(DecodedInput::character(KEY_ESC)); return;
    case State::utf8: push(DecodedInput::bell()); return;
    case State::ss3:
      // ESC O on its own is Alt-Shift-O.
      if (parameter_length_ == 0 && !overlong_) return push(DecodedInput::extended(*alt_letter_scan_code('O')));
      push(DecodedInput::extended(UNKNOWN_SCAN_CODE));
      return;
    case State::csi:
    case State::linux_function:
    case State::x10_mouse: push(DecodedInput::extended(UNKNOWN_SCAN_CODE)); return;
    case State::string:
    case State::string_escape: return;
  }
}
