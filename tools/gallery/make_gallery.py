#!/usr/bin/env python3
"""Write Tapestry's start-up gallery: the art folder the program opens first.

    python3 tools/gallery/make_gallery.py [--out DIR]

Every piece is drawn here, in code, by the tapestry crew: no file is copied
from anywhere. The output is deterministic: running the script again writes
the same bytes (fixed seeds, fixed SAUCE dates, fixed zip timestamps).
Python 3 standard library only. Check the result with check.py beside it.

Pieces are drawn on a Canvas of 80-column cells (CP437 byte, VGA colour
numbers 0-15 for foreground and background, blink flag) and written out in
the plain ANSI dialect the viewer reads: SGR 0/1/5/30-37/40-47, cursor
right (ESC[nC) for runs of empty cells, CR LF after short rows and the
automatic wrap after full 80-column rows, then 1Ah, the comment block and
the 128-byte SAUCE record.
"""
import argparse
import io
import math
import os
import struct
import zipfile

W = 80
(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGRAY,
 DGRAY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE) = range(16)
VGA2ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2
SHADES = [0x20, LIGHT, MEDIUM, DARK, FULL]          # 0, 1/4, 1/2, 3/4, 1 foreground
BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


LOW_PICTURES = ('\0\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b'
                '\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f'
                '\u2194\u25b2\u25bc')


def cp(s):
    """Unicode text (as CP437 shows it) to CP437 bytes, glyphs of 01h-1Fh included."""
    out = bytearray()
    for ch in s:
        i = LOW_PICTURES.find(ch, 1)
        out.extend(bytes([i]) if i > 0 else b'\x7f' if ch == '\u2302' else ch.encode('cp437'))
    return bytes(out)


