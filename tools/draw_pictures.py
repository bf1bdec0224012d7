#!/usr/bin/env python3
"""A starting aid for the group's pictures, nothing more.

It drew the first versions of images/*.xb from letter shapes typed below. The
.xb files are the pictures: an artist redraws them in an ANSI editor and the
build embeds whatever they then hold. Running this again overwrites such
work, so it writes to the directory given on the command line (default: the
current one), never into images/ unless told so.

    python3 tools/draw_pictures.py /tmp/art && ansilove -o /tmp/art/logo.png /tmp/art/logo.xb
"""
import os
import struct
import sys

BLANK = (0x20, 0x07)
FULL, LOWER, UPPER, LIGHT, MEDIUM, DARK = 0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2


class Canvas:
    def __init__(self, rows):
        self.rows = rows
        self.cells = [[BLANK] * 80 for _ in range(rows)]

    def put(self, row, column, character, attribute):
        if 0 <= row < self.rows and 0 <= column < 80:
            self.cells[row][column] = (character, attribute)

    def text(self, row, column, text, attribute):
        for i, ch in enumerate(text):
            self.put(row, column + i, ord(ch), attribute)

    def get(self, row, column):
        return self.cells[row][column]


def sauce(title, rows):
    """The SAUCE record that ANSI editors and viewers show as the credits."""
    record = b"SAUCE00"
    record += title.encode().ljust(35)[:35]
    record += b"Velloran".ljust(20)
    record += b"Morvex".ljust(20)
    record += b"19960301"
    record += struct.pack("<I", 0)            # file size, not needed
    record += bytes([6, 0])                   # data type XBin, file type 0
    record += struct.pack("<HHHH", 80, rows, 0, 0)
    record += bytes([0, 0])                   # no comments, no flags
    record += b"\0" * 22
    assert len(record) == 128
    return b"\x1a" + record


def write_xb(path, canvas, title):
    data = b"XBIN\x1a" + struct.pack("<HHBB", 80, canvas.rows, 16, 0)
    for row in canvas.cells:
        for character, attribute in row:
            assert attribute < 0x80
            data += bytes([character, attribute])
    with open(path, "wb") as out:
        out.write(data + sauce(title, canvas.rows))


# ---------------------------------------------------------------- pixel shapes
# A shape is typed one text row per screen row: '#' full cell, '^' upper half,
# 'v' lower half, ' ' empty. It becomes a mask of half-cell pixels.

def shape_pixels(lines):
    pixels = set()
    for row, line in enumerate(lines):
        for column, ch in enumerate(line):
            if ch in "#^":
                pixels.add((2 * row, column))
            if ch in "#v":
                pixels.add((2 * row + 1, column))
    return pixels


# ---------------------------------------------------------------- the logo
# MORVEX in block letters 12 cells wide and 11 rows high, lit from above:
# light red at the top, red through the middle, sinking into dark grey at the
# foot, with a dark grey drop shadow and red drips running off the letters.

LETTERS = {
    "M": ["###v    v###",
          "####v  v####",
          "#####vv#####",
          "###^####^###",
          "###  ^^  ###",
          "###      ###",
          "###      ###",
          "###      ###",
          "###      ###",
          "###      ###",
          "^^^      ^^^"],
    "O": ["v#########v",
          "####^^^####",
          "###     ###",
          "###     ###",
          "###     ###",
          "###     ###",
          "###     ###",
          "###     ###",
          "###     ###",
          "###########",
          " ^^^^^^^^^ "],
    "R": ["########v  ",
          "##########v",
          "###^^^^^###",
          "###     ###",
          "###vvvvv###",
          "#########^ ",
          "###^^^^###v",
          "###     ###",
          "###     ###",
          "###     ###",
          "^^^     ^^^"],
    "V": ["###     ###",
          "###     ###",
          "###     ###",
          "###     ###",
          "###v   v###",
          "^###   ###^",
          " ###v v### ",
          " ^### ###^ ",
          "  ###v###  ",
          "  ^#####^  ",
          "    ^^^    "],
    "E": ["###########",
          "###^^^^^^^^",
          "###        ",
          "###        ",
          "###vvvvvv  ",
          "#########  ",
          "###        ",
          "###        ",
          "###        ",
          "###########",
          "^^^^^^^^^^^"],
    "X": ["###     ###",
          "^###   ###^",
          " ^### ###^ ",
          "  ^#####^  ",
          "    ###    ",
          "    ###    ",
          "  v#####v  ",
          " v### ###v ",
          "v###   ###v",
          "###     ###",
          "^^^     ^^^"],
}

