// xbin_embed: turns one of the group's pictures (an XBin file from images/)
// into a C++ source that defines its cells, and refuses a picture that does
// not fit its place on the screen.
//
//   xbin_embed --rule logo|farewell|question_banner|send_to|received --name NAME IN.xb OUT.cpp
//
// The pictures are redrawn by artists in their own ANSI editors, so every
// refusal names the file, the row and the column, and says what the place
// allows; nothing is written unless the whole picture passes. Rows and columns
// are counted from 0, as the program counts screen rows and columns.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int COLUMNS = 80;

// ---------------------------------------------------------------- pictures

struct CellBytes {
  std::uint8_t character;
  std::uint8_t attribute;
};

struct Picture {
  int rows = 0;
  std::vector<CellBytes> cells;  // rows * COLUMNS, row by row
  const CellBytes& at(int row, int column) const { return cells[static_cast<std::size_t>(row * COLUMNS + column)]; }
};

// Refusals are collected, not thrown, so that an artist sees every fault of a
// picture at once instead of one per build.
struct Faults {
  std::vector<std::string> list;
  void add(std::string text) { list.push_back(std::move(text)); }
  void at(int row, int column, const std::string& text) {
    add("row " + std::to_string(row) + ", column " + std::to_string(column) + ": " + text);
  }
  bool any() const { return !list.empty(); }
};

std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// ---------------------------------------------------------------- XBin reading

// XBin header: "XBIN", 0x1A, width and height (16-bit little endian), font
// height, flags. The cells follow as character, attribute pairs.
constexpr std::size_t HEADER_SIZE = 11;
constexpr std::uint8_t FLAG_PALETTE = 0x01;
constexpr std::uint8_t FLAG_FONT = 0x02;
constexpr std::uint8_t FLAG_COMPRESS = 0x04;
constexpr std::uint8_t FLAG_512_CHARS = 0x10;
constexpr std::size_t SAUCE_SIZE = 128;

unsigned read_u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<unsigned>(bytes[at] | (bytes[at + 1] << 8));
}

// Editors append a SAUCE record (the artist's name and title, 128 bytes that
// start with "SAUCE00", perhaps after an end-of-file byte and a comment
// block). It says nothing about the cells, so it is allowed and ignored.
bool ends_in_sauce(const std::vector<std::uint8_t>& bytes, std::size_t cells_end) {
  if (bytes.size() < cells_end + SAUCE_SIZE) return false;
  static const std::string tag = "SAUCE00";
  return std::equal(tag.begin(), tag.end(), bytes.end() - SAUCE_SIZE);
}

bool read_xbin(const std::vector<std::uint8_t>& bytes, int expected_rows, Picture& picture, Faults& faults) {
  if (bytes.size() < HEADER_SIZE || bytes[0] != 'X' || bytes[1] != 'B' || bytes[2] != 'I' || bytes[3] != 'N' ||
      bytes[4] != 0x1A) {
    faults.add("not an XBin file (it must start with \"XBIN\" and the byte 1A)");
    return false;
  }
  const unsigned width = read_u16(bytes, 5);
  const unsigned height = read_u16(bytes, 7);
  const std::uint8_t flags = bytes[10];
  if (flags & FLAG_COMPRESS) faults.add("the file is compressed; save it uncompressed");
  if (flags & FLAG_PALETTE) faults.add("the file carries its own palette; the program shows the standard 16 colours, so save it without one");
  if (flags & FLAG_FONT) faults.add("the file carries its own font; the program shows code page 437, so save it without one");
  if (flags & FLAG_512_CHARS) faults.add("the file uses 512 characters; the program has 256");
  if (width != COLUMNS) faults.add("it is " + std::to_string(width) + " columns wide; it must be 80");
  if (height != static_cast<unsigned>(expected_rows))
    faults.add("it is " + std::to_string(height) + " rows high; this picture must be " + std::to_string(expected_rows));
  if (faults.any()) return false;

  const std::size_t cells_end = HEADER_SIZE + static_cast<std::size_t>(expected_rows) * COLUMNS * 2;
  if (bytes.size() < cells_end) {
    faults.add("the file ends after " + std::to_string((bytes.size() - HEADER_SIZE) / 2) + " of its " +
               std::to_string(expected_rows * COLUMNS) + " cells");
    return false;
  }
  if (bytes.size() > cells_end && !ends_in_sauce(bytes, cells_end)) {
    faults.add(std::to_string(bytes.size() - cells_end) + " bytes follow the cells, and they are not a SAUCE record");
    return false;
  }
  picture.rows = expected_rows;
  for (std::size_t at = HEADER_SIZE; at < cells_end; at += 2) picture.cells.push_back({bytes[at], bytes[at + 1]});
  return true;
}

// ---------------------------------------------------------------- the rules

