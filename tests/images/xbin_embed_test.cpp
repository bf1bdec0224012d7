// The picture embedder run as the build runs it, on small pictures in a
// temporary directory: each breaks one rule and must stop the build with a
// message that names the fault, and must leave no generated file behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "screen/pc_vocabulary.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t BLOCK = BLOCK_FULL, LOWER = BLOCK_LOWER_HALF, UPPER = BLOCK_UPPER_HALF;

// A picture as the tool reads it: the header fields and the cells.
struct Xbin {
  std::string magic = "XBIN";
  unsigned width = 80;
  unsigned height = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint8_t> cells;  // character, attribute, ...
  std::vector<std::uint8_t> trailer;

  // Counts 80 columns to a row whatever width says, and checks no bounds: cells must already reach
  // the place, as blank_picture sees to. Row 19, column 66 is cell 1586, so its character is at
  // byte 3172 and its attribute at 3173.
  void put(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    const std::size_t at = static_cast<std::size_t>(row * 80 + column) * 2;
    cells[at] = character;
    cells[at + 1] = attribute;
  }
  // Writes the header fields as they stand, without matching them to the cells, so that a test can
  // make the two disagree. Width and height go out low byte first: 80 becomes 50 00.
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    out.insert(out.end(), {0x1A, static_cast<std::uint8_t>(width),
                                     static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(height >> 8), 16, flags});
    out.insert(out.end(), cells.begin(), cells.end());
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
  }
};

Xbin blank_picture(unsigned rows) {
  Xbin picture;
  picture.height = rows;
  // Spaces in attribute 07; 20 rows make 1600 cells, or 3200 bytes.
  for (unsigned i = 0; i < rows * 80; ++i) picture.cells.insert(picture.cells.end(), {0x20, LIGHT_GREY});
  return picture;
}

// The smallest picture that each rule accepts.
Xbin good_logo() {
  // Some cells sit right beside a place the rule refuses: row 0 may hold art at column 72 but not
  // at 71, and column 77 may hold it but 78 may not. In row 19 columns 66 and 67 are red half
  // blocks, 68 and 69 dark grey ones; BAD_CASES breaks this pattern in both colour and character.
  Xbin picture = blank_picture(20);
  for (int column = 66; column <= 69; ++column) picture.put(19, column, UPPER, column < 68 ? RED : DARK_GREY);
  picture.put(0, 72, LOWER, LIGHT_RED);
  picture.put(5, 0, 0xB1, 0x4C);
  picture.put(18, 77, BLOCK, DARK_GREY);
  return picture;
}
Xbin good_farewell() {
  Xbin picture = blank_picture(20);
  picture.put(17, 0, 0xB0, 0x44);
  // Column 62 is as far left as the signature may go, since art at 61 is refused; 79 is the last
  // column of the row.
  picture.put(18, 62, 'v', LIGHT_GREY);
  picture.put(18, 79, 'x', DARK_GREY);
  return picture;
}
Xbin good_banner() {
  Xbin picture = blank_picture(9);
  // The counts are exact and add up to 269 + 223 + 112 + 112 + 4 = 720, which is all of the 9 rows
  // of 80. Changing one count means changing another, or put runs past the cells or leaves some in
  // the blank attribute.
  const std::pair<std::uint8_t, int> scheme[] = {{0x08, 269}, {0x04, 223}, {0x07, 112}, {0x78, 112}, {0x77, 4}};
  int cell = 0;
  // The colours run on across row ends: the first 269 cells fill rows 0 to 2 and row 3 up to
  // column 28, so red starts at row 3, column 29. Within a colour, spaces and B1 take turns, so
  // both characters are tried in each.
  for (auto [attribute, count] : scheme)
    for (int i = 0; i < count; ++i, ++cell) picture.put(cell / 80, cell % 80, i % 2 ? 0xB1 : 0x20, attribute);
  return picture;
}
Xbin good_send_to() {
  Xbin picture = blank_picture(10);
  // Columns 5 and 46 are the two ends of the art area. Row 8 holds its two accents, exactly one
  // cell in 48 and one in 78; a second one or a missing one is refused.
  picture.put(0, 5, BLOCK, LIGHT_GREY);
  picture.put(8, 10, 0xB0, 0x48);
  picture.put(8, 11, 0xB0, 0x78);
  picture.put(9, 46, 'n', DARK_GREY);
  return picture;
}
// The received picture has no accents it must carry, and light red besides.
Xbin good_received() {
  Xbin picture = blank_picture(10);
  picture.put(0, 5, BLOCK, LIGHT_GREY);
  picture.put(4, 24, UPPER, 0x4C);
  picture.put(9, 46, 'n', DARK_GREY);
  return picture;
}