# The face of a letter row by row: (character, attribute) for a full cell,
# and the plain colour used where only half the cell is letter.
FACE = [
    ((FULL, 0x0C), 0x0C),
    ((DARK, 0x4C), 0x0C),
    ((MEDIUM, 0x4C), 0x0C),
    ((LIGHT, 0x4C), 0x04),
    ((FULL, 0x04), 0x04),
    ((FULL, 0x04), 0x04),
    ((FULL, 0x04), 0x04),
    ((LIGHT, 0x48), 0x04),
    ((MEDIUM, 0x48), 0x04),
    ((LIGHT, 0x48), 0x04),
    ((FULL, 0x04), 0x04),
]

LETTER_TOP = 2          # screen row of the letters' first row
LETTER_COLUMNS = [0, 14, 27, 40, 53, 66]


# Drips running off the foot of the letters: first column, red columns, dark
# grey columns on their right, and the pixel row (two to a screen row) of the
# last pixel. The longest runs off the X down into the title row.
DRIPS = [
    (1, 2, 0, 29),
    (9, 1, 1, 27),
    (15, 2, 1, 33),
    (21, 1, 0, 26),
    (28, 1, 1, 31),
    (35, 2, 0, 27),
    (44, 2, 1, 35),
    (54, 2, 1, 29),
    (59, 1, 1, 31),
    (66, 2, 2, 38),
    (75, 1, 0, 27),
]
# Single drops below some drips: column, width, pixel row of their top.
DROPS = [(1, 2, 32), (15, 2, 36), (28, 1, 34), (59, 1, 34)]


def draw_logo():
    canvas = Canvas(20)
    face = set()       # (pixel row, column) of letter
    for letter, left in zip("MORVEX", LETTER_COLUMNS):
        for py, px in shape_pixels(LETTERS[letter]):
            face.add((py + 2 * LETTER_TOP, px + left))
    foot = 2 * LETTER_TOP + 21
    red, grey = set(), set()
    for left, reds, greys, last in DRIPS:
        # The drip swells where it leaves the letter.
        red.update((foot, left + i) for i in range(-1, reds + 1))
        for py in range(foot, last + 1):
            red.update((py, left + i) for i in range(reds))
            grey.update((py, left + reds + i) for i in range(greys))
    for left, width, top in DROPS:
        for py in (top, top + 1):
            red.update((py, left + i) for i in range(width))
    shadow = ({(py + 1, px + 1) for py, px in face} - face) | grey
    for row in range(20):
        for column in range(80):
            top, bottom = (2 * row, column), (2 * row + 1, column)
            glyph_row = min(max(row - LETTER_TOP, 0), 10)
            (full_cell, half_colour) = FACE[glyph_row]
            if top in face and bottom in face:
                lit_edge = (2 * row, column - 1) not in face and full_cell == (FULL, 0x04)
                # The left edge of a stroke catches the light.
                canvas.put(row, column, *((LIGHT, 0x4C) if lit_edge else full_cell))
            elif top in face:
                if bottom in red:
                    canvas.put(row, column, UPPER, 0x48 if half_colour == 0x08 else 0x04)
                elif bottom in shadow and half_colour == 0x04:
                    canvas.put(row, column, LOWER, 0x48)
                else:
                    canvas.put(row, column, UPPER, half_colour)
            elif bottom in face:
                if top in shadow and half_colour == 0x04:
                    canvas.put(row, column, UPPER, 0x48)
                else:
                    canvas.put(row, column, LOWER, half_colour)
            elif top in red and bottom in red:
                canvas.put(row, column, FULL, 0x04)
            elif top in red:
                canvas.put(row, column, UPPER, 0x48 if bottom in shadow else 0x04)
            elif bottom in red:
                canvas.put(row, column, LOWER, 0x48 if top in shadow else 0x04)
            elif top in shadow and bottom in shadow:
                canvas.put(row, column, FULL, 0x08)
            elif top in shadow:
                canvas.put(row, column, UPPER, 0x08)
            elif bottom in shadow:
                canvas.put(row, column, LOWER, 0x08)
    # A glint in the notch of the X, the one cell pair that reaches row 0.
    canvas.put(0, 72, LOWER, 0x0C)
    canvas.put(0, 73, LOWER, 0x08)
    canvas.put(1, 71, UPPER, 0x08)
    canvas.put(1, 72, FULL, 0x0C)
    canvas.put(1, 73, DARK, 0x48)
    canvas.put(1, 74, UPPER, 0x08)
    canvas.put(2, 72, UPPER, 0x04)
    canvas.put(2, 73, UPPER, 0x08)
    # The artist's tag, small and dark, under the X.
    canvas.text(13, 72, "vln", 0x08)
    return canvas


