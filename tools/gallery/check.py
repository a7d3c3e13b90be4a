#!/usr/bin/env python3
"""Check (and optionally draw) the files of Tapestry's start-up gallery.

    python3 tools/gallery/check.py [gallery-dir]
    python3 tools/gallery/check.py --png OUTDIR [--font FONT.psf.gz] [FILES...]

Without --png it walks the gallery folder and verifies every file: the name
is a lower-case DOS 8.3 name, the SAUCE record sits at size-128, FileSize is
the length of the data before the 1Ah byte, a comment block (if announced)
precedes the record, and the art only uses the ANSI sequences the viewer
knows. It also runs the art through a small text-mode interpreter and checks
that the row count in TInfo2 matches what the art draws. Zip archives are
opened and every member that looks like art is checked the same way.

With --png it also draws each art file as the VGA text screen would show it
(9x16 cells, 9th column copied for C0h-DFh, iCE colours when the SAUCE flag
asks for them) and writes OUTDIR/<name>.png (ImageMagick's convert turns the
PPM into PNG; without it the .ppm is kept). The glyphs come from a PSF1/PSF2
console font with a Unicode table, e.g. Debian's
/usr/share/consolefonts/Uni2-VGA16.psf.gz (package console-setup-linux).
Python 3 standard library only.
"""
import argparse
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile

SAUCE_LEN = 128
NAME_83 = re.compile(r'^[a-z0-9_\-!#$%&\'()@^`{}~]{1,8}(\.[a-z0-9_\-!#$%&\'()@^`{}~]{1,3})?$')
ART_EXT = ('.ans', '.asc', '.nfo', '.ice')   # file_id.diz carries no SAUCE

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
ANSI2VGA = [0, 4, 2, 6, 1, 5, 3, 7]
# Glyph pictures CP437 shows for bytes 00h-1Fh and 7Fh.
LOW_PICTURES = (' \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c'
                '\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc')


def cp437_to_unicode(b):
    if b < 0x20:
        return LOW_PICTURES[b]
    if b == 0x7F:
        return '\u2302'
    return bytes([b]).decode('cp437')


class Sauce:
    pass


def parse_sauce(data, problems):
    """Return (Sauce, art_bytes) or (None, data)."""
    if len(data) < SAUCE_LEN or data[-SAUCE_LEN:-SAUCE_LEN + 5] != b'SAUCE':
        problems.append('no SAUCE record at size-128')
        return None, data
    rec = data[-SAUCE_LEN:]
    s = Sauce()
    s.version = rec[5:7]
    s.title = rec[7:42].rstrip(b' \0').decode('cp437')
    s.author = rec[42:62].rstrip(b' \0').decode('cp437')
    s.group = rec[62:82].rstrip(b' \0').decode('cp437')
    s.date = rec[82:90].decode('ascii', 'replace')
    (s.filesize, s.datatype, s.filetype, s.tinfo1, s.tinfo2, s.tinfo3, s.tinfo4,
     s.comments, s.flags) = struct.unpack('<IBBHHHHBB', rec[90:106])
    s.font = rec[106:128].rstrip(b'\0').decode('ascii', 'replace')
    if s.version != b'00':
        problems.append('SAUCE version %r' % s.version)
    for field, val in (('title', s.title), ('author', s.author), ('group', s.group)):
        if not val:
            problems.append('empty SAUCE %s' % field)
    if not re.match(r'^(19|20)\d\d(0[1-9]|1[0-2])(0[1-9]|[12]\d|3[01])$', s.date):
        problems.append('bad SAUCE date %r' % s.date)
    end = len(data) - SAUCE_LEN
    s.comment_lines = []
    if s.comments:
        start = end - 5 - 64 * s.comments
        if start < 0 or data[start:start + 5] != b'COMNT':
            problems.append('SAUCE announces %d comment lines but no COMNT block' % s.comments)
        else:
            for i in range(s.comments):
                s.comment_lines.append(data[start + 5 + 64 * i:start + 5 + 64 * (i + 1)]
                                       .rstrip(b' \0').decode('cp437'))
            end = start
    if end < 1 or data[end - 1] != 0x1A:
        problems.append('no 1Ah EOF byte before the SAUCE/comment block')
    else:
        end -= 1
    if s.filesize != end:
        problems.append('FileSize %d but %d bytes of data' % (s.filesize, end))
    if s.datatype != 1:
        problems.append('DataType %d (expected 1, character)' % s.datatype)
    if s.tinfo1 != 80:
        problems.append('TInfo1 (width) %d' % s.tinfo1)
    if s.font != 'IBM VGA':
        problems.append('font name %r' % s.font)
    return s, data[:end]


