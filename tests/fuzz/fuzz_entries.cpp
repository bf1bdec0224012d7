#include "tests/fuzz/fuzz_entries.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "tests/oracles/application_file_check.h"
#include "tests/oracles/whole_program_run.h"
#include "screen/console.h"
#include "screen/scripted_console.h"
#include "session/drop_file.h"
#include "terminal/key_decoder.h"
#include "screen/text_memory.h"

namespace {

// Longer inputs find nothing new and only slow the fuzzer down.
constexpr std::size_t LONGEST_INPUT = std::size_t{1} << 16;

std::string_view as_text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), std::min(data.size(), LONGEST_INPUT)};
}

std::vector<DecodedInput> drain(KeyDecoder& decoder) {
  std::vector<DecodedInput> out;
  while (auto outcome = decoder.take()) out.push_back(*outcome);
  return out;
}

std::string describe(const DecodedInput& d) {
  if (d.kind == DecodedInput::Kind::bell) return "bell";
  return (d.key.extended ? "extended " : "key ") + std::to_string(d.key.code);
}

}  // namespace

std::string fuzz_key_decoder(std::span<const std::uint8_t> data) {
  if (data.size() < 3) return {};
  KeyDecoderOptions options{.utf8 = (data[0] & 1) != 0, .erase_character = data[1]};
  std::uint32_t split_seed = data[2] * 2654435761u + 1;
  std::string_view bytes = as_text(data.subspan(3));

  KeyDecoder whole(options);
  whole.feed(bytes, 0);
  whole.flush();
  std::vector<DecodedInput> expected = drain(whole);

  // The same bytes in pieces of 1 to 8, with the clock asked in between:
  // nothing times out, since no time passes.
  KeyDecoder split(options);
  for (std::size_t i = 0; i < bytes.size();) {
    split_seed = split_seed * 1103515245u + 12345u;
    std::size_t piece = 1 + (split_seed >> 16) % 8;
    split.feed(bytes.substr(i, piece), 0);
    split.expire(0);
    i += piece;
  }
  split.flush();
  std::vector<DecodedInput> pieces = drain(split);

  if (whole.pending_deadline() || split.pending_deadline()) return "something still pending after flush";
  for (std::size_t i = 0; i < std::max(expected.size(), pieces.size()); ++i) {
    if (i >= expected.size() || i >= pieces.size() || !(expected[i] == pieces[i]))
      return "split input decodes differently at outcome " + std::to_string(i) + ": " +
             (i < expected.size() ? describe(expected[i]) : "nothing") + " whole, " +
             (i < pieces.size() ? describe(pieces[i]) : "nothing") + " split";
  }
  // Once more with time passing between the pieces, so that sequences are
  // cut short and Esc stands alone: other keys, but valid ones all the same.
  KeyDecoder slow(options);
  std::int64_t now = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    split_seed = split_seed * 1103515245u + 12345u;
    std::size_t piece = 1 + (split_seed >> 16) % 8;
    slow.feed(bytes.substr(i, piece), now);
    now += (split_seed >> 8) % 300;
    slow.expire(now);
    i += piece;
  }
  slow.flush();
  std::vector<DecodedInput> timed = drain(slow);

  if (expected.size() > 2 * bytes.size() + 1 || timed.size() > 2 * bytes.size() + 1)
    return "more outcomes than bytes can make";
  expected.insert(expected.end(), timed.begin(), timed.end());
  for (const DecodedInput& d : expected) {
    if (d.kind == DecodedInput::Kind::bell && !(d.key == KeyEvent{})) return "a bell that carries a key";
    // A key code 0 would read as the first half of an extended key, and an
    // extended key's scan code is never 0.
    if (d.kind == DecodedInput::Kind::key && d.key.code == 0) return "an invalid key: " + describe(d);
  }
  return {};
}