# ---------------------------------------------------------------- letters
# The same block letters serve the farewell; these are its extra glyphs.
LETTERS.update({
    "L": ["###        "] * 9 + ["###########",
                                 "^^^^^^^^^^^"],
    "A": ["v#########v",
          "####^^^####",
          "###     ###",
          "###     ###",
          "###vvvvv###",
          "###########",
          "###^^^^^###",
          "###     ###",
          "###     ###",
          "###     ###",
          "^^^     ^^^"],
    "T": ["###########",
          "^^^^###^^^^"] + ["    ###    "] * 8 + ["    ^^^    "],
    "!": ["###"] * 7 + ["^^^", "   ", "###", "^^^"],
})


def word_pixels(word, columns, top_row):
    pixels = set()
    for letter, left in zip(word, columns):
        for py, px in shape_pixels(LETTERS[letter]):
            pixels.add((py + 2 * top_row, px + left))
    return pixels


# ---------------------------------------------------------------- farewell
# "LATER!" in grey letters dipped in red, over its own reflection.

FAREWELL_FACE = [
    ((FULL, 0x07), 0x07),
    ((FULL, 0x07), 0x07),
    ((DARK, 0x07), 0x07),
    ((MEDIUM, 0x07), 0x07),
    ((FULL, 0x08), 0x08),
    ((DARK, 0x48), 0x08),
    ((MEDIUM, 0x48), 0x08),
    ((LIGHT, 0x48), 0x04),
    ((LIGHT, 0x44), 0x04),
    ((FULL, 0x04), 0x04),
    ((FULL, 0x04), 0x04),
]
FAREWELL_TOP = 2


def draw_farewell():
    canvas = Canvas(20)
    columns = [6, 19, 32, 45, 58, 71]
    face = word_pixels("LATER!", columns, FAREWELL_TOP)
    foot = 2 * FAREWELL_TOP + 21           # first pixel row below the letters
    mirror = {(2 * foot - py - 1, px) for py, px in face}
    for row in range(18):
        glyph_row = min(max(row - FAREWELL_TOP, 0), 10)
        full_cell, half_colour = FAREWELL_FACE[glyph_row]
        for column in range(80):
            top, bottom = (2 * row, column), (2 * row + 1, column)
            if top in face and bottom in face:
                canvas.put(row, column, *full_cell)
            elif top in face or bottom in face:
                canvas.put(row, column, UPPER if top in face else LOWER, half_colour)
            elif row >= 13:
                # The reflection fades out row by row.
                fade = [DARK, MEDIUM, LIGHT, LIGHT, LIGHT][row - 13]
                if top in mirror and bottom in mirror:
                    canvas.put(row, column, fade, 0x08)
                elif (top in mirror or bottom in mirror) and row < 15:
                    canvas.put(row, column, UPPER if top in mirror else LOWER, 0x08)
    # A rule above the word, red in the middle and fading to grey.
    for column in range(2, 78):
        distance = abs(column - 39.5)
        attribute = 0x04 if distance < 24 else 0x08
        character = LOWER if distance < 34 else LIGHT
        canvas.put(0, column, character, attribute)
    canvas.text(18, 63, "velloran", 0x07)
    canvas.text(18, 71, "/", 0x08)
    canvas.text(18, 72, "morvex", 0x08)
    canvas.put(18, 79, LIGHT, 0x08)
    canvas.put(18, 62, LIGHT, 0x08)
    return canvas


# ---------------------------------------------------------------- question banner
# A steel bar across the top of the question screen, between red and grey
# speed lines. The colour counts are fixed, so the blanks soak up what the
# drawing leaves of each colour.