class Screen:
    """The viewer's interpreter, reduced to what the gallery needs."""

    def __init__(self, ice, max_rows=400):
        self.ice = ice
        self.max_rows = max_rows
        self.rows = {}
        self.x = self.y = 0
        self.saved = (0, 0)
        self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
        self.used_rows = 0
        self.errors = []
        self.blink_used = False

    def put(self, ch):
        fg = self.fg + (8 if self.bold else 0)
        bg = self.bg + (8 if (self.blink and self.ice) else 0)
        if self.blink and not self.ice:
            self.blink_used = True
        row = self.rows.setdefault(self.y, [(32, 7, 0, False)] * 80)
        row[self.x] = (ch, fg, bg, self.blink and not self.ice)
        self.used_rows = max(self.used_rows, self.y + 1)
        self.x += 1
        if self.x >= 80:
            self.x = 0
            self.y += 1

    def sgr(self, params):
        for p in params or [0]:
            if p == 0:
                self.fg, self.bg, self.bold, self.blink = 7, 0, False, False
            elif p == 1:
                self.bold = True
            elif p == 5:
                self.blink = True
            elif 30 <= p <= 37:
                self.fg = ANSI2VGA[p - 30]
            elif 40 <= p <= 47:
                self.bg = ANSI2VGA[p - 40]
            else:
                self.errors.append('SGR %d not in the viewer\'s dialect' % p)

    def feed(self, data):
        i, n = 0, len(data)
        while i < n:
            b = data[i]
            if b == 0x1A:
                self.errors.append('1Ah inside the art at byte %d' % i)
                return
            if b == 0x0D:
                self.x = 0
            elif b == 0x0A:
                self.y += 1
            elif b == 0x09:
                self.x = min(79, (self.x // 8 + 1) * 8)
            elif b == 0x1B:
                m = re.match(rb'\x1b\[([0-9;]*)([A-Za-z])', data[i:i + 32])
                if not m:
                    self.errors.append('bad escape at byte %d' % i)
                    i += 1
                    continue
                raw, cmd = m.group(1).decode(), m.group(2).decode()
                params = [int(p) if p else 0 for p in raw.split(';')] if raw else []
                one = params[0] if params and params[0] else 1
                if cmd == 'm':
                    self.sgr(params)
                elif cmd == 'A':
                    self.y = max(0, self.y - one)
                elif cmd == 'B':
                    self.y += one
                elif cmd == 'C':
                    self.x = min(79, self.x + one)
                elif cmd == 'D':
                    self.x = max(0, self.x - one)
                elif cmd in 'Hf':
                    r = params[0] if len(params) > 0 and params[0] else 1
                    c = params[1] if len(params) > 1 and params[1] else 1
                    self.y, self.x = r - 1, min(79, c - 1)
                elif cmd == 'J' and params == [2]:
                    self.rows = {}
                    self.x = self.y = 0
                elif cmd == 'K':
                    row = self.rows.setdefault(self.y, [(32, 7, 0, False)] * 80)
                    for x in range(self.x, 80):
                        row[x] = (32, 7, 0, False)
                elif cmd == 's':
                    self.saved = (self.x, self.y)
                elif cmd == 'u':
                    self.x, self.y = self.saved
                else:
                    self.errors.append('ESC[%s%s not in the viewer\'s dialect' % (raw, cmd))
                i += m.end()
                continue
            else:
                self.put(b)
            i += 1


def load_font(path):
    """Return {unicode char: list of 16 row bytes} from a PSF1/PSF2 font."""
    raw = open(path, 'rb').read()
    if raw[:2] == b'\x1f\x8b':
        raw = gzip.decompress(raw)
    glyphs, table = [], {}
    if raw[:2] == b'\x36\x04':
        mode, height = raw[2], raw[3]
        count = 512 if mode & 1 else 256
        glyphs = [raw[4 + g * height:4 + (g + 1) * height] for g in range(count)]
        pos = 4 + count * height
        if mode & 2:
            for g in range(count):
                while pos + 1 < len(raw):
                    u = struct.unpack_from('<H', raw, pos)[0]
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(chr(u), g)
    elif raw[:4] == b'\x72\xb5\x4a\x86':
        _, hdr, flags, count, size, height, width = struct.unpack_from('<7I', raw, 4)
        glyphs = [raw[hdr + g * size:hdr + (g + 1) * size] for g in range(count)]
        pos = hdr + count * size
        if flags & 1:
            text = raw[pos:]
            for g, entry in enumerate(text.split(b'\xff')[:count]):
                for seq in entry.split(b'\xfe')[:1]:
                    for ch in seq.decode('utf-8', 'ignore'):
                        table.setdefault(ch, g)
    else:
        raise SystemExit('%s: not a PSF font' % path)
    font = {}
    # shades and blocks, drawn here: not every console font carries them
    synth = {0xB0: [0x22, 0x88] * 8, 0xB1: [0x55, 0xAA] * 8, 0xB2: [0x77, 0xDD] * 8,
             0xDB: [0xFF] * 16, 0xDC: [0] * 8 + [0xFF] * 8, 0xDF: [0xFF] * 8 + [0] * 8,
             0xDD: [0xF0] * 16, 0xDE: [0x0F] * 16}
    for b in range(256):
        if b in synth:
            font[b] = synth[b]
            continue
        u = cp437_to_unicode(b)
        g = table.get(u, None)
        if g is None and not table:
            g = b
        font[b] = list(glyphs[g][:16]) if g is not None else [0, 0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                                               0x42, 0x42, 0x42, 0x7E, 0, 0, 0, 0]
    return font


def render(screen, font, rows, out_path, blink_phase_on=True):
    w, h = 80 * 9, rows * 16
    img = bytearray(w * h * 3)
    for y in range(rows):
        row = screen.rows.get(y, [(32, 7, 0, False)] * 80)
        for x, (ch, fg, bg, blink) in enumerate(row):
            glyph = font[ch]
            fgc, bgc = PALETTE[fg], PALETTE[bg]
            if blink and not blink_phase_on:
                fgc = bgc
            for gy in range(16):
                bits = glyph[gy]
                line = bits << 1 | ((bits & 1) if 0xC0 <= ch <= 0xDF else 0)
                base = ((y * 16 + gy) * w + x * 9) * 3
                for gx in range(9):
                    c = fgc if line & (0x100 >> gx) else bgc
                    img[base + gx * 3:base + gx * 3 + 3] = bytes(c)
    ppm = out_path[:-4] + '.ppm'
    with open(ppm, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (w, h))
        f.write(img)
    if shutil.which('convert'):
        subprocess.run(['convert', ppm, out_path], check=True)
        os.remove(ppm)


def check_art(name, data, problems, png_dir=None, font=None):
    s, art = parse_sauce(data, problems)
    if s is None:
        return None
    lower = name.lower()
    if lower.endswith('.ans') and s.filetype != 1:
        problems.append('FileType %d for an ANSI file' % s.filetype)
    if (lower.endswith('.nfo') or lower.endswith('.asc') or lower.endswith('.diz')):
        if s.filetype != 0:
            problems.append('FileType %d for a plain text file' % s.filetype)
        if re.search(rb'(?<!\r)\n', art):
            problems.append('LF without CR in a text file')
    ice = bool(s.flags & 1)
    scr = Screen(ice)
    scr.feed(art)
    problems.extend(scr.errors)
    if scr.used_rows > s.tinfo2:
        problems.append('art draws %d rows, SAUCE says %d' % (scr.used_rows, s.tinfo2))
    if scr.blink_used and ice:
        problems.append('blink with iCE flag set')
    if png_dir and font:
        rows = max(scr.used_rows, 1)
        out = os.path.join(png_dir, name.replace('/', '_') + '.png')
        render(scr, font, rows, out)
    return s, scr


def summary(name, s, scr):
    extra = []
    if s.flags & 1:
        extra.append('iCE')
    if scr.blink_used:
        extra.append('blink')
    if s.comments:
        extra.append('%d comment lines' % s.comments)
    return '%-18s %4d rows  %-35s %-20s %s' % (name, s.tinfo2, s.title, s.author, ' '.join(extra))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('paths', nargs='*', default=[os.path.join(here, '..', '..', 'gallery')])
    ap.add_argument('--png', metavar='OUTDIR', help='draw each art file into OUTDIR')
    ap.add_argument('--font', default='/usr/share/consolefonts/Uni2-VGA16.psf.gz')
    args = ap.parse_args()
    font = None
    if args.png:
        os.makedirs(args.png, exist_ok=True)
        font = load_font(args.font)
    files = []
    for p in args.paths:
        if os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                for n in sorted(names):
                    full = os.path.join(root, n)
                    files.append((os.path.relpath(full, p), full))
                for d in dirs:
                    if not NAME_83.match(d):
                        print('FAIL %s: folder name is not lower-case 8.3' % os.path.join(root, d))
        else:
            files.append((os.path.basename(p), p))
    failures = 0
    count = 0
    for rel, full in files:
        problems = []
        base = os.path.basename(rel)
        if not NAME_83.match(base):
            problems.append('not a lower-case 8.3 name')
        data = open(full, 'rb').read()
        if base.endswith('.zip'):
            try:
                with zipfile.ZipFile(io.BytesIO(data)) as z:
                    if z.testzip() is not None:
                        problems.append('zip CRC error')
                    for info in z.infolist():
                        sub = []
                        if not NAME_83.match(info.filename):
                            sub.append('member name not 8.3')
                        res = check_art(info.filename, z.read(info), sub) \
                            if info.filename.endswith(ART_EXT) else None
                        for p in sub:
                            problems.append('%s: %s' % (info.filename, p))
                        if res:
                            print('     %s!%s' % (rel, summary(info.filename, *res)))
            except zipfile.BadZipFile as e:
                problems.append('bad zip: %s' % e)
            count += 1
        else:
            res = check_art(rel, data, problems, args.png, font)
            count += 1
            if res:
                print('ok   ' + summary(rel, *res) if not problems else 'FAIL ' + summary(rel, *res))
        for p in problems:
            print('FAIL %s: %s' % (rel, p))
        failures += bool(problems)
    print('%d files, %d with problems' % (count, failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