std::string fuzz_line_input(std::span<const std::uint8_t> data) {
  if (data.size() < 3) return {};
  const std::size_t capacity = 1 + data[0] % 64;
  const CursorPos start{data[1] % SCREEN_COLUMNS, data[2] % SCREEN_ROWS};
  std::vector<KeyEvent> keys = keys_from_script(as_text(data.subspan(3)));

  SETMODE(3);
  // A screen of varied cells, so that a stray echo shows.
  for (int i = 0; i < SCREEN_CELLS; ++i)
    FARPTR[i] = make_cell(static_cast<std::uint8_t>(0xB0 + i % 3), static_cast<std::uint8_t>(1 + i % 15));
  CURSOR_AT(start.x, start.y);
  TextScreen before = text_screen;

  // Exactly `capacity` bytes of its own, so that the address sanitizer sees
  // the first byte stored beyond it.
  auto buffer = std::make_unique<char[]>(capacity);
  std::memset(buffer.get(), 'Z', capacity);
  {
    ScriptedConsole console;
    for (KeyEvent key : keys) key.extended ? console.extended(key.code) : console.key(key.code);
    try {
      read_line(buffer.get(), capacity);
    } catch (const ProgramEnd&) {
    }
  }

  // The line input's rules, applied to the keys up to the first Enter.
  std::string line;
  for (KeyEvent key : keys) {
    if (key.extended) continue;
    if (key.code == KEY_ENTER) break;
    if (key.code == KEY_BACKSPACE) {
      if (!line.empty()) line.pop_back();
    } else if (is_stored_text(key.code) && line.size() + 1 < capacity) {
      line += static_cast<char>(key.code);
    }
  }
  const void* end = std::memchr(buffer.get(), '\0', capacity);
  if (end == nullptr) return "no terminating zero within the buffer";
  const char* begin = buffer.get();
  std::string stored(begin, static_cast<const char*>(end));
  for (unsigned char c : stored)
    if (!is_stored_text(c)) return "a control byte " + std::to_string(c) + " stored";
  if (stored != line) return "stored \"" + stored + "\", typed \"" + line + "\"";

  const int first = cell_index(start.y, start.x);
  const bool room = first + static_cast<int>(capacity) < SCREEN_CELLS;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    if (cell_attribute(FARPTR[i]) != cell_attribute(before.cells[i])) return "the echo changed a colour";
    if (FARPTR[i] == before.cells[i]) continue;
    if (!is_stored_text(cell_character(FARPTR[i]))) return "the echo wrote a control byte";
    // Where the line has room before the screen's end, the echo stays on
    // the cells of the line.
    if (room && (i < first || i >= first + static_cast<int>(capacity) - 1))
      return "the echo wrote cell " + std::to_string(i) + " outside the line from " + std::to_string(first);
  }
  if (room) {
    for (std::size_t k = 0; k < stored.size(); ++k)
      if (cell_character(FARPTR[first + static_cast<int>(k)]) != static_cast<std::uint8_t>(stored[k]))
        return "the screen does not show the stored line";
  }
  return {};
}

std::string fuzz_whole_program(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  std::string_view rest = as_text(data.subspan(1));
  RunOptions options;
  options.directory_root = memory_directory_root();
  std::vector<KeyEvent> keys;
  if (data[0] & 1) {
    // Bit 5: a code page 437 terminal (raw bytes both ways); bit 6: resizes
    // to sizes taken from the first bytes.
    const bool cp437 = (data[0] & 0x20) != 0;
    keys = keys_from_terminal(rest, static_cast<std::size_t>((data[0] >> 1) % 16 + 1), !cp437);
    options.render = true;
    if (cp437) options.profile = {TerminalProfile::Glyphs::cp437, TerminalProfile::Colours::bbs};
    if ((data[0] & 0x40) != 0 && data.size() >= 3)
      options.resizes = {{data[1] % 301, data[2] % 101}, {80, 25}, {data[2] % 90, data[1] % 30}, {300, 100}};
  } else {
    keys = keys_from_script(rest);
  }
  return run_whole_program(keys, options).failure;
}

namespace {

// What is wrong with a drop file's values, or "".
std::string drop_file_values_broken(const DropFile& drop) {
  if (drop.time_left_seconds < 1 || drop.time_left_seconds > MAX_TIME_LEFT_SECONDS) return "time left out of range";
  if (drop.node < 0 || drop.node > MAX_NODE) return "node out of range";
  if (drop.handle < 0 || drop.handle > (1 << 20)) return "handle out of range";
  if (static_cast<int>(drop.comm_type) < 0 || static_cast<int>(drop.comm_type) > 2) return "comm type out of range";
  for (const std::string* name : {&drop.alias, &drop.real_name, &drop.bbs}) {
    if (name->size() > 80) return "a name longer than 80 bytes";
    for (char c : *name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a control byte in a name";
  }
  return {};
}

// The values read, or "refused: why".
std::string drop_file_reading(DropFileKind kind, std::string_view text, std::string& broken) {
  try {
    const DropFile drop = parse_drop_file(kind, text);
    broken = drop_file_values_broken(drop);
    return std::to_string(drop.node) + "|" + drop.alias + "|" + drop.real_name + "|" + drop.bbs + "|" +
           std::to_string(drop.time_left_seconds) + "|" + (drop.ansi ? "ansi" : "plain") + "|" +
           std::to_string(drop.handle) + "|" + std::to_string(static_cast<int>(drop.comm_type));
  } catch (const DropFileError& error) {
    return std::string("refused: ") + error.what();
  }
}

}  // namespace

std::string fuzz_drop_file(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  constexpr DropFileKind KINDS[] = {DropFileKind::door32_sys, DropFileKind::door_sys, DropFileKind::dorinfo_def,
                                    DropFileKind::chain_txt};
  const DropFileKind kind = KINDS[data[0] % 4];
  const std::string text(as_text(data.subspan(1)));
  std::string lf_text;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf_text += text[i];
  std::string broken;
  const std::string read = drop_file_reading(kind, text, broken);
  if (!broken.empty()) return broken;
  if (drop_file_reading(kind, lf_text, broken) != read) return "CR LF and LF line ends read differently";
  return broken;
}