BANNER_COUNTS = {0x08: 269, 0x04: 223, 0x07: 112, 0x78: 112, 0x77: 4}


def draw_question_banner():
    canvas = Canvas(9)
    # Speed lines: rows 0-2 and 6-8, running in from both edges.
    lines = [(0, 30, 0x08), (1, 22, 0x04), (2, 14, 0x04), (6, 14, 0x04), (7, 22, 0x04), (8, 30, 0x08)]
    for row, length, attribute in lines:
        for i in range(length):
            ch = [FULL, DARK, MEDIUM, LIGHT][min(i * 4 // length, 3)]
            canvas.put(row, i, ch, attribute)
            canvas.put(row, 79 - i, ch, attribute)
    # The bar: a light grey top edge, two rows of brushed steel with bright
    # caps at the ends, and a dark grey underside.
    left, right = 11, 68
    for column in range(left, right + 1):
        canvas.put(3, column, LOWER, 0x07)
        canvas.put(4, column, LIGHT, 0x78)
        canvas.put(5, column, MEDIUM, 0x78)
        canvas.put(6, column, UPPER, 0x08)
    for column in (left, left + 1, right - 1, right):
        canvas.put(4, column, FULL, 0x77)
    # Red glow at the bar's ends.
    for row in (3, 4, 5):
        for i, ch in enumerate([LIGHT, MEDIUM, DARK]):
            canvas.put(row, left - 3 + i, ch, 0x04)
            canvas.put(row, right + 3 - i, ch, 0x04)
    counts = {}
    for row in canvas.cells:
        for character, attribute in row:
            if character != 0x20:
                counts[attribute] = counts.get(attribute, 0) + 1
    blanks = []
    for attribute, wanted in BANNER_COUNTS.items():
        spare = wanted - counts.get(attribute, 0)
        assert spare >= 0, (hex(attribute), spare)
        blanks += [attribute] * spare
    for row in canvas.cells:
        for column, (character, attribute) in enumerate(row):
            if character == 0x20:
                row[column] = (0x20, blanks.pop())
    assert not blanks
    return canvas


# ---------------------------------------------------------------- send-to
# A modem with its lights on, its line running off towards the board's
# number on the right.

# Typed cell by cell: one character of the drawing per screen cell.
LEGEND = {
    " ": BLANK,
    "#": (FULL, 0x07), "%": (DARK, 0x07), "+": (MEDIUM, 0x07), ".": (LIGHT, 0x07),
    "D": (FULL, 0x08), "d": (DARK, 0x08), "m": (MEDIUM, 0x08), "l": (LIGHT, 0x08),
    "^": (UPPER, 0x07), "v": (LOWER, 0x07), "`": (UPPER, 0x08), ",": (LOWER, 0x08),
    "R": (FULL, 0x04), "q": (UPPER, 0x04), "r": (LOWER, 0x04), "o": (LIGHT, 0x04), "s": (MEDIUM, 0x04),
    "*": (LIGHT, 0x48),   # the lit carrier light
    "@": (LIGHT, 0x78),   # the dark one beside it
}

SEND_TO = [
    "                                    ,rqr,r",
    "  ,vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv,qr   ",
    "  D###########################%%%++.Drq   ",
    "  D#.mlmlmlmlmlmlmlmlmlmlml.##%%%++.Dqr   ",
    "  D###########################%%%++.Drq   ",
    "  `vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv`qr   ",
    " v#################%%%%%%%%+++++....Drq   ",
    " #....................................m   ",
    " ##*#@#R#R#o#R####################%%+.m   ",
    " ````````````````````````````````````     ",
]


def draw_send_to():
    canvas = Canvas(10)
    for row, line in enumerate(SEND_TO):
        assert len(line) <= 42, (row, len(line))
        for i, ch in enumerate(line):
            canvas.put(row, 5 + i, *LEGEND[ch])
    canvas.text(9, 43, "-vln", 0x08)
    return canvas


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write_xb(os.path.join(out, "logo.xb"), draw_logo(), "Morvex logo")
    write_xb(os.path.join(out, "farewell.xb"), draw_farewell(), "Morvex farewell")
    write_xb(os.path.join(out, "question_banner.xb"), draw_question_banner(), "Morvex question banner")
    write_xb(os.path.join(out, "send_to.xb"), draw_send_to(), "Morvex send-to")


if __name__ == "__main__":
    main()