// A blank shows nothing: a space or an empty cell on a black background.
bool is_blank(CellBytes cell) {
  return (cell.character == 0x20 || cell.character == 0x00) && (cell.attribute & 0x70) == 0;
}
// The blank the mode set leaves, demanded where code draws next to the art.
bool is_plain_blank(CellBytes cell) { return cell.character == 0x20 && cell.attribute == 0x07; }
bool is_block_or_shade(std::uint8_t character) {
  return character == 0x20 || (character >= 0xB0 && character <= 0xB2) || (character >= 0xDB && character <= 0xDF);
}
bool is_half_block(std::uint8_t character) { return character >= 0xDC && character <= 0xDF; }

using AttributeSet = std::set<std::uint8_t>;

std::string describe(const AttributeSet& attributes) {
  std::string text;
  for (std::uint8_t attribute : attributes) text += (text.empty() ? "" : ", ") + hex2(attribute);
  return text;
}

// Art cells (anything not blank) may stand only where `art_allowed` says and
// only in the given attributes.
void check_art(const Picture& picture, const std::function<bool(int, int)>& art_allowed,
               const std::function<const AttributeSet&(int, int)>& attributes_at, Faults& faults) {
  for (int row = 0; row < picture.rows; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      const CellBytes cell = picture.at(row, column);
      if (is_blank(cell)) continue;
      if (!art_allowed(row, column)) {
        faults.at(row, column, "art where this picture must be blank (character " + hex2(cell.character) + ")");
        continue;
      }
      const AttributeSet& allowed = attributes_at(row, column);
      if (!allowed.count(cell.attribute))
        faults.at(row, column, "attribute " + hex2(cell.attribute) + "; here only " + describe(allowed));
    }
  }
}

// The logo of the main menu: rows 0-19, under the title row and above the
// buttons that code draws.
void check_logo(const Picture& picture, Faults& faults) {
  static const AttributeSet colours = {0x04, 0x0C, 0x08, 0x48, 0x4C};
  check_art(
      picture,
      [](int row, int column) {
        if (row == 0) return column == 72 || column == 73;
        if (row == 19) return column >= 66 && column <= 69;
        return column <= 77;
      },
      [](int, int) -> const AttributeSet& { return colours; }, faults);
  // The four cells of row 19 beside the title: two red half blocks, then two
  // dark grey ones.
  for (int column = 66; column <= 69; ++column) {
    const CellBytes cell = picture.at(19, column);
    const std::uint8_t wanted = column < 68 ? 0x04 : 0x08;
    if (!is_half_block(cell.character) || cell.attribute != wanted)
      faults.at(19, column, "must be a half block (DC-DF) in attribute " + hex2(wanted));
  }
}

// The farewell picture: art in rows 0-17, the signature at the right end of
// row 18, row 19 blank above the thank-you line.
void check_farewell(const Picture& picture, Faults& faults) {
  static const AttributeSet colours = {0x07, 0x08, 0x04, 0x48, 0x44};
  static const AttributeSet greys = {0x07, 0x08};
  check_art(
      picture, [](int row, int column) { return row < 18 || (row == 18 && column >= 62); },
      [](int row, int) -> const AttributeSet& { return row == 18 ? greys : colours; }, faults);
  for (int column = 0; column < COLUMNS; ++column)
    if (!is_plain_blank(picture.at(19, column))) faults.at(19, column, "row 19 must be spaces in attribute 07");
}

// The question screen's banner: blocks and shades only, and a colour scheme
// counted cell by cell.
void check_question_banner(const Picture& picture, Faults& faults) {
  static const std::array<std::pair<std::uint8_t, int>, 5> scheme = {
      {{0x08, 269}, {0x04, 223}, {0x07, 112}, {0x78, 112}, {0x77, 4}}};
  std::array<int, 256> counts{};
  for (int row = 0; row < picture.rows; ++row) {
    for (int column = 0; column < COLUMNS; ++column) {
      const CellBytes cell = picture.at(row, column);
      if (!is_block_or_shade(cell.character))
        faults.at(row, column, "character " + hex2(cell.character) + "; the banner holds only blanks, B0-B2 and DB-DF");
      ++counts[cell.attribute];
    }
  }
  int in_scheme = 0;
  for (const auto& [attribute, wanted] : scheme) {
    in_scheme += counts[attribute];
    if (counts[attribute] != wanted)
      faults.add(std::to_string(counts[attribute]) + " cells in attribute " + hex2(attribute) + "; the banner needs " +
                 std::to_string(wanted));
  }
  if (in_scheme != picture.rows * COLUMNS)
    faults.add(std::to_string(picture.rows * COLUMNS - in_scheme) +
               " cells in attributes outside the banner's scheme (08, 04, 07, 78, 77)");
}

// The closing pictures: art in columns 5-46, the contact block that code
// writes from column 57 on, so everything right of the art stays plain.
bool in_closing_art(int, int column) { return column >= 5 && column <= 46; }

void check_closing_plain(const Picture& picture, Faults& faults) {
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < COLUMNS; ++column)
      if (!in_closing_art(row, column) && !is_plain_blank(picture.at(row, column)))
        faults.at(row, column, "outside the art (columns 5-46) every cell must be a space in attribute 07");
}