class XbinEmbed : public ::testing::Test {
 protected:
  // The process number keeps test programs running at the same time out of each other's files.
  // Within one program the tests reuse the directory in turn.
  fs::path dir = fs::temp_directory_path() / ("xbin_embed_test_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }

  // status is what std::system returned, not a plain exit code, so tests only compare it with 0.
  // wrote_output tells a missing file from an empty one, as output is empty for both.
  struct Run {
    int status;
    std::string message;
    bool wrote_output;
    std::string output;
  };
  // Writes the picture, runs the tool through the shell with its error output sent to a file, and
  // reads back message and result. The file names are the same for each call, so a run replaces
  // the one before.
  Run embed(const std::string& rule, const Xbin& picture) {
    {
      // The inner block closes the stream, so the bytes are on disk before the tool opens the
      // file.
      std::ofstream out(dir / "in.xb", std::ios::binary);
      const auto bytes = picture.bytes();
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A test may run the tool many times; an output left from an earlier run would make
    // wrote_output true for one that wrote nothing.
    fs::remove(dir / "out.cpp");
    const std::string command = std::string(XBIN_EMBED) + " --rule " + rule + " --name picture " +
                                (dir / "in.xb").string() + " " + (dir / "out.cpp").string() + " 2> " +
                                (dir / "err.txt").string();
    const int status = std::system(command.c_str());
    std::ifstream err(dir / "err.txt"), out(dir / "out.cpp");
    return {status, std::string(std::istreambuf_iterator<char>(err), {}), fs::exists(dir / "out.cpp"),
            std::string(std::istreambuf_iterator<char>(out), {})};
  }
};

TEST_F(XbinEmbed, WritesTheCellsOfAGoodPictureAsAttributeHighCharacterLow) {
  Xbin logo = good_logo();
  // What editors append: an end-of-file byte and a SAUCE record.
  logo.trailer.push_back(0x1A);
  const std::string sauce = "SAUCE00Morvex logo";
  logo.trailer.insert(logo.trailer.end(), sauce.begin(), sauce.end());
  // One end-of-file byte and a 128-byte record: the 18 characters of text are padded with 110
  // zeros. This tail must be accepted, while the three stray bytes of junk_after_cells must not.
  logo.trailer.resize(1 + 128, 0);
  const Run run = embed("logo", logo);
  ASSERT_EQ(run.status, 0) << run.message;
  EXPECT_NE(run.output.find("#include \"images/pictures.h\""), std::string::npos);
  EXPECT_NE(run.output.find("const Cell picture[20 * 80] = {"), std::string::npos);
  // Every cell in order, attribute in the high byte.
  std::vector<unsigned> written;
  // Only four upper-case hex digits with a comma after them count as a cell, so other numbers in
  // the generated source, such as the array size, are passed over.
  const std::regex cell("0x([0-9A-F]{4}),");
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), cell); it != std::sregex_iterator(); ++it)
    written.push_back(static_cast<unsigned>(std::stoul((*it)[1], nullptr, 16)));
  std::vector<unsigned> expected;
  // The shift binds tighter than the bar, so this is character | (attribute << 8): a light grey
  // space is 0x0720, and the B1 in attribute 4C at row 5, column 0 is 0x4CB1.
  for (std::size_t i = 0; i < logo.cells.size(); i += 2) expected.push_back(logo.cells[i] | logo.cells[i + 1] << 8);
  EXPECT_EQ(written, expected);
  // For the other rules acceptance is enough. The second embed call only runs when the check
  // fails, to fetch the message.
  for (const auto& [rule, picture] : {std::pair{"farewell", good_farewell()}, std::pair{"question_banner", good_banner()},
                                      std::pair{"send_to", good_send_to()}, std::pair{"received", good_received()}})
    EXPECT_EQ(embed(rule, picture).status, 0) << rule << ": " << embed(rule, picture).message;
}

