#!/usr/bin/env python3
"""Makes the font that text of scanned pages is drawn with once their pictures
are gone: DejaVu Sans Mono (Debian's fonts-dejavu-core; its licence allows
embedding and redistribution) cut down to Latin, Greek and Cyrillic with fontTools'
subsetter, and the table the program maps characters to glyphs with.

    make_text_font.py SOURCE.ttf OUT.ttf OUT.map

OUT.map is text: a first line "metrics" with the numbers a font descriptor
needs (in thousandths of the em: ascent, descent, cap height, the bounding
box), then one line per character, "unicode glyph" in decimal, ascending.
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

RANGES = [
    (0x0020, 0x007E), (0x00A0, 0x024F), (0x0250, 0x02AF), (0x02B0, 0x036F),  # Latin, IPA, modifiers, accents
    (0x0370, 0x03FF), (0x1F00, 0x1FFF),  # Greek
    (0x0400, 0x052F), (0x1C80, 0x1C8F), (0x2DE0, 0x2DFF), (0xA640, 0xA69F),  # Cyrillic
    (0x1E00, 0x1EFF), (0x2C60, 0x2C7F), (0xA720, 0xA7FF),  # Latin extended
    (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x214F), (0x2150, 0x218F),  # punctuation, currency, letterlike
    (0x2190, 0x21FF), (0x2200, 0x22FF), (0xFB00, 0xFB06), (0xFFFD, 0xFFFD),
]


def main():
    source, out_font, out_map = sys.argv[1:4]
    options = subset.Options()
    options.layout_features = []
    options.hinting = False
    # The font's names, and the copyright and licence notices that travel
    # with it (and with the cuts of it that documents embed).
    options.name_IDs = [0, 1, 2, 4, 6, 13, 14]
    options.name_languages = ['*']
    options.notdef_outline = True
    options.drop_tables += ['GSUB', 'GPOS', 'GDEF', 'kern', 'FFTM']
    # The source's own timestamp, not the time of the build: the same source
    # gives the same font, byte for byte.
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[u for a, b in RANGES for u in range(a, b + 1)])
    subsetter.subset(font)
    font.save(out_font)

    font = TTFont(out_font, recalcTimestamp=False)
    scale = 1000.0 / font['head'].unitsPerEm
    head, hhea, os2 = font['head'], font['hhea'], font['OS/2']
    cap = getattr(os2, 'sCapHeight', 0)
    if not cap:  # older OS/2 tables have none: the height of "H"
        glyph = font['glyf'][font.getBestCmap()[ord('H')]]
        glyph.recalcBounds(font['glyf'])
        cap = glyph.yMax
    metrics = [hhea.ascent, hhea.descent, cap, head.xMin, head.yMin, head.xMax, head.yMax]
    order = {name: gid for gid, name in enumerate(font.getGlyphOrder())}
    cmap = font.getBestCmap()
    with open(out_map, 'w', newline='\n') as f:
        f.write('metrics ' + ' '.join(str(round(v * scale)) for v in metrics) + '\n')
        for u in sorted(cmap):
            f.write('%d %d\n' % (u, order[cmap[u]]))


if __name__ == '__main__':
    main()