class Rng:
    """xorshift32: the same numbers on every Python."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s

    def rand(self, n):
        return self.next() % n

    def chance(self, p):
        return self.next() / 4294967296.0 < p

    def uniform(self):
        return self.next() / 4294967296.0


# --------------------------------------------------------------------------
# canvas and writer


class Canvas:
    def __init__(self, height, ice=False):
        self.h = height
        self.ice = ice
        self.cells = [[[0x20, LGRAY, BLACK, False] for _ in range(W)] for _ in range(height)]

    def inside(self, x, y):
        return 0 <= x < W and 0 <= y < self.h

    def put(self, x, y, ch, fg=None, bg=None, blink=None):
        if not self.inside(x, y):
            return
        c = self.cells[y][x]
        if isinstance(ch, str):
            ch = cp(ch)[0]
        if ch is not None:
            c[0] = ch
        if fg is not None:
            c[1] = fg
        if bg is not None:
            if bg >= 8 and not self.ice:
                raise ValueError('bright background %d without iCE at %d,%d' % (bg, x, y))
            c[2] = bg
        if blink is not None:
            c[3] = blink

    def get(self, x, y):
        if not self.inside(x, y):
            return [0x20, LGRAY, BLACK, False]
        return self.cells[y][x]

    def text(self, x, y, s, fg=None, bg=None, blink=None):
        for i, b in enumerate(cp(s) if isinstance(s, str) else s):
            self.put(x + i, y, b, fg, bg, blink)

    def center(self, y, s, fg=None, bg=None, blink=None):
        self.text((W - len(s)) // 2, y, s, fg, bg, blink)

    def fill(self, x0, y0, x1, y1, ch, fg=None, bg=None):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, ch, fg, bg)

    def box(self, x0, y0, x1, y1, fg, bg=None, style='double', fill=None):
        """Frame from (x0,y0) to (x1,y1) inclusive."""
        h, v, tl, tr, bl, br = {'double': '═║╔╗╚╝', 'single': '─│┌┐└┘',
                                'mixed': '═│╒╕╘╛', 'tall': '─║╓╖╙╜'}[style]
        for x in range(x0 + 1, x1):
            self.put(x, y0, h, fg, bg)
            self.put(x, y1, h, fg, bg)
        for y in range(y0 + 1, y1):
            self.put(x0, y, v, fg, bg)
            self.put(x1, y, v, fg, bg)
            if fill is not None:
                for x in range(x0 + 1, x1):
                    self.put(x, y, fill, fg, bg)
        self.put(x0, y0, tl, fg, bg)
        self.put(x1, y0, tr, fg, bg)
        self.put(x0, y1, bl, fg, bg)
        self.put(x1, y1, br, fg, bg)

    def colour_at(self, x, y):
        """The colour a cell mostly shows (for drawing half blocks next to it)."""
        ch, fg, bg, _ = self.get(x, y)
        return fg if ch in (MEDIUM, DARK, FULL) else bg

    def blank(self, x, y):
        ch, fg, bg, blink = self.cells[y][x]
        return ch == 0x20 and bg == BLACK and not blink

    def to_ansi(self, overlay=b''):
        out = bytearray(b'\x1b[0m')
        cur = [LGRAY, BLACK, False]      # fg 0-15, bg 0-15, blink

        def sgr(fg, bg, blink):
            bold, nbold = cur[0] >= 8, fg >= 8
            bl = cur[2] or (self.ice and cur[1] >= 8)
            nbl = blink or (self.ice and bg >= 8)
            parts = []
            if (bold and not nbold) or (bl and not nbl):
                parts.append('0')
                cur[:] = [LGRAY, BLACK, False]
                bold = bl = False
            if nbold and not bold:
                parts.append('1')
            if nbl and not bl:
                parts.append('5')
            if fg % 8 != cur[0] % 8:
                parts.append(str(30 + VGA2ANSI[fg % 8]))
            if bg % 8 != cur[1] % 8:
                parts.append(str(40 + VGA2ANSI[bg % 8]))
            if parts:
                out.extend(b'\x1b[' + ';'.join(parts).encode() + b'm')
            cur[:] = [fg, bg, blink]

        for y in range(self.h):
            last = -1
            for x in range(W - 1, -1, -1):
                if not self.blank(x, y):
                    last = x
                    break
            x = 0
            while x <= last:
                run = 0
                while x + run <= last and self.blank(x + run, y):
                    run += 1
                if run >= 4:
                    out.extend(b'\x1b[%dC' % run)
                    x += run
                    continue
                ch, fg, bg, blink = self.cells[y][x]
                if ch == 0x20 and not blink:
                    # a space shows only its background: keep the foreground
                    fg = cur[0]
                if ch in (0x09, 0x0A, 0x0D, 0x1A, 0x1B):
                    raise ValueError('control byte %02X at %d,%d' % (ch, x, y))
                if [fg, bg, blink] != cur:
                    sgr(fg, bg, blink)
                out.append(ch)
                x += 1
            if last < W - 1:
                out.extend(b'\r\n')
        out.extend(overlay)
        out.extend(b'\x1b[0m')
        return bytes(out)


# --------------------------------------------------------------------------
# half-block pixels: 80 x (2 * rows), each cell holds an upper and a lower pixel


class Pixels:
    def __init__(self, height_rows):
        self.w, self.h = W, height_rows * 2
        self.p = [[None] * W for _ in range(self.h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.p[y][x]
        return None

    def blit(self, canvas, y0=0, under=None, ice=None):
        """Draw onto canvas rows y0...; cells with no pixels are left alone.

        `under(x, y)` gives the colour to assume for an empty half next to a
        drawn one (default black)."""
        ice = canvas.ice if ice is None else ice
        for cy in range(self.h // 2):
            for x in range(self.w):
                t, b = self.p[2 * cy][x], self.p[2 * cy + 1][x]
                if t is None and b is None:
                    continue
                u = under(x, y0 + cy) if under else BLACK
                t = u if t is None else t
                b = u if b is None else b
                canvas.put(x, y0 + cy, *pair_cell(t, b, ice))


def pair_cell(t, b, ice):
    """(char, fg, bg) showing colour t above colour b."""
    if t == b:
        return (0x20, LGRAY, t) if (t < 8 or ice) else (FULL, t, BLACK)
    if b == BLACK:
        return UPPER, t, BLACK
    if t == BLACK:
        return LOWER, b, BLACK
    if ice or b < 8:
        return UPPER, t, b
    if t < 8:
        return LOWER, b, t
    return UPPER, t, b - 8          # two bright colours: the lower one dims


def mix(c1, c2, level, ice=False):
    """Cell showing level/4 of colour c2 over colour c1 with a shade glyph."""
    if level <= 0:
        return (0x20, LGRAY, c1) if c1 < 8 or ice else (FULL, c1, BLACK)
    if level >= 4:
        return (0x20, LGRAY, c2) if c2 < 8 or ice else (FULL, c2, BLACK)
    if c1 < 8 or ice:
        return SHADES[level], c2, c1
    if c2 < 8:
        return SHADES[4 - level], c1, c2
    return SHADES[level], c2, c1 - 8


def gradient_cell(stops, t, x, y, ice=False, dither=0.5):
    """Colour ramp `stops` (list of colours) at position t in [0,1], dithered."""
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    t += (BAYER4[y % 4][x % 4] / 16.0 - 0.47) * dither
    t = min(max(t, 0.0), len(stops) - 1.0001)
    i = int(t)
    level = int(round((t - i) * 4))
    return mix(stops[i], stops[i + 1], level, ice)


# --------------------------------------------------------------------------
# a 5x7 bitmap font of our own for logos and headings

FONT_SRC = {
    'A': '.###. #...# #...# ##### #...# #...# #...#',
    'B': '####. #...# #...# ####. #...# #...# ####.',
    'C': '.###. #...# #.... #.... #.... #...# .###.',
    'D': '####. #...# #...# #...# #...# #...# ####.',
    'E': '##### #.... #.... ####. #.... #.... #####',
    'F': '##### #.... #.... ####. #.... #.... #....',
    'G': '.###. #...# #.... #.### #...# #...# .####',
    'H': '#...# #...# #...# ##### #...# #...# #...#',
    'I': '.###. ..#.. ..#.. ..#.. ..#.. ..#.. .###.',
    'J': '..### ...#. ...#. ...#. #..#. #..#. .##..',
    'K': '#...# #..#. #.#.. ##... #.#.. #..#. #...#',
    'L': '#.... #.... #.... #.... #.... #.... #####',
    'M': '#...# ##.## #.#.# #.#.# #...# #...# #...#',
    'N': '#...# #...# ##..# #.#.# #..## #...# #...#',
    'O': '.###. #...# #...# #...# #...# #...# .###.',
    'P': '####. #...# #...# ####. #.... #.... #....',
    'Q': '.###. #...# #...# #...# #.#.# #..#. .##.#',
    'R': '####. #...# #...# ####. #.#.. #..#. #...#',
    'S': '.#### #.... #.... .###. ....# ....# ####.',
    'T': '##### ..#.. ..#.. ..#.. ..#.. ..#.. ..#..',
    'U': '#...# #...# #...# #...# #...# #...# .###.',
    'V': '#...# #...# #...# #...# #...# .#.#. ..#..',
    'W': '#...# #...# #...# #.#.# #.#.# #.#.# .#.#.',
    'X': '#...# #...# .#.#. ..#.. .#.#. #...# #...#',
    'Y': '#...# #...# .#.#. ..#.. ..#.. ..#.. ..#..',
    'Z': '##### ....# ...#. ..#.. .#... #.... #####',
    '0': '.###. #...# #..## #.#.# ##..# #...# .###.',
    '1': '..#.. .##.. ..#.. ..#.. ..#.. ..#.. .###.',
    '2': '.###. #...# ....# ...#. ..#.. .#... #####',
    '3': '####. ....# ....# .###. ....# ....# ####.',
    '4': '...#. ..##. .#.#. #..#. ##### ...#. ...#.',
    '5': '##### #.... ####. ....# ....# #...# .###.',
    '6': '.###. #.... #.... ####. #...# #...# .###.',
    '7': '##### ....# ...#. ..#.. .#... .#... .#...',
    '8': '.###. #...# #...# .###. #...# #...# .###.',
    '9': '.###. #...# #...# .#### ....# ....# .###.',
    '!': '..#.. ..#.. ..#.. ..#.. ..#.. ..... ..#..',
    '.': '..... ..... ..... ..... ..... ..... ..#..',
    '-': '..... ..... ..... .###. ..... ..... .....',
    ':': '..... ..#.. ..... ..... ..... ..#.. .....',
    "'": '..#.. ..#.. ..... ..... ..... ..... .....',
    '?': '.###. #...# ...#. ..#.. ..#.. ..... ..#..',
    '/': '....# ...#. ...#. ..#.. .#... .#... #....',
    '&': '.##.. #..#. #.#.. .#... #.#.# #..#. .##.#',
    ' ': '..... ..... ..... ..... ..... ..... .....',
}
FONT = {k: [[c == '#' for c in row] for row in v.split()] for k, v in FONT_SRC.items()}


def text_pixels(px, x0, y0, s, colour, xw=(1, 1, 1, 1, 1), yh=1, gap=1):
    """Draw s into Pixels; font column i is xw[i] pixels wide, rows yh tall.

    `colour(x, y)` or a number. Returns the end x."""
    x = x0
    for ch in s:
        g = FONT[ch.upper()]
        for gy, row in enumerate(g):
            cx = x
            for gx, on in enumerate(row):
                for dx in range(xw[gx]):
                    for dy in range(yh):
                        if on:
                            px_y = y0 + gy * yh + dy
                            px.set(cx + dx, px_y, colour(cx + dx, px_y) if callable(colour) else colour)
                cx += xw[gx]
        x += sum(xw) + gap
    return x - gap


def text_width(s, xw=(1, 1, 1, 1, 1), gap=1):
    return len(s) * (sum(xw) + gap) - gap


# --------------------------------------------------------------------------
# SAUCE


def sauce_bytes(data, title, author, group, date, rows, filetype=1, flags=0x04, comments=()):
    for field, limit in ((title, 35), (author, 20), (group, 20)):
        if len(field) > limit:
            raise ValueError('SAUCE field too long: %r' % field)
    out = bytearray(data)
    out.append(0x1A)
    if comments:
        out.extend(b'COMNT')
        for line in comments:
            if len(line) > 64:
                raise ValueError('comment line too long: %r' % line)
            out.extend(cp(line).ljust(64, b' '))
    rec = bytearray(b'SAUCE00')
    rec += cp(title).ljust(35, b' ')
    rec += cp(author).ljust(20, b' ')
    rec += cp(group).ljust(20, b' ')
    rec += date.encode('ascii')
    rec += struct.pack('<IBBHHHHBB', len(data), 1, filetype, W, rows, 0, 0, len(comments), flags)
    rec += b'IBM VGA'.ljust(22, b'\0')
    assert len(rec) == 128
    out.extend(rec)
    return bytes(out)


GROUP = 'tapestry crew'
PIECES = []          # (path, builder)


def piece(path):
    def deco(fn):
        PIECES.append((path, fn))
        return fn
    return deco


# --------------------------------------------------------------------------
# the pieces

# ---- tap-logo.ans: the big logo, woven threads underneath ---------------

LOGO_FONT_SRC = {
    'T': '####### ####### ..###.. ..###.. ..###.. ..###.. ..###..',
    'A': '.#####. ##...## ##...## ####### ##...## ##...## ##...##',
    'P': '######. ##...## ##...## ######. ##..... ##..... ##.....',
    'E': '####### ##..... ##..... #####.. ##..... ##..... #######',
    'S': '.###### ##..... ##..... .#####. .....## .....## ######.',
    'R': '######. ##...## ##...## ######. ##.##.. ##..##. ##...##',
    'Y': '##...## ##...## .##.##. ..###.. ..###.. ..###.. ..###..',
}
LOGO_FONT = {k: [[ch == '#' for ch in row] for row in v.split()] for k, v in LOGO_FONT_SRC.items()}


@piece('tap-logo.ans')
def tap_logo():
    H = 24
    c = Canvas(H)
    for x in range(W):
        k = (x // 2) % 8
        k = k if k < 4 else 7 - k
        c.put(x, 0, LOWER, [BLUE, CYAN, LBLUE, LCYAN][k], BLACK)
        c.put(x, H - 1, UPPER, [BLUE, CYAN, LBLUE, LCYAN][k], BLACK)
    # sparse stars
    rng = Rng(0x7A9E57)
    for _ in range(40):
        x, y = rng.rand(W), 1 + rng.rand(12)
        c.put(x, y, [0xFA, '.', 0xF9][rng.rand(3)], [DGRAY, BLUE, LBLUE][rng.rand(3)])

    # the logo: bold 7x7 letters, one column and one cell row per dot
    word = 'TAPESTRY'
    gap = 2
    lw = len(word) * (7 + gap) - gap
    x0 = (W - lw) // 2
    top = 2
    mask = [[False] * W for _ in range(H)]
    for i, ch in enumerate(word):
        for gy, row in enumerate(LOGO_FONT[ch]):
            for gx, on in enumerate(row):
                if on:
                    mask[top + gy][x0 + i * (7 + gap) + gx] = True

    def m(x, y):
        return 0 <= x < W and 0 <= y < H and mask[y][x]

    ramp = [(FULL, WHITE, BLACK), (DARK, WHITE, LGRAY), (FULL, YELLOW, BLACK), (DARK, YELLOW, BROWN),
            (MEDIUM, YELLOW, RED), (DARK, LRED, RED), (MEDIUM, LRED, RED)]
    for y in range(top, top + 7):
        for x in range(W):
            if m(x, y):
                ch, fg, bg = ramp[y - top]
                # a lit left edge, a darker right edge
                if not m(x - 1, y) and ch != FULL:
                    ch = DARK
                if not m(x + 1, y) and y - top >= 2:
                    ch, fg, bg = MEDIUM, fg, RED if y - top >= 4 else BROWN
                c.put(x, y, ch, fg, bg)
    # shadow: one column right and half a row down, in magenta half blocks
    def shadow(x, hy):
        return m(x - 1, (hy - 1) // 2) and hy >= 1 and not m(x, hy // 2)

    for y in range(top, top + 8):
        for x in range(W):
            if m(x, y):
                continue
            t, b = shadow(x, 2 * y), shadow(x, 2 * y + 1)
            if t and b:
                c.put(x, y, FULL, MAGENTA, BLACK)
            elif t:
                c.put(x, y, UPPER, MAGENTA, BLACK)
            elif b:
                c.put(x, y, LOWER, MAGENTA, BLACK)
    # underline: a shaded bar that fades out both ways
    for x in range(x0 - 2, x0 + lw + 3):
        d = min(x - (x0 - 2), x0 + lw + 2 - x)
        c.put(x, top + 8, [LIGHT, MEDIUM, DARK, UPPER][min(3, d // 2)], RED, BLACK)
    # tag line
    tag = 'a  t e x t - m o d e   a r t   v i e w e r'
    tx = (W - len(tag)) // 2
    c.put(tx - 3, 12, '░', BLUE, BLACK)
    c.put(tx - 2, 12, '▒', LBLUE, BLACK)
    c.put(tx + len(tag) + 1, 12, '▒', LBLUE, BLACK)
    c.put(tx + len(tag) + 2, 12, '░', BLUE, BLACK)
    for i, ch in enumerate(tag):
        c.put(tx + i, 12, ch, [LCYAN, CYAN, WHITE][i % 3] if ch != ' ' else LGRAY, BLACK)
    for x in range(tx - 1, tx + len(tag) + 1):
        if c.get(x, 12)[0] == 0x20:
            c.put(x, 12, 0x20, LGRAY, BLACK)

    # three threads weaving over and under each other
    th = Pixels(9)
    threads = [(LRED, RED, 0.0), (LGREEN, GREEN, 2.094), (LCYAN, BLUE, 4.189)]
    for x in range(W):
        ys = []
        for i, (hi, lo, ph) in enumerate(threads):
            yc = 8.5 + 6.0 * math.sin(x * 2 * math.pi / 40.0 + ph)
            ys.append(yc)
        # which thread is on top here: the one whose phase puts it rising
        order = sorted(range(3), key=lambda i: math.cos(x * 2 * math.pi / 40.0 + threads[i][2]))
        for i in order:
            hi, lo, ph = threads[i]
            yc = ys[i]
            for dy in range(-1, 2):
                yy = int(round(yc)) + dy
                th.set(x, yy, hi if dy <= 0 else lo)
    th.blit(c, 13)
    c.center(22, ' welcome to the gallery ', LGRAY, BLACK)
    c.text(2, 22, 'weft', DGRAY)
    c.text(W - 15, 22, 'tapestry crew', DGRAY)
    return c, dict(title='Tapestry', author='weft', date='20261101',
                   comments=['Tapestry start-up logo. 5x7 letters doubled, half-block',
                             'corners, shaded fill, threads weaving underneath.'])


# ---- sunset.ans: sky gradient, sun, mountains, sea ------------------------

@piece('sunset.ans')
def sunset():
    H = 48
    c = Canvas(H)
    rng = Rng(1995)
    horizon = 28
    sky = [BLACK, BLUE, BLUE, MAGENTA, MAGENTA, RED, LRED, YELLOW]

    def sky_t(y):
        return (y / (horizon - 1.0)) ** 1.2

    def sky_dom(x, y):
        ch, fg, bg = gradient_cell(sky, sky_t(y), x, y)
        level = SHADES.index(ch) if ch in SHADES else 0
        return fg if level >= 2 else bg

    for y in range(horizon):
        for x in range(W):
            c.put(x, y, *gradient_cell(sky, sky_t(y), x, y, dither=0.9))
    # stars in the dark part
    for _ in range(45):
        x, y = rng.rand(W), rng.rand(9)
        if c.get(x, y)[2] == BLACK and c.get(x, y)[0] == 0x20:
            c.put(x, y, rng.rand(5) and '.' or '*', [DGRAY, LGRAY, WHITE][rng.rand(3)], BLACK)
        elif c.get(x, y)[2] == BLUE and c.get(x, y)[0] in (0x20, LIGHT):
            c.put(x, y, 0xFA, [LGRAY, WHITE, LCYAN][rng.rand(3)], BLUE)
    # sun with stripes cut in its lower half
    px = Pixels(H)
    cx, cyp, rad = 39.5, 2 * horizon - 2, 18.0
    for y in range(px.h):
        for x in range(W):
            dx, dy = (x - cx) * 9.0 / 8.0, y - cyp
            if dx * dx + dy * dy <= rad * rad and y < 2 * horizon:
                rel = (y - (cyp - rad)) / (2 * rad)
                if y in (cyp - 9, cyp - 5, cyp - 4, cyp - 1, cyp):
                    continue
                px.set(x, y, WHITE if rel < 0.15 else YELLOW if rel < 0.42 else LRED)
    # far mountains (magenta), near hills (black)
    far = Pixels(H)
    near = Pixels(H)
    for x in range(W):
        fh = 6 + 3.5 * math.sin(x * 0.21) + 2.2 * math.sin(x * 0.53 + 1.0) + 1.3 * math.sin(x * 1.7)
        fh *= min(1.0, max(0.0, (abs(x - cx) - 16) / 8.0))
        for y in range(int(2 * horizon - fh), 2 * horizon):
            far.set(x, y, MAGENTA)
        d = min(x, W - 1 - x)
        nh = max(0.0, 14 - d * 0.55)
        nh = nh + 1.2 * math.sin(x * 0.9) if nh > 2 else 0.0
        if x > 60:
            nh += max(0.0, 5 - abs(x - 70) * 0.6)
        for y in range(int(2 * horizon - nh), 2 * horizon):
            near.set(x, y, BLACK)
    merged = Pixels(H)
    for y in range(px.h):
        for x in range(W):
            v = near.get(x, y)
            if v is None:
                v = far.get(x, y) if far.get(x, y) is not None and px.get(x, y) is None else px.get(x, y)
                if far.get(x, y) is not None and px.get(x, y) is not None:
                    # the sun sinks behind the far range only in its lower part
                    v = px.get(x, y) if y < 2 * horizon - 5 else far.get(x, y)
            merged.set(x, y, v)
    merged.blit(c, 0, under=sky_dom)
    # sea
    for y in range(horizon, 42):
        d = (y - horizon) / 14.0
        for x in range(W):
            dist = abs(x - cx)
            width = 17 - 9 * d + 3 * math.sin(y * 1.7 + x * 0.35)
            r = rng.uniform()
            if dist < width and r < 0.78 - d * 0.3:
                col = YELLOW if dist < width * 0.45 else LRED
                c.put(x, y, [UPPER, LOWER, 0xC4, 0xCD][rng.rand(4)], col, BLUE if d > 0.3 else MAGENTA)
            elif r < 0.12:
                c.put(x, y, '~', [CYAN, LBLUE][rng.rand(2)], BLUE)
            elif r < 0.3:
                c.put(x, y, LIGHT, BLACK if d > 0.5 else MAGENTA, BLUE)
            else:
                c.put(x, y, 0x20, LGRAY, BLUE)
    # beach
    for y in range(42, H):
        for x in range(W):
            t = (y - 42) / 5.0 + 0.15 * math.sin(x * 0.3)
            c.put(x, y, *gradient_cell([BLUE, CYAN, BROWN, YELLOW], min(1, t * 0.7 + 0.35), x, y))
    # a palm on the left, in silhouette
    palm = Pixels(H)
    tx, ty = 13.0, 2 * 30.0
    for i in range(34):
        t = i / 33.0
        x = 6 + (tx - 6) * t + 2.5 * math.sin(t * math.pi)
        y = 2 * 46 - (2 * 46 - ty) * t
        palm.set(int(round(x)), int(round(y)), BLACK)
        palm.set(int(round(x)) + 1, int(round(y)), BLACK)
    for d, length, lift, droop in ((-1, 13, 5, 13), (-1, 9, 8, 9), (1, 13, 5, 13), (1, 9, 8, 9),
                                   (-1, 5, 7, 5), (1, 5, 7, 5), (1, 15, 3, 16)):
        for i in range(length * 3):
            t = i / float(length * 3)
            x = int(round(tx + d * length * t))
            y = int(round(ty - lift * t + (lift + droop) * t * t))
            palm.set(x, y, BLACK)
            if t < 0.5:
                palm.set(x, y + 1, BLACK)
            if i % 3 == 0 and 0.2 < t < 0.95:
                palm.set(x, y + 2, BLACK)
                palm.set(x - d, y + 3, BLACK)
    for (x, y) in ((12, 61), (14, 61), (13, 62)):
        palm.set(x, y, BROWN)
    palm.blit(c, 0, under=lambda x, y: (sky_dom(x, y) if y < horizon else c.get(x, y)[2]))
    c.text(W - 22, H - 1, ' sunset over the loom', BLACK, BROWN)
    return c, dict(title='Sunset over the Loom', author='bobbin', date='20261103')


# ---- plasma.ans: a hundred rows of sine plasma ----------------------------

@piece('plasma.ans')
def plasma():
    H = 100
    c = Canvas(H)
    ramp = [BLACK, BLUE, LBLUE, LCYAN, WHITE, YELLOW, LRED, RED, MAGENTA, LMAGENTA, LBLUE, BLUE, BLACK]
    for y in range(H):
        for x in range(W):
            fx, fy = x / 80.0, y * 2.0 / 80.0
            v = (math.sin(fx * 9.0 + fy * 2.0)
                 + math.sin(math.hypot(fx - 0.5, fy - 1.2) * 14.0)
                 + math.sin(fy * 5.0 - fx * 3.0 + 1.5 * math.sin(fy * 2.0))
                 + math.sin(math.hypot(fx - 0.2, fy - 2.0) * 9.0 - y * 0.05))
            t = (v + 4.0) / 8.0
            t = 0.5 + 0.5 * math.sin(t * math.pi * 2.4 + y * 0.03)
            c.put(x, y, *gradient_cell(ramp, t, x, y, dither=0.7))
    # a frame and the title plate over it
    plate = ' p l a s m a '
    x0 = (W - len(plate)) // 2
    for x in range(x0 - 2, x0 + len(plate) + 2):
        c.put(x, 48, 0x20, LGRAY, BLACK)
        c.put(x, 47, '▄', BLACK, c.get(x, 47)[2])
        c.put(x, 49, '▀', BLACK, c.get(x, 49)[2])
    c.text(x0, 48, plate, WHITE, BLACK)
    c.text(x0 - 1, 48, '░', LBLUE, BLACK)
    c.text(x0 + len(plate), 48, '░', LBLUE, BLACK)
    c.text(W - 16, H - 2, ' shuttle / tc ', LGRAY, BLACK)
    return c, dict(title='Plasma', author='shuttle', date='20261104',
                   comments=['Four summed sines per cell, a 12-colour ramp, shade glyphs',
                             'dithered with a 4x4 Bayer matrix. No bright backgrounds.'])


# ---- lines.ans: line drawing and the 9th column ---------------------------

@piece('lines.ans')
def lines():
    H = 46
    c = Canvas(H)
    rng = Rng(4242)
    c.box(0, 0, W - 1, 5, LCYAN, style='double')
    c.center(1, ' THE NINTH COLUMN ', WHITE)
    c.center(2, 'VGA cells are nine dots wide. The ninth dot copies the eighth', LGRAY)
    c.center(3, 'for C0h-DFh only, so ─ ═ ┬ ╦ █ ▄ ▀ join up and the rest do not.', LGRAY)
    c.center(4, '╡ examples below ╞', CYAN)
    rows = [
        ('C4h', '─' * 30, '2Dh', '-' * 30),
        ('CDh', '═' * 30, '3Dh', '=' * 30),
        ('DBh', '█' * 30, 'FEh', '■' * 30),
        ('DCh', '▄' * 30, '5Fh', '_' * 30),
        ('DFh', '▀' * 30, 'B2h', '▓' * 30),
        ('C4h', '─┬─┴─┼─' * 4 + '──', 'B3h', '│ ' * 15),
    ]
    y = 7
    for l1, s1, l2, s2 in rows:
        c.text(2, y, l1, DGRAY)
        c.text(6, y, s1, YELLOW)
        c.text(41, y, l2, DGRAY)
        c.text(45, y, s2, LRED)
        y += 1
    c.text(2, y + 1, 'joined (in range)', YELLOW)
    c.text(41, y + 1, 'gapped (out of range)', LRED)
    # a pipe maze: every corridor a run of C4h/B3h with corners and tees
    top = 17
    mw, mh = 39, 12                      # cells of the maze grid
    seen = [[False] * mw for _ in range(mh)]
    links = set()
    stack = [(0, 0)]
    seen[0][0] = True
    while stack:
        x, y = stack[-1]
        nbrs = [(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))
                if 0 <= x + dx < mw and 0 <= y + dy < mh and not seen[y + dy][x + dx]]
        if not nbrs:
            stack.pop()
            continue
        nx, ny = nbrs[rng.rand(len(nbrs))]
        seen[ny][nx] = True
        links.add(((x, y), (nx, ny)))
        links.add(((nx, ny), (x, y)))
        stack.append((nx, ny))
    # draw paths on a 2x grid: node at (1+2x, top+1+2y)
    single = {(1, 1, 0, 0): '─', (0, 0, 1, 1): '│', (1, 0, 1, 0): '┘', (1, 0, 0, 1): '┐',
              (0, 1, 1, 0): '└', (0, 1, 0, 1): '┌', (1, 1, 1, 0): '┴', (1, 1, 0, 1): '┬',
              (1, 0, 1, 1): '┤', (0, 1, 1, 1): '├', (1, 1, 1, 1): '┼', (1, 0, 0, 0): '─',
              (0, 1, 0, 0): '─', (0, 0, 1, 0): '│', (0, 0, 0, 1): '│'}
    double = {k: v.translate(str.maketrans('─│┘┐└┌┴┬┤├┼', '═║╝╗╚╔╩╦╣╠╬')) for k, v in single.items()}
    colours = [LCYAN, CYAN, LBLUE, LGREEN]
    for y in range(mh):
        for x in range(mw):
            l = ((x - 1, y), (x, y)) in links
            r = ((x, y), (x + 1, y)) in links
            u = ((x, y - 1), (x, y)) in links
            d = ((x, y), (x, y + 1)) in links
            thick = (x // 5 + y // 4) % 3 == 0
            table = double if thick else single
            col = colours[(x // 10 + y // 6) % 4]
            cx, cy = 1 + 2 * x, top + 1 + 2 * y
            c.put(cx, cy, table[(l, r, u, d)], col)
            if r:
                c.put(cx + 1, cy, '═' if thick else '─', col)
            if d:
                c.put(cx, cy + 1, '║' if thick else '│', col)
    # entry and exit
    c.put(0, top + 1, '►', WHITE)
    c.put(W - 1, top + 2 * mh - 1, '►', WHITE)
    c.box(0, top - 1, W - 1, top + 2 * mh, DGRAY, style='single')
    c.put(0, top + 1, '►', WHITE)
    c.put(W - 1, top + 2 * mh - 1, '►', WHITE)
    c.text(3, top - 1, '┤ maze: a path of joined lines, 39 x 12 ├', LGRAY)
    c.text(W - 14, H - 1, 'selvedge / tc', DGRAY)
    return c, dict(title='The Ninth Column', author='selvedge', date='20261105',
                   comments=['Box-drawing joins: C0h-DFh repeat their 8th dot in the 9th.'])


# ---- charset.ans: the character set and the colours -----------------------

@piece('charset.ans')
def charset():
    H = 44
    c = Canvas(H)
    c.box(0, 0, W - 1, 2, LBLUE, style='double')
    c.center(1, 'CODE PAGE 437  ■  256 glyphs, 16 colours', WHITE)
    # 16x16 table, each glyph on its own, hex labels
    x0, y0 = 6, 4
    c.text(x0 - 5, y0, '   ', DGRAY)
    for i in range(16):
        c.text(x0 + i * 4, y0, '%X' % i, LCYAN)
    c.box(x0 - 2, y0 + 1, x0 + 63, y0 + 18, DGRAY, style='single')
    for row in range(16):
        c.text(x0 - 5, y0 + 2 + row, '%X_' % row, LCYAN)
        for col in range(16):
            b = row * 16 + col
            x, y = x0 + col * 4, y0 + 2 + row
            if b in (0x09, 0x0A, 0x0D, 0x1A, 0x1B):
                c.put(x, y, 0xFA, DGRAY)          # the viewer acts on these bytes
                continue
            fg = WHITE if 0xB0 <= b <= 0xDF else YELLOW if b >= 0x80 else LGRAY
            if 0xC0 <= b <= 0xDF:
                fg = LGREEN
            c.put(x, y, b, fg, BLACK if b != 0 else BLACK)
    c.text(x0 + 66, y0 + 3, 'grey', LGRAY)
    c.text(x0 + 66, y0 + 4, ' ASCII', LGRAY)
    c.text(x0 + 66, y0 + 6, 'yellow', YELLOW)
    c.text(x0 + 66, y0 + 7, ' 80h+', YELLOW)
    c.text(x0 + 66, y0 + 9, 'white', WHITE)
    c.text(x0 + 66, y0 + 10, ' B0h-BFh', WHITE)
    c.text(x0 + 66, y0 + 12, 'green', LGREEN)
    c.text(x0 + 66, y0 + 13, ' C0h-DFh', LGREEN)
    c.text(x0 + 66, y0 + 14, ' 9 dots', LGREEN)
    c.text(x0 + 66, y0 + 16, '· = not', DGRAY)
    c.text(x0 + 66, y0 + 17, ' printed', DGRAY)
    # colour chart: 16 foregrounds over 8 backgrounds
    y = 25
    c.center(y, '─── foreground 0-15 on background 0-7 ───', LBLUE)
    names = ['blk', 'blu', 'grn', 'cyn', 'red', 'mag', 'brn', 'gry']
    for bg in range(8):
        c.text(2, y + 2 + bg, names[bg], LGRAY)
        for fg in range(16):
            c.text(7 + fg * 4, y + 2 + bg, ' %X ' % fg if fg != bg else ' %X ' % fg, fg, bg)
            c.put(7 + fg * 4 + 3, y + 2 + bg, 0xFE, fg, bg)
    # shade ladder in all eight background colours
    y = 36
    c.center(y, '─── shades and blocks ───', LBLUE)
    glyphs = [0x20, LIGHT, MEDIUM, DARK, FULL, LOWER, UPPER, LEFT, RIGHT]
    for i, bg in enumerate(range(8)):
        fg = [LRED, YELLOW, LCYAN, WHITE, LGREEN, LMAGENTA, LBLUE, YELLOW][i]
        x = 1 + i * 10
        for j, g in enumerate(glyphs):
            c.put(x + j, y + 2, g, fg, bg)
            c.put(x + j, y + 3, glyphs[-1 - j], fg, bg)
            c.put(x + j, y + 4, glyphs[(j + 4) % 9], fg, bg)
        c.text(x, y + 5, '%X on %d' % (fg, bg), DGRAY)
    c.text(W - 12, H - 1, 'weft / tc', DGRAY)
    return c, dict(title='Code Page 437', author='weft', date='20261106')


# ---- icebox.ans: bright backgrounds (iCE colours) --------------------------

@piece('icebox.ans')
def icebox():
    H = 24
    c = Canvas(H, ice=True)
    # a sky of pastel bands: two bright colours per cell with half blocks
    bands = [LBLUE, LCYAN, WHITE, LCYAN, LBLUE, LMAGENTA, LRED, YELLOW, LGREEN]
    px = Pixels(H)
    for y in range(px.h):
        for x in range(W):
            t = (y + 3.0 * math.sin(x * 0.15)) / px.h
            i = int(t * (len(bands) - 1) + 0.5)
            px.set(x, y, bands[max(0, min(len(bands) - 1, i))])
    px.blit(c)
    # sixteen swatches: every background, bright ones included
    for i in range(16):
        x = 1 + i * 5
        c.fill(x, 3, x + 4, 6, 0x20, BLACK, i)
        c.text(x, 4, ' %2d ' % i, WHITE if i in (0, 1, 4, 5, 8) else BLACK, i)
    # an ice cream cone in bright half blocks
    cone = Pixels(H)
    cx = 63
    for y in range(2, 47):
        for x in range(48, 79):
            dx = (x - cx) * 9.0 / 8.0
            for ox, oy, col in ((-4.0, 29, LMAGENTA), (4.0, 29, WHITE), (0, 22, LGREEN)):
                if (dx - ox) ** 2 + (y - oy) ** 2 <= 34 and cone.get(x, y) is None:
                    cone.set(x, y, col)
            if 32 <= y <= 47 and cone.get(x, y) is None:
                half = (47 - y) * 0.5
                if abs(x - cx) <= half:
                    cone.set(x, y, BROWN if (x + y // 2) % 3 == 0 or (x - y // 2) % 3 == 0 else YELLOW)
    for (x, y, col) in ((61, 27, WHITE), (66, 28, LRED), (62, 20, WHITE), (64, 23, LMAGENTA),
                        (59, 30, LBLUE), (67, 31, LBLUE), (61, 24, YELLOW), (58, 33, LMAGENTA),
                        (58, 34, LMAGENTA)):
        cone.set(x, y, col)
    cone.blit(c, 0, under=lambda x, y: c.get(x, y)[2])
    # a title plate and a note, placed with the cursor (ESC[row;colH / s / u)
    over = bytearray()

    def at(row, col, attrs, s):
        over.extend(b'\x1b[s\x1b[%d;%dH\x1b[0;%sm' % (row, col, attrs) + cp(s) + b'\x1b[u')

    for r in range(8, 19):
        at(r, 4, b'5;47', ' ' * 40)
    at(8, 4, b'1;5;37;44', '  ICE COLOURS  ' + ' ' * 25)
    at(10, 6, b'5;30;47', 'With the iCE flag the blink bit of')
    at(11, 6, b'5;30;47', 'the attribute picks one of eight')
    at(12, 6, b'5;30;47', 'bright backgrounds instead.')
    at(14, 6, b'1;5;34;47', 'ESC[5;47m  bright white paper')
    at(15, 6, b'1;5;31;43', 'ESC[5;43m  yellow  ')
    at(16, 6, b'1;5;37;45', 'ESC[5;45m  pink    ')
    at(17, 6, b'1;5;34;46', 'ESC[5;46m  ice blue')
    at(18, 6, b'0;5;30;47', 'SAUCE flags bit 0 set')
    at(22, 2, b'0;1;30;47', ' frost / tc ')
    over.extend(b'\x1b[24;1H')
    return c, dict(title='Ice Colours', author='frost', date='20261107', flags=0x05,
                   overlay=bytes(over),
                   comments=['iCE colours: ESC[5m selects a bright background here,',
                             'not blinking. Needs SAUCE flag bit 0 honoured.'])


# ---- blinky.ans: blinking text, the old way -------------------------------

@piece('blinky.ans')
def blinky():
    H = 21
    c = Canvas(H)
    # a motel sign on a night street
    for y in range(H):
        for x in range(W):
            if y < 15 and (x * 7 + y * 13) % 37 == 0:
                c.put(x, y, '.', DGRAY)
    c.box(8, 1, 71, 11, LMAGENTA, style='double')
    c.box(9, 2, 70, 10, MAGENTA, style='single')
    px = Pixels(H)
    word = 'LOOM MOTEL'
    w = text_width(word, gap=1)
    text_pixels(px, (W - w) // 2, 6, word, LCYAN)
    px.blit(c)
    for x in range(10, 70):
        if c.get(x, 3)[0] == 0x20:
            c.put(x, 3, 0xFA, [LRED, YELLOW][x % 2], blink=(x % 4 == 0))
    vac = ' V A C A N C Y '
    c.text((W - len(vac)) // 2, 8, vac, LRED, BLACK, blink=True)
    c.text((W - len(vac)) // 2 - 5, 8, 'NO', DGRAY)
    c.text(14, 9, 'colour tv', LGREEN)
    c.text(W - 24, 9, 'weekly rates', LGREEN)
    # pole, arrow, and the motel itself
    for y in range(12, 17):
        c.put(18, y, '█', DGRAY)
        c.put(19, y, '▌', DGRAY)
    c.text(22, 13, '►►►', YELLOW, blink=True)
    c.text(26, 13, 'turn in here', YELLOW)
    c.text(26, 14, 'open all night', BROWN)
    for x in range(44, 79):
        c.put(x, 11 if x % 2 else 11, '▄', RED)
        c.put(x, 12, '▀', RED, BROWN)
    for y in range(13, 17):
        for x in range(45, 78):
            c.put(x, y, LIGHT, BROWN, BLACK)
    for i, x in enumerate(range(46, 77, 6)):
        lit = i in (0, 2, 3)
        c.put(x, 13, '%d' % (i + 1), WHITE, BLACK)
        c.text(x + 1, 14, '▐█▌' if i != 4 else '▐░▌', DGRAY if i != 4 else YELLOW, BLACK)
        c.text(x + 1, 15, '▐█▌' if i != 4 else '▐░▌', DGRAY if i != 4 else YELLOW, BLACK)
        c.put(x + 4, 14, 0xFE, YELLOW if lit else DGRAY, BLACK)
    c.text(47, 16, '═' * 29, DGRAY)
    # street
    for x in range(W):
        c.put(x, 17, '▄', DGRAY)
        c.put(x, 18, '─' if x % 8 < 4 else ' ', YELLOW, BLACK)
        c.put(x, 19, '▀', DGRAY)
    car = ['   ▄▄▄▄▄▄    ', ' ▄█▀▀█▀▀█▄▄▄ ', ' ▀▀O▀▀▀▀▀O▀▀ ']
    for i, row in enumerate(car):
        for j, ch in enumerate(row):
            if ch != ' ':
                col = LBLUE if ch != 'O' else DGRAY
                c.put(4 + j, 15 + i, ch, col, BLACK)
    c.put(4 + 12, 16, '▄', YELLOW)
    c.text(17, 16, '░▒', YELLOW)
    c.put(4, 16, '▄', LRED)
    c.text(2, 20, 'the sign blinks: here ESC[5m means blink, iCE flag clear', DGRAY)
    c.text(W - 14, 20, 'neon / tc', LGRAY)
    return c, dict(title='Loom Motel', author='neon', date='20261108', flags=0x04)



# ---- kilim.ans: a woven rug of shade bands -------------------------------

@piece('kilim.ans')
def kilim():
    H = 64
    c = Canvas(H)

    def zigzag(y0, h, cols):
        a, b = cols
        for y in range(y0, y0 + h):
            for x in range(W):
                k = (x + (y - y0) * 2) % 8
                up = ((x // 4) % 2 == 0) == ((y - y0) % 2 == 0)
                c.put(x, y, UPPER if up else LOWER, a, b)

    def border(y, a, b):
        for x in range(W):
            c.put(x, y, [FULL, DARK, MEDIUM, LIGHT][abs((x % 6) - 3) if x % 6 != 0 else 3], a, b)

    def diamonds(y0, h, rings, tile=20):
        cy = y0 + h / 2.0
        for y in range(y0, y0 + h):
            for x in range(W):
                tx = (x % tile) - tile / 2.0 + 0.5
                d = abs(tx) / (tile / 2.0) + abs(y - cy + 0.5) / (h / 2.0)
                d = d * (len(rings) - 1) / 1.0
                i = int(d)
                f = d - i
                if i >= len(rings) - 1:
                    c.put(x, y, *mix(rings[-1], rings[-1], 0))
                    continue
                level = 0 if f < 0.55 else 2 if f < 0.8 else 3
                c.put(x, y, *mix(rings[i], rings[i + 1], level))

    def checks(y0, h, a, b, c2):
        for y in range(y0, y0 + h):
            for x in range(W):
                if (x // 2 + y) % 2:
                    c.put(x, y, LEFT, a, b)
                else:
                    c.put(x, y, RIGHT, c2, b)

    def hooks(y0, h, fgc, bgc):
        for y in range(y0, y0 + h):
            for x in range(W):
                u = x % 16
                v = y - y0
                on = (u < 8 and (v == 0 or u == 0 or (v == h - 1 and u < 5) or (u == 4 and v >= 2))) or \
                     (u >= 8 and (v == h - 1 or u == 15 or (v == 0 and u > 10) or (u == 11 and v <= h - 3)))
                c.put(x, y, FULL if on else LIGHT, fgc, bgc)

    def steps(y0, h, cols):
        for y in range(y0, y0 + h):
            for x in range(W):
                v = y - y0
                u = (x + 40) % 20
                tri = abs(u - 10) <= (h - 1 - v) * 1.6
                inner = abs(u - 10) <= (h - 1 - v) * 1.6 - 3
                if inner:
                    c.put(x, y, MEDIUM, cols[2], cols[1])
                elif tri:
                    c.put(x, y, FULL, cols[0], BLACK)
                else:
                    c.put(x, y, LIGHT, cols[3], cols[1] if v % 2 else BLACK)

    y = 0
    border(y, YELLOW, RED); y += 1
    zigzag(y, 2, (YELLOW, RED)); y += 2
    border(y, YELLOW, RED); y += 1
    diamonds(y, 12, [RED, BROWN, YELLOW, WHITE, LCYAN, CYAN, BLUE, BLACK]); y += 12
    border(y, LCYAN, BLUE); y += 1
    checks(y, 3, LRED, BLUE, LCYAN); y += 3
    border(y, LCYAN, BLUE); y += 1
    steps(y, 6, [LGREEN, GREEN, YELLOW, GREEN]); y += 6
    hooks(y, 5, LMAGENTA, MAGENTA); y += 5
    border(y, WHITE, MAGENTA); y += 1
    diamonds(y, 10, [BLUE, LBLUE, LMAGENTA, MAGENTA, RED, LRED, YELLOW, BROWN], tile=16); y += 10
    border(y, WHITE, MAGENTA); y += 1
    hooks(y, 5, YELLOW, BROWN); y += 5
    steps(y, 6, [LRED, RED, YELLOW, BROWN]); y += 6
    checks(y, 2, YELLOW, GREEN, LGREEN); y += 2
    border(y, YELLOW, RED); y += 1
    zigzag(y, 2, (YELLOW, RED)); y += 2
    border(y, YELLOW, RED); y += 1
    # fringe
    for x in range(W):
        if x % 2 == 0:
            c.put(x, y, '│', LGRAY)
            c.put(x, y + 1, '│' if x % 4 else '┴', LGRAY)
    c.text(W - 16, H - 1, 'warp n weft / tc', DGRAY)
    return c, dict(title='Kilim', author='warp n weft', date='20261109',
                   comments=['Shade bands in many colour pairs: B0h B1h B2h DBh and',
                             'the four half blocks DCh DFh DDh DEh.'])


# ---- nightcty.ans: a tall city at night ----------------------------------

@piece('nightcty.ans')
def nightcty():
    H = 170
    c = Canvas(H)
    rng = Rng(0xC17E)
    ground = 158
    sky = [BLACK, BLACK, BLUE, MAGENTA]
    for y in range(ground):
        for x in range(W):
            c.put(x, y, *gradient_cell(sky, (y / float(ground)) ** 1.1, x, y, dither=0.6))
    for _ in range(180):
        y = int(rng.uniform() ** 1.6 * 120)
        x = rng.rand(W)
        cell = c.get(x, y)
        ch = [0xFA, '.', '.', '*', '+', 0xF9][rng.rand(6)]
        col = [DGRAY, LGRAY, WHITE, LCYAN, YELLOW][rng.rand(5)]
        c.put(x, y, ch, col, cell[2])
    # thin night clouds, lit from below
    for (cx0, cy0, half) in ((12, 62, 14), (60, 70, 18), (30, 84, 11), (70, 95, 9), (8, 100, 8)):
        for x in range(cx0 - half, cx0 + half + 1):
            d = abs(x - cx0) / float(half)
            c.put(x, cy0, DARK if d < 0.4 else MEDIUM if d < 0.75 else LIGHT, DGRAY, c.get(x, cy0)[2])
            if d < 0.6:
                c.put(x + 3, cy0 + 1, LIGHT if d > 0.3 else MEDIUM, MAGENTA if cy0 > 80 else DGRAY,
                      c.get(x + 3, cy0 + 1)[2])
    # moon with craters
    px = Pixels(H)
    mx, my, mr = 63.0, 16.0, 8.5
    for y in range(0, 40):
        for x in range(50, 78):
            dx, dy = (x - mx) * 9.0 / 8.0, y - my
            if dx * dx + dy * dy <= mr * mr:
                col = WHITE
                for cx2, cy2, r2 in ((60, 13, 2.2), (66, 19, 3.0), (62, 20, 1.3), (67, 11, 1.5)):
                    if ((x - cx2) * 9.0 / 8.0) ** 2 + (y - cy2) ** 2 <= r2 * r2:
                        col = LGRAY
                px.set(x, y, col)
    px.blit(c, 0, under=lambda x, y: c.get(x, y)[2])
    # a blimp with our name on it
    bl = Pixels(H)
    bx, byc = 22.0, 2 * 44.0
    for y in range(2 * 38, 2 * 51):
        for x in range(0, 48):
            dx, dy = (x - bx) / 17.0, (y - byc) / 9.0
            if dx * dx + dy * dy <= 1.0:
                bl.set(x, y, LGRAY if dy < -0.2 else DGRAY)
        for x in range(3, 8):
            if abs(y - byc) <= (8 - x) * 0.9:
                bl.set(x, y, DGRAY)
    bl.blit(c, 0, under=lambda x, y: c.get(x, y)[2])
    for x in range(18, 26):
        c.put(x, 50, '▀' if x in (18, 25) else '█', DGRAY, c.get(x, 50)[2])
    c.text(14, 44, 'TAPESTRY', YELLOW, BLACK)
    c.put(13, 44, '▐', DGRAY, BLACK)
    c.put(22, 44, '▌', DGRAY, BLACK)
    for x in range(14, 22):
        c.put(x, 44, None, YELLOW, BLACK)
    # searchlights from the tower top
    for (dxs, start) in ((-0.55, 37), (0.75, 42)):
        for i in range(1, 70):
            x = int(round(39.5 + dxs * i * 1.8))
            y = 34 - i
            for w in range(-1, 2):
                if 0 <= y < H and 0 <= x + w < W:
                    cell = c.get(x + w, y)
                    if cell[0] in (0x20, LIGHT, MEDIUM, DARK) and cell[2] < 8:
                        c.put(x + w, y, LIGHT if w else MEDIUM, DGRAY if i > 25 else LGRAY, cell[2])
    # buildings: a back row of blue silhouettes, then the front row
    def building(x0, x1, top, facade, win_on, win_off, light_p, pattern):
        for y in range(top, ground):
            for x in range(x0, x1):
                if not (0 <= x < W):
                    continue
                edge = x == x0 or x == x1 - 1
                ch, fg, bg = facade
                if edge:
                    c.put(x, y, ch, fg, bg)
                    continue
                u, v = x - x0 - 1, y - top - 1
                if pattern == 'grid' and u % 2 == 0 and v % 2 == 0 and v >= 0 and x < x1 - 2:
                    on = rng.chance(light_p)
                    c.put(x, y, 0xFE, win_on[rng.rand(len(win_on))] if on else win_off, bg)
                elif pattern == 'bands' and v % 3 == 1:
                    on = rng.chance(light_p)
                    c.put(x, y, '▄' if on else '─', win_on[rng.rand(len(win_on))] if on else win_off, bg)
                elif pattern == 'strips' and u % 3 == 1:
                    on = rng.chance(light_p)
                    c.put(x, y, '▌' if on else '│', win_on[rng.rand(len(win_on))] if on else win_off, bg)
                else:
                    c.put(x, y, ch, fg, bg)
        for x in range(x0, x1):
            c.put(x, top - 1, '▄', facade[1] if facade[0] != 0x20 else facade[2], c.get(x, top - 1)[2]
                  if c.inside(x, top - 1) else BLACK)

    x = -2
    while x < W:
        w = 5 + rng.rand(8)
        top = 100 + rng.rand(30)
        building(x, x + w, top, (MEDIUM, BLACK, BLUE), [BLUE + 8, CYAN], BLACK, 0.3, 'grid')
        x += w + rng.rand(2)
    x = -1
    plan = []
    while x < W:
        w = 7 + rng.rand(9)
        plan.append((x, x + w))
        x += w + 1 + rng.rand(3)
    styles = [((LIGHT, DGRAY, BLACK), [YELLOW, YELLOW, BROWN, WHITE], DGRAY, 0.45, 'grid'),
              ((0x20, LGRAY, BLACK), [LCYAN, CYAN, WHITE], DGRAY, 0.5, 'bands'),
              ((MEDIUM, BLACK, BLUE), [YELLOW, LRED, WHITE], BLACK, 0.4, 'strips'),
              ((0x20, LGRAY, BLACK), [YELLOW, BROWN], DGRAY, 0.55, 'grid')]
    for i, (x0, x1) in enumerate(plan):
        if x0 < 44 and x1 > 33:
            continue
        top = 115 + rng.rand(28)
        st = styles[i % len(styles)]
        building(x0, x1, top, *st)
    # the tower: stepped crown, spire, antenna light
    for (x0, x1, top) in ((31, 49, 64), (33, 47, 46), (35, 45, 36), (37, 43, 30)):
        for y in range(top, ground):
            for x in range(x0, x1):
                u = x - x0
                if u == 0 or u == x1 - x0 - 1:
                    c.put(x, y, '▐' if u == 0 else '▌', CYAN, BLACK)
                elif u % 2 == 1:
                    c.put(x, y, '║', DGRAY if (y // 3 + u) % 5 else LCYAN, BLACK)
                else:
                    on = (y * 7 + x * 3) % 11 < 3
                    c.put(x, y, 0xFE if on else LIGHT, YELLOW if on else DGRAY, BLACK)
        for x in range(x0, x1):
            c.put(x, top - 1, '▄', CYAN, c.get(x, top - 1)[2])
    for y in range(12, 29):
        c.put(39, y, '▐', LGRAY, c.get(39, y)[2])
        c.put(40, y, '▌', LGRAY, c.get(40, y)[2])
    c.put(39, 11, '▄', LRED, c.get(39, 11)[2])
    c.put(40, 11, '▄', LRED, c.get(40, 11)[2])
    c.put(38, 11, '-', RED, c.get(38, 11)[2])
    c.put(41, 11, '-', RED, c.get(41, 11)[2])
    # street with cars and lamps
    for x in range(W):
        c.put(x, ground, '▀', DGRAY, BLACK)
        c.put(x, ground + 1, ' ', LGRAY, BLACK)
        c.put(x, ground + 3, '─' if x % 6 < 3 else ' ', YELLOW, BLACK)
        c.put(x, ground + 5, '▄', DGRAY, BLACK)
    for lx in range(4, W, 16):
        c.put(lx, ground - 4, '▄', YELLOW, c.get(lx, ground - 4)[2])
        c.put(lx + 1, ground - 4, '▄', YELLOW, c.get(lx + 1, ground - 4)[2])
        for y in range(ground - 3, ground + 1):
            c.put(lx, y, '│', DGRAY, c.get(lx, y)[2] if y < ground else BLACK)
    cars = [(8, ground + 2, LRED, True), (30, ground + 4, YELLOW, False),
            (52, ground + 2, LRED, True), (68, ground + 4, YELLOW, False)]
    for x, y, light, left in cars:
        body = [LBLUE, LMAGENTA, LGREEN, WHITE][x % 4]
        c.text(x + 1, y - 1, '▄██▄', body)
        c.text(x, y, '▀█▀▀█▀', body)
        c.put(x if left else x + 5, y, '▄', light)
        if not left:
            c.text(x + 6, y, '░▒', YELLOW)
    c.center(ground + 7, '─═  n i g h t   c i t y  ═─', LCYAN)
    c.text(W - 17, H - 1, 'neon + frost / tc', DGRAY)
    return c, dict(title='Night City', author='neon', date='20261110',
                   comments=['A tall one: 170 rows to scroll, from the moon down to the',
                             'street. Shade-dithered sky, half-block moon and blimp.'])


# ---- descent.ans: longer than the page: down to the sea floor and beyond --

@piece('descent.ans')
def descent():
    H = 460
    c = Canvas(H)
    rng = Rng(0xDEE9)
    surface = 22
    floor_top = 382
    # sky and clouds
    for y in range(surface):
        for x in range(W):
            c.put(x, y, *gradient_cell([BLUE, BLUE, CYAN], y / float(surface), x, y, dither=0.0))
    cl = Pixels(surface)
    for (cx, cy, rx, ry) in ((14, 8, 9, 3), (20, 6, 7, 3), (10, 9, 6, 2), (58, 12, 11, 3),
                             (66, 10, 7, 3), (52, 13, 6, 2), (36, 3, 5, 2), (41, 4, 4, 2)):
        for y in range(cy - ry - 1, cy + ry + 2):
            for x in range(cx - rx - 1, cx + rx + 2):
                if ((x - cx) / float(rx)) ** 2 + ((y - cy) / float(ry)) ** 2 <= 1.0:
                    cl.set(x, y, WHITE if y < cy + 1 else LGRAY)
    sun = Pixels(surface)
    for y in range(0, 16):
        for x in range(64, 80):
            if ((x - 72) * 9.0 / 8.0) ** 2 + (y - 6) ** 2 <= 16:
                sun.set(x, y, YELLOW)
    sun.blit(c, 0, under=c.colour_at)
    cl.blit(c, 0, under=c.colour_at)
    # a little boat
    for i, row in enumerate(['    ▐▄     ', '    ▐█▄    ', '    ▐██▄   ', ' ▄▄▄▐▄▄▄▄▄ ', '  ▀▀▀▀▀▀▀  ']):
        for j, ch in enumerate(row):
            if ch != ' ':
                fg = BROWN if i >= 3 else WHITE
                if ch == '▐':
                    fg = BROWN
                c.put(24 + j, surface - 5 + i, ch, fg, c.get(24 + j, surface - 5 + i)[2])
    # the surface
    for x in range(W):
        c.put(x, surface, '▄▀'[(x // 3) % 2], LCYAN, CYAN)
        c.put(x, surface + 1, [LIGHT, MEDIUM, ' '][(x * 7) % 3], LCYAN, CYAN)
    # water, darker with depth
    water = [CYAN, BLUE, BLUE, BLACK, BLACK]
    for y in range(surface + 2, H):
        t = (y - surface - 2) / float(floor_top - surface - 60)
        for x in range(W):
            c.put(x, y, *gradient_cell(water, t, x, y, dither=0.3))
    # light rays near the top
    for k in range(6):
        x0 = 6 + k * 14
        for i in range(40):
            x, y = int(x0 - i * 0.35), surface + 2 + i
            if 0 <= x < W and rng.chance(0.8 - i * 0.018):
                cell = c.get(x, y)
                c.put(x, y, LIGHT, LCYAN if i < 20 else CYAN, cell[2])

    def dom(x, y):
        ch, fg, bg, _ = c.get(x, y)
        return fg if ch in (MEDIUM, DARK, FULL) else bg

    def art(x, y, rows, colours):
        for i, row in enumerate(rows):
            for j, ch in enumerate(row):
                if ch != ' ' and c.inside(x + j, y + i):
                    fg = colours.get(ch, colours.get('*', WHITE))
                    c.put(x + j, y + i, ch if ch not in colours else colours.get('glyph_' + ch, ch),
                          fg, c.get(x + j, y + i)[2] if c.get(x + j, y + i)[2] < 8 else BLACK)

    def fish(x, y, col, right=True):
        s = '><(((º>' if right else '<º)))><'
        c.text(x, y, s, col, None)

    def small(x, y, col, right=True):
        c.text(x, y, '><>' if right else '<><', col, None)

    # shallow water: schools of small fish
    for i in range(14):
        small(5 + (i * 37) % 30, 30 + (i * 13) % 16, [YELLOW, LRED, LGREEN][i % 3], True)
    for i in range(9):
        small(50 + (i * 23) % 25, 52 + (i * 7) % 12, [LCYAN, WHITE][i % 2], False)
    fish(60, 36, YELLOW, False)
    fish(12, 62, LMAGENTA, True)
    fish(40, 75, LRED, True)
    # a whale
    wh = Pixels(H)
    wy = 2 * 118
    for x in range(8, 66):
        u = (x - 8) / 57.0
        h = max(1.5, 11.0 * math.sin(math.pi * min(1.0, u ** 0.75)))
        for y in range(int(wy - h), int(wy + h * 0.8) + 1):
            belly = y > wy + h * 0.2
            col = (LGRAY if y % 3 == 0 and x < 44 else LBLUE) if belly else DGRAY
            wh.set(x, y, col)
    for x in range(9, 24):
        wh.set(x, wy + 1 + (x - 9) // 8, BLACK)
    for x in range(62, 76):
        spread = (x - 62) * 0.9 + 1
        for y in range(int(wy - spread), int(wy - spread) + 3):
            wh.set(x, y, DGRAY)
        for y in range(int(wy + spread) - 2, int(wy + spread) + 1):
            wh.set(x, y, DGRAY)
    for i in range(9):
        for k in range(3):
            wh.set(26 + i, wy + 8 + i // 2 + k, DGRAY)
    wh.set(20, wy - 1, WHITE)
    wh.set(21, wy - 1, BLACK)
    wh.blit(c, 0, under=dom)
    for i in range(6):
        bx = 13 + i % 2
        c.put(bx, 106 - i * 2, 'oO°'[i % 3], LCYAN, c.get(bx, 106 - i * 2)[2])
    # jellyfish glowing in the dark
    for (jx, jy, col, tcol) in ((14, 170, LMAGENTA, MAGENTA), (58, 190, LCYAN, CYAN), (30, 214, LMAGENTA, MAGENTA),
                                (66, 236, LGREEN, GREEN), (20, 256, LCYAN, CYAN), (48, 268, LMAGENTA, MAGENTA)):
        c.text(jx, jy, ' ▄██▄ ', col, None)
        c.text(jx, jy + 1, '▐████▌', col, None)
        c.text(jx, jy + 2, '▀▀▀▀▀▀', col, None)
        for k in range(4):
            for j in range(3 + (k * 5 + jx) % 4):
                c.put(jx + 1 + k, jy + 3 + j, '│' if (j + k) % 3 else ')', tcol, None)
    # deep: lantern fish and the angler
    for i in range(24):
        x, y = rng.rand(W - 6), 280 + rng.rand(80)
        c.put(x, y, 0xF9, [LCYAN, YELLOW, LGREEN][i % 3], None)
    ang = ['      ·°           ', '      │            ', '    ▄▄█▄▄▄▄        ',
           '  ▄█▀▀██████▄  ▄▄  ', ' █▀ ▄▄ ███████▄██▀ ', ' ▀▄▀▀▀ ███████▀▀██ ',
           '   ▀▀▀▀▀▀▀▀▀     ▀ ']
    for i, row in enumerate(ang):
        for j, ch in enumerate(row):
            if ch == ' ':
                continue
            col = YELLOW if ch in '·°' else DGRAY if ch != '│' else BROWN
            if i == 4 and ch == '▄' and j in (4, 5):
                col = WHITE
            c.put(44 + j, 330 + i, ch, col, BLACK)
    c.put(50, 329, 0x0F, YELLOW, BLACK)
    # vents with bubbles rising
    for vx in (9, 71):
        for i in range(60):
            y = floor_top - 2 - i * 2 - (vx % 3)
            x = vx + int(round(1.5 * math.sin(i * 0.7 + vx)))
            c.put(x, y, 'o°∙.'[i % 4] if i < 40 else '∙', LCYAN if i < 30 else CYAN, None)
    # sea floor: sand, rocks, kelp, a chest
    for y in range(floor_top, 400):
        for x in range(W):
            h = floor_top + 3 + 2.5 * math.sin(x * 0.17) + 1.5 * math.sin(x * 0.61 + 2)
            if y >= h:
                t = (y - h) / 12.0
                c.put(x, y, *gradient_cell([BROWN, BROWN, BLACK], t, x, y, dither=1.0))
            elif y >= h - 1:
                c.put(x, y, '▄', BROWN, c.get(x, y)[2])
    for kx in (4, 5, 17, 26, 27, 61, 62, 66, 75):
        height = 8 + (kx * 7) % 14
        for i in range(height):
            y = floor_top + 2 - i
            x = kx + (1 if (i // 3 + kx) % 2 else 0)
            c.put(x, y, '()'[(i // 3 + kx) % 2], GREEN if i < height - 3 else LGREEN, c.get(x, y)[2])
    chest = [' ▄▄▄▄▄▄▄▄ ', '█▓▓▓▄▄▓▓▓█', '█▓▓▓▀▀▓▓▓█', '▀▀▀▀▀▀▀▀▀▀']
    for i, row in enumerate(chest):
        for j, ch in enumerate(row):
            if ch != ' ':
                col = YELLOW if (i == 1 and ch == '▄') or (i == 2 and ch == '▀') else BROWN
                bg = BROWN if ch == '▓' else c.get(36 + j, 384 + i)[2]
                c.put(36 + j, 384 + i, ch, YELLOW if ch == '▓' else col, bg if bg < 8 else BLACK)
    c.text(30, 390, ' the last of 400 rows ', WHITE, BLACK)
    # a depth gauge on the right edge
    for y in range(surface + 2, H, 10):
        depth = (y - surface) * 2
        label = '%4dm' % depth
        c.text(W - 6, y, '─' + label, DGRAY if y > 200 else LGRAY, None)
        for x in range(W - 6, W):
            cell = c.get(x, y)
            if cell[2] >= 8:
                c.put(x, y, None, None, BLACK)
    # below the page: only SAUCE readers know
    for y in range(400, H):
        for x in range(W):
            c.put(x, y, 0x20, LGRAY, BLACK)
    c.center(420, 'row 421. the viewer keeps the first 400 rows: nobody sees this.', DGRAY)
    c.center(440, 'still here? then your viewer reads past 400. hello.', DGRAY)
    c.text(W - 14, H - 1, 'bobbin / tc', DGRAY)
    return c, dict(title='Descent', author='bobbin', date='20261111',
                   comments=['460 rows: sky, surface, whale, jellyfish, angler, sea floor.',
                             'The page holds 400; the last rows are past the end.'])


# ---- more/waterfl.ans ------------------------------------------------------

def value_noise(seed):
    rng = Rng(seed)
    table = [rng.uniform() for _ in range(256)]
    perm = list(range(256))
    for i in range(255, 0, -1):
        j = rng.rand(i + 1)
        perm[i], perm[j] = perm[j], perm[i]

    def lattice(ix, iy):
        return table[perm[(perm[ix & 255] + iy) & 255]]

    def noise(x, y):
        ix, iy = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - ix, y - iy
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx
        b = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx
        return a + (b - a) * fy
    return noise


@piece('more/waterfl.ans')
def waterfall():
    H = 200
    c = Canvas(H)
    noise = value_noise(77)
    rng = Rng(0xFA11)
    top = 22
    pool = 176

    def fall_edges(y):
        w = 9 + (y - top) * 0.045
        return 40 - w + 2 * math.sin(y * 0.05), 40 + w + 2 * math.sin(y * 0.05 + 1)

    # sky
    for y in range(top):
        for x in range(W):
            c.put(x, y, *gradient_cell([BLACK, BLUE, BLUE, CYAN], y / float(top), x, y, dither=0.8))
    for i in range(20):
        x, y = rng.rand(W), rng.rand(8)
        c.put(x, y, '.', [WHITE, LGRAY][i % 2], c.get(x, y)[2])
    rock = [BLACK, BROWN, DGRAY, LGRAY]
    for y in range(top - 4, pool + 4):
        l, r = fall_edges(max(y, top))
        for x in range(W):
            cliff_top = top - 4 + 3 * noise(x * 0.2, 3.1) + (0 if abs(x - 40) > 14 else 3)
            if y < cliff_top:
                continue
            if l <= x <= r and y >= top:
                continue
            n = noise(x * 0.25, y * 0.18) * 0.7 + noise(x * 0.9, y * 0.7) * 0.3
            shade = n * 0.9 + (0.15 if x < l else 0.0) - 0.05
            c.put(x, y, *gradient_cell(rock, shade, x, y, dither=0.6))
            # moss on ledges
            if noise(x * 0.3 + 5, y * 0.9) > 0.8 and y < pool:
                c.put(x, y, '▄' if y % 2 else '▀', [GREEN, LGREEN][(x + y) % 2], c.get(x, y)[2])
    # trees on the cliff tops
    for tx in (3, 9, 15, 61, 67, 73, 77):
        base = top - 2
        for i, row in enumerate(['  ▄█▄  ', ' ▄███▄ ', '▄█████▄', '   █   ']):
            for j, ch in enumerate(row):
                if ch != ' ':
                    c.put(tx + j - 3, base - 4 + i, ch, GREEN if i < 3 else BROWN, c.get(tx + j - 3, base - 4 + i)[2])
    # the river coming over the edge and the falling water
    for y in range(top - 3, pool):
        l, r = fall_edges(max(y, top))
        for x in range(int(math.ceil(l)), int(r) + 1):
            if y < top:
                c.put(x, y, '≈~'[(x + y) % 2], LCYAN, BLUE)
                continue
            v = noise(x * 1.7, y * 0.09 - x * 0.4) * 0.8 + noise(x * 3.1, y * 0.3) * 0.2
            edge = min(x - l, r - x)
            v += max(0.0, 1.5 - edge) * -0.3
            if y < top + 3:
                v += 0.2
            if v > 0.72:
                c.put(x, y, FULL, WHITE, BLACK)
            elif v > 0.6:
                c.put(x, y, DARK, WHITE, CYAN)
            elif v > 0.48:
                c.put(x, y, MEDIUM, LCYAN, BLUE)
            elif v > 0.36:
                c.put(x, y, '│', LCYAN, BLUE)
            elif v > 0.22:
                c.put(x, y, LIGHT, CYAN, BLUE)
            else:
                c.put(x, y, '│', CYAN, BLUE)
    # the pool and the mist
    for y in range(pool - 6, H):
        for x in range(W):
            dist = abs(x - 40) / 40.0
            t = (y - (pool - 6)) / float(H - pool + 6)
            if y < pool:
                if dist < 0.45 and rng.chance(0.7 - dist):
                    c.put(x, y, [LIGHT, MEDIUM, LIGHT, 'o'][rng.rand(4)], WHITE, c.get(x, y)[2])
                continue
            base = gradient_cell([LCYAN, CYAN, BLUE, BLUE, BLACK], t * 0.8 + dist * 0.5, x, y, dither=0.9)
            c.put(x, y, *base)
            if rng.chance(0.08):
                c.put(x, y, '~', LCYAN, c.get(x, y)[2])
    for y in range(pool, H - 2):
        for side in (0, 1):
            for x in range(0, 10 - (y - pool) // 3):
                xx = x if side == 0 else W - 1 - x
                c.put(xx, y, *gradient_cell(rock, noise(xx * 0.3, y * 0.3) * 0.8, xx, y))
    c.center(H - 2, ' w a t e r f a l l ', WHITE, BLUE)
    c.text(W - 15, H - 1, 'shuttle / tc', DGRAY)
    return c, dict(title='Waterfall', author='shuttle', date='20261112')


# ---- more/starfld.ans -------------------------------------------------------

@piece('more/starfld.ans')
def starfield():
    H = 23
    c = Canvas(H)
    rng = Rng(0x57A2)
    for i in range(140):
        x, y = rng.rand(W), rng.rand(H)
        d = rng.rand(10)
        ch, col = [(0xFA, DGRAY), (0xFA, DGRAY), ('.', DGRAY), ('.', LGRAY), (0xF9, LGRAY),
                   (0xF9, WHITE), ('+', LGRAY), ('*', WHITE), (0x0F, YELLOW), ('*', LCYAN)][d]
        c.put(x, y, ch, col)
    # a ringed planet, the ring tilted and passing behind and in front
    px = Pixels(H)
    cx, cy, r = 30.0, 22.0, 12.5
    bands = [YELLOW, BROWN, LRED, BROWN, YELLOW, RED, BROWN, LRED, YELLOW]
    ang = math.radians(-12)
    for y in range(px.h):
        for x in range(W):
            dx, dy = (x - cx) * 9.0 / 8.0, y - cy
            u = dx * math.cos(ang) + dy * math.sin(ang)
            v = -dx * math.sin(ang) + dy * math.cos(ang)
            rr = math.hypot(u, v * 4.2)
            ring = 17.0 <= rr <= 28.0 and not 21.5 <= rr <= 22.6
            ring_col = LGRAY if rr < 21.5 else WHITE if rr < 25 else DGRAY
            planet = dx * dx + dy * dy <= r * r
            if ring and v > 0:
                px.set(x, y, ring_col)
            elif planet:
                col = bands[int((v + r) / (2 * r) * len(bands)) % len(bands)]
                if dx - dy * 0.3 > 7.5 and dx * dx + dy * dy > (r - 3.5) ** 2:
                    col = {YELLOW: BROWN, LRED: RED, BROWN: RED, RED: RED}[col]
                # the ring's shadow on the planet
                if 0 < v < 2.5 and abs(u) < r:
                    col = BLACK if col in (BROWN, RED) else RED
                px.set(x, y, col)
            elif ring:
                px.set(x, y, ring_col)
    px.blit(c)
    # a comet
    for i in range(13):
        x, y = 76 - i * 2, 1 + i // 3
        c.put(x, y, [FULL, DARK, DARK, MEDIUM, MEDIUM, LIGHT][min(i // 3, 5)] if i else 0x0F,
              WHITE if i < 4 else LCYAN if i < 10 else CYAN)
        c.put(x + 1, y, [DARK, MEDIUM, LIGHT][min(i // 6, 2)], LCYAN if i < 8 else BLUE)
    c.text(55, 18, 'far from the loom', LGRAY)
    c.text(55, 19, '─────────────────', DGRAY)
    c.text(W - 12, H - 1, 'frost / tc', DGRAY)
    return c, dict(title='Far From the Loom', author='frost', date='20261113')


# ---- bbs-ad.ans: an advert for a board that never was --------------------

@piece('bbs-ad.ans')
def bbs_ad():
    H = 40
    c = Canvas(H)
    # logo: THE LOOM in cyan chrome
    px = Pixels(H)
    word = 'THE LOOM'
    xw = (2, 1, 2, 1, 2)
    x0 = (W - text_width(word, xw, gap=1)) // 2
    chrome = [WHITE, WHITE, LCYAN, LCYAN, CYAN, LBLUE, BLUE]
    text_pixels(px, x0, 2, word, lambda x, y: chrome[min(6, (y - 2) // 2)], xw, yh=2)
    sh = Pixels(H)
    for y in range(px.h):
        for x in range(W):
            if px.get(x, y) is not None and px.get(x + 1, y + 1) is None:
                sh.set(x + 1, y + 1, DGRAY)
    for y in range(px.h):
        for x in range(W):
            if px.get(x, y) is None and sh.get(x, y) is not None:
                px.set(x, y, BLUE)
    px.blit(c)
    for y in range(1, 9):
        for x in range(W):
            if c.blank(x, y):
                c.put(x, y, LIGHT if (x + y) % 3 else ' ', BLUE)
    for x in range(W):
        c.put(x, 0, '▄', [BLUE, LBLUE, LCYAN, WHITE, LCYAN, LBLUE][(x // 3) % 6])
        c.put(x, 9, '▀', [BLUE, LBLUE, LCYAN, WHITE, LCYAN, LBLUE][(x // 3 + 3) % 6])
    c.center(10, '· b u l l e t i n   b o a r d   s y s t e m ·', LGRAY)
    # node info in a box
    c.box(2, 12, 40, 22, LBLUE, style='double')
    c.text(4, 12, '╡ node info ╞', WHITE)
    info = [('sysop', 'shuttle'), ('co-sysops', 'bobbin, weft'), ('nodes', '4 lines, 33.6k'),
            ('dial', '+1 555 0199'), ('hours', '22:00 - 07:00'), ('since', 'a long time ago'),
            ('software', 'home-woven')]
    for i, (k, v) in enumerate(info):
        c.text(4, 14 + i, k, LCYAN)
        c.text(4 + len(k), 14 + i, ' ' + '.' * (12 - len(k)) + ' ', DGRAY)
        c.text(18, 14 + i, v, WHITE)
    c.box(42, 12, 77, 22, LMAGENTA, style='single')
    c.text(44, 12, '┤ areas ├', WHITE)
    areas = [('ansi galleries', 'sorted by colour'), ('message bases', 'textmode, tracked'),
             ('', 'music, code'), ('file areas', 'fonts, palettes'), ('doors', 'threadbare, knot'),
             ('', 'wars, spindle 2')]
    for i, (k, v) in enumerate(areas):
        if k:
            c.put(44, 14 + i, 0xFE, LMAGENTA)
            c.text(46, 14 + i, k, LMAGENTA)
        c.text(62 if k else 62, 14 + i, v, LGRAY)
    # a strip of shaded "loading" bars
    for x in range(4, 76):
        f = (x - 4) / 72.0
        c.put(x, 24, *gradient_cell([BLACK, BLUE, CYAN, LCYAN, WHITE], f, x, 24, dither=0.2))
        c.put(x, 25, *gradient_cell([BLACK, MAGENTA, RED, LRED, YELLOW], 1 - f, x, 25, dither=0.2))
    # the pitch
    lines = [('we have no ratios. we have no rules but one:', LGRAY),
             ('upload something you made yourself.', WHITE),
             ('', LGRAY),
             ('new users get full access on first call.', LGRAY),
             ('the board never sleeps before dawn.', LGRAY)]
    for i, (s, col) in enumerate(lines):
        c.center(27 + i, s, col)
    c.box(14, 33, 65, 37, YELLOW, style='mixed')
    c.center(34, 'C A L L   N O W', YELLOW)
    c.center(35, '555 0199  ■  node 1-4  ■  8N1', LRED)
    c.center(36, '(a fictional number: nobody will answer)', BROWN)
    c.text(2, H - 1, 'ad by weft', DGRAY)
    c.text(W - 15, H - 1, 'tapestry crew', DGRAY)
    return c, dict(title='The Loom BBS', author='weft', date='20261114',
                   comments=['An advert for a board that never existed.'])


# ---- tapestry.nfo: release info, plain text ------------------------------

NFO_W = 76


def nfo_text(pieces):
    rows = []

    def frame(s=''):
        rows.append('║ ' + s.ljust(NFO_W - 4) + ' ║')

    def rule(title):
        bar = '─' * ((NFO_W - 8 - len(title)) // 2)
        s = bar + '┤ ' + title + ' ├' + bar
        frame(s.ljust(NFO_W - 4, '─'))

    rows.append('╔' + '═' * (NFO_W - 2) + '╗')
    logo = ['▀█▀ ▄▀▄ █▀▄ █▀▀ █▀▀ ▀█▀ █▀▄ █ █',
            ' █  █▀█ █▀  █▀▀ ▀▀█  █  █▀▄  █ ',
            ' ▀  ▀ ▀ ▀   ▀▀▀ ▀▀▀  ▀  ▀ ▀  ▀ ']
    frame()
    for line in logo:
        frame(line.center(NFO_W - 4))
    frame()
    frame('the start-up gallery'.center(NFO_W - 4))
    frame()
    rule('release')
    frame()
    for k, v in (('title', 'tapestry start-up gallery'), ('made by', 'tapestry crew'),
                 ('format', 'ansi, cp437, 80 columns, sauce'), ('pieces', '%d in all' % len(pieces)),
                 ('made with', 'a python script and patience')):
        frame('   %-12s: %s' % (k, v))
    frame()
    rule('what is here')
    frame()
    for path, title, rows_n, note in pieces:
        frame('   %-17s %-26s %4d rows' % (path, title, rows_n))
    frame('   %-17s %-26s' % ('pack.zip', 'a few of the above, zipped'))
    frame()
    rule('notes')
    frame()
    for s in ('All art here was drawn for this gallery by the crew, by hand and',
              'by program. Copy it, scroll it, learn from it.',
              '',
              'icebox.ans wants iCE colours (bright backgrounds); blinky.ans',
              'wants the blink. descent.ans is longer than the 400-row page on',
              'purpose. lines.ans shows which glyphs fill the ninth column.'):
        frame('   ' + s)
    frame()
    rule('crew')
    frame()
    frame('   weft  ■  bobbin  ■  shuttle  ■  selvedge  ■  frost  ■  neon')
    frame()
    rows.append('╚' + '═' * (NFO_W - 2) + '╝')
    return '\r\n'.join(rows) + '\r\n'


# --------------------------------------------------------------------------

FILE_ID = ('tapestry crew art pack\r\n'
           '----------------------\r\n'
           'logo, plasma and a\r\n'
           'motel sign that blinks\r\n'
           'from the tapestry\r\n'
           'start-up gallery.\r\n')
ZIP_MEMBERS = ['tap-logo.ans', 'plasma.ans', 'blinky.ans']
ZIP_TIME = (2026, 11, 15, 12, 0, 0)


def build_all():
    """Return {relative path: bytes} for the whole gallery."""
    files = {}
    listing = []
    for path, fn in PIECES:
        canvas, meta = fn()
        data = canvas.to_ansi(meta.get('overlay', b''))
        files[path] = sauce_bytes(data, meta['title'], meta['author'], GROUP, meta['date'], canvas.h,
                                  flags=meta.get('flags', 0x04), comments=meta.get('comments', ()))
        listing.append((path, meta['title'], canvas.h, ''))
    nfo = cp(nfo_text(listing))
    files['tapestry.nfo'] = sauce_bytes(nfo, 'Tapestry gallery info', 'weft', GROUP, '20261115',
                                        nfo.count(b'\r\n'), filetype=0)
    diz = cp(FILE_ID)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w') as z:
        for name in ZIP_MEMBERS + ['file_id.diz']:
            info = zipfile.ZipInfo(name, date_time=ZIP_TIME)
            info.create_system = 0
            info.external_attr = 0x20          # DOS archive bit
            if name == 'file_id.diz':
                info.compress_type = zipfile.ZIP_STORED
                z.writestr(info, diz)
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, files[name], compresslevel=9)
    files['pack.zip'] = buf.getvalue()
    return files


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description='Write the Tapestry start-up gallery.')
    ap.add_argument('--out', default=os.path.normpath(os.path.join(here, '..', '..', 'gallery')))
    args = ap.parse_args()
    files = build_all()
    total = 0
    for rel, data in sorted(files.items()):
        path = os.path.join(args.out, *rel.split('/'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        total += len(data)
        print('%-18s %7d bytes' % (rel, len(data)))
    print('%d files, %d bytes in %s' % (len(files), total, args.out))


if __name__ == '__main__':
    main()