struct BadCase {
  const char* name;
  const char* rule;
  // A function, so that the picture is built when its case runs and not while the table is set up.
  std::function<Xbin()> picture;
  const char* message;  // a part of what the artist must be told
};

// Takes the picture by value, so the change is made to a copy that belongs to the one case.
Xbin with(Xbin picture, const std::function<void(Xbin&)>& change) {
  change(picture);
  return picture;
}

// Each case starts from an accepted picture, so the refusal comes from the change made. Some
// numbers are chosen to leave other things intact: 40 by 40 is still 1600 cells, so only the width
// is wrong, and 1598 bytes are 799 whole cells of 800. Where a change upsets two things, the text
// names the one to be reported: recolouring a banner cell leaves 268 in 08 and also makes 224 in
// 04. send_to_accent_in_row_7 first overwrites the accent in row 8, then puts it one row higher.
const BadCase BAD_CASES[] = {
    // The file itself.
    {"not_xbin", "logo", [] { return with(good_logo(), [](Xbin& p) { p.magic = "BIN!"; }); }, "not an XBin file"},
    {"compressed", "logo", [] { return with(good_logo(), [](Xbin& p) { p.flags = 0x04; }); }, "compressed"},
    {"own_palette", "logo", [] { return with(good_logo(), [](Xbin& p) { p.flags = 0x01; }); }, "palette"},
    {"not_80_wide", "logo",
     [] { return with(good_logo(), [](Xbin& p) { p.width = 40, p.height = 40; }); }, "40 columns wide"},
    {"wrong_height", "farewell", [] { return with(good_farewell(), [](Xbin& p) { p.height = 21; }); },
     "21 rows high; this picture must be 20"},
    {"truncated", "send_to", [] { return with(good_send_to(), [](Xbin& p) { p.cells.resize(1598); }); },
     "ends after 799 of its 800 cells"},
    {"junk_after_cells", "send_to", [] { return with(good_send_to(), [](Xbin& p) { p.trailer = {1, 2, 3}; }); },
     "3 bytes follow the cells"},
    {"attribute_bit_7", "farewell", [] { return with(good_farewell(), [](Xbin& p) { p.put(3, 4, BLOCK, 0x84); }); },
     "row 3, column 4: attribute 84 has bit 7 set"},
    // The logo.
    {"logo_art_in_row_0", "logo", [] { return with(good_logo(), [](Xbin& p) { p.put(0, 71, LOWER, RED); }); },
     "row 0, column 71: art where this picture must be blank"},
    {"logo_art_in_column_78", "logo", [] { return with(good_logo(), [](Xbin& p) { p.put(9, 78, BLOCK, RED); }); },
     "row 9, column 78: art"},
    {"logo_light_grey_block", "logo", [] { return with(good_logo(), [](Xbin& p) { p.put(4, 4, BLOCK, LIGHT_GREY); }); },
     "row 4, column 4: attribute 07; here only 04, 08, 0C, 48, 4C"},
    {"logo_red_background_blank", "logo", [] { return with(good_logo(), [](Xbin& p) { p.put(4, 4, 0x20, 0x40); }); },
     "row 4, column 4: attribute 40"},
    {"logo_row_19_colours_swapped", "logo",
     [] { return with(good_logo(), [](Xbin& p) { p.put(19, 68, UPPER, RED); }); },
     "row 19, column 68: must be a half block (DC-DF) in attribute 08"},
    {"logo_row_19_full_block", "logo", [] { return with(good_logo(), [](Xbin& p) { p.put(19, 66, BLOCK, RED); }); },
     "row 19, column 66: must be a half block"},
    {"logo_row_19_art_under_title", "logo",
     [] { return with(good_logo(), [](Xbin& p) { p.put(19, 40, UPPER, RED); }); }, "row 19, column 40: art"},
    // The farewell.
    {"farewell_signature_too_far_left", "farewell",
     [] { return with(good_farewell(), [](Xbin& p) { p.put(18, 61, 'v', LIGHT_GREY); }); }, "row 18, column 61: art"},
    {"farewell_red_signature", "farewell",
     [] { return with(good_farewell(), [](Xbin& p) { p.put(18, 70, 'r', RED); }); },
     "row 18, column 70: attribute 04; here only 07, 08"},
    {"farewell_light_red", "farewell", [] { return with(good_farewell(), [](Xbin& p) { p.put(2, 2, BLOCK, LIGHT_RED); }); },
     "row 2, column 2: attribute 0C"},
    {"farewell_row_19_not_plain", "farewell",
     [] { return with(good_farewell(), [](Xbin& p) { p.put(19, 0, 0x20, DARK_GREY); }); },
     "row 19, column 0: row 19 must be spaces in attribute 07"},
    // The question banner.
    {"banner_letter", "question_banner",
     [] { return with(good_banner(), [](Xbin& p) { p.put(0, 0, 'A', DARK_GREY); }); }, "row 0, column 0: character 41"},
    {"banner_one_cell_recoloured", "question_banner",
     [] { return with(good_banner(), [](Xbin& p) { p.put(0, 0, 0x20, RED); }); },
     "268 cells in attribute 08; the banner needs 269"},
    {"banner_colour_outside_scheme", "question_banner",
     [] { return with(good_banner(), [](Xbin& p) { p.put(8, 79, 0x20, LIGHT_RED); }); },
     "1 cells in attributes outside the banner's scheme"},
    // The send-to picture.
    {"send_to_art_in_contact_block", "send_to",
     [] { return with(good_send_to(), [](Xbin& p) { p.put(1, 57, 'B', LIGHT_RED); }); }, "row 1, column 57: art"},
    {"send_to_blank_not_plain", "send_to",
     [] { return with(good_send_to(), [](Xbin& p) { p.put(3, 60, 0x20, DARK_GREY); }); },
     "row 3, column 60: outside the art (columns 5-46)"},
    {"send_to_second_accent", "send_to",
     [] { return with(good_send_to(), [](Xbin& p) { p.put(8, 20, 0xB0, 0x48); }); },
     "row 8 has 2 cells in attribute 48; it needs exactly one"},
    {"send_to_accent_in_row_7", "send_to",
     [] { return with(good_send_to(), [](Xbin& p) { p.put(8, 11, BLOCK, LIGHT_GREY), p.put(7, 11, 0xB0, 0x78); }); },
     "row 8 has 0 cells in attribute 78"},
    // The received picture, in the same place.
    {"received_art_in_contact_block", "received",
     [] { return with(good_received(), [](Xbin& p) { p.put(0, 58, 'F', DARK_GREY); }); }, "row 0, column 58: art"},
    {"received_colour_of_no_closing_picture", "received",
     [] { return with(good_received(), [](Xbin& p) { p.put(5, 20, BLOCK, WHITE); }); },
     "row 5, column 20: attribute 0F"},
};

TEST_F(XbinEmbed, RefusesAPictureThatBreaksItsRule) {
  // All cases share one test; the trace adds the case's name to a failure, and EXPECT lets the
  // remaining cases run.
  for (const BadCase& bad : BAD_CASES) {
    SCOPED_TRACE(bad.name);
    const Run run = embed(bad.rule, bad.picture());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.message.find(bad.message), std::string::npos) << run.message;
    // embed removed any earlier output, so a file found here was written by the refused run
    // itself.
    EXPECT_FALSE(run.wrote_output);
  }
}

}  // namespace