// The send-to picture: greys and red, and in row 8 two accents.
void check_send_to(const Picture& picture, Faults& faults) {
  static const AttributeSet colours = {0x07, 0x08, 0x04};
  static const AttributeSet row_8_colours = {0x07, 0x08, 0x04, 0x48, 0x78};
  check_art(
      picture, in_closing_art,
      [](int row, int) -> const AttributeSet& { return row == 8 ? row_8_colours : colours; }, faults);
  check_closing_plain(picture, faults);
  // Row 8 carries exactly one cell of each of the two accents.
  for (std::uint8_t accent : {std::uint8_t{0x48}, std::uint8_t{0x78}}) {
    int found = 0;
    for (int column = 0; column < COLUMNS; ++column) found += picture.at(8, column).attribute == accent;
    if (found != 1)
      faults.add("row 8 has " + std::to_string(found) + " cells in attribute " + hex2(accent) + "; it needs exactly one");
  }
}

// The received picture, in the send-to picture's place under the door
// wrapper: the same greys and reds, and light red, in any of their pairs.
void check_received(const Picture& picture, Faults& faults) {
  static const AttributeSet colours = {0x07, 0x08, 0x04, 0x0C, 0x48, 0x4C, 0x78};
  check_art(picture, in_closing_art, [](int, int) -> const AttributeSet& { return colours; }, faults);
  check_closing_plain(picture, faults);
}

struct Rule {
  const char* name;
  int rows;
  void (*check)(const Picture&, Faults&);
};

// One line per picture: its name on the command line, its height, its check.
constexpr Rule RULES[] = {
    {"logo", 20, check_logo},
    {"farewell", 20, check_farewell},
    {"question_banner", 9, check_question_banner},
    {"send_to", 10, check_send_to},
    {"received", 10, check_received},
};

void check_attribute_bit_7(const Picture& picture, Faults& faults) {
  for (int row = 0; row < picture.rows; ++row)
    for (int column = 0; column < COLUMNS; ++column)
      if (picture.at(row, column).attribute & 0x80)
        faults.at(row, column, "attribute " + hex2(picture.at(row, column).attribute) +
                                   " has bit 7 set (blink or bright background), which the screen does not have");
}

// ---------------------------------------------------------------- writing

std::string cpp_source(const Picture& picture, const std::string& name, const std::string& source_file,
                       const Rule& rule) {
  std::ostringstream out;
  out << "// Generated by xbin_embed from " << source_file << "; edit the picture, not this file.\n"
      << "#include \"images/pictures.h\"\n\n"
      << "namespace images {\n\n"
      << "const Cell " << name << "[" << rule.rows << " * 80] = {\n";
  for (int row = 0; row < picture.rows; ++row) {
    out << "    // row " << row << "\n";
    for (int column = 0; column < COLUMNS; ++column) {
      const CellBytes cell = picture.at(row, column);
      out << (column % 10 == 0 ? "    " : " ") << "0x" << hex2(cell.attribute) << hex2(cell.character) << ",";
      if (column % 10 == 9) out << "\n";
    }
  }
  out << "};\n\n}  // namespace images\n";
  return out.str();
}

int usage() {
  std::fprintf(stderr, "usage: xbin_embed --rule logo|farewell|question_banner|send_to|received --name NAME IN.xb OUT.cpp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rule_name, name, input, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rule" && i + 1 < argc) {
      rule_name = argv[++i];
    } else if (arg == "--name" && i + 1 < argc) {
      name = argv[++i];
    } else if (input.empty()) {
      input = arg;
    } else if (output.empty()) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (name.empty() || input.empty() || output.empty()) return usage();
  const Rule* rule = nullptr;
  for (const Rule& candidate : RULES)
    if (rule_name == candidate.name) rule = &candidate;
  if (!rule) {
    std::fprintf(stderr, "xbin_embed: unknown rule \"%s\"\n", rule_name.c_str());
    return usage();
  }

  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", input.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  Picture picture;
  Faults faults;
  if (read_xbin(bytes, rule->rows, picture, faults)) {
    check_attribute_bit_7(picture, faults);
    rule->check(picture, faults);
  }
  if (faults.any()) {
    std::fprintf(stderr, "%s: this picture cannot be the %s:\n", input.c_str(), rule->name);
    constexpr std::size_t shown = 20;
    for (std::size_t i = 0; i < faults.list.size() && i < shown; ++i)
      std::fprintf(stderr, "  %s\n", faults.list[i].c_str());
    if (faults.list.size() > shown) std::fprintf(stderr, "  ... and %zu more\n", faults.list.size() - shown);
    return 1;
  }

  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << cpp_source(picture, name, std::filesystem::path(input).filename().string(), *rule);
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot be written\n", output.c_str());
    std::remove(output.c_str());
    return 1;
  }
  return 0;
}
