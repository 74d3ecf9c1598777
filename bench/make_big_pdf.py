#!/usr/bin/env python3
"""Writes a large, valid PDF full of image XObjects, for timing veltrum.

  make_big_pdf.py OUTPUT [--xref table|stream] [--megabytes 210] [--picture-share 1.0]

Each page shows a line of text and a grid of RGB images (Flate-encoded,
random content, so nothing compresses and every byte value occurs in the
stream data the scanner walks over). "table" writes a classic cross-reference
table; "stream" writes a cross-reference stream and keeps every non-stream
object (catalogue, page tree, pages, font, Info) in object streams, as
PDF 1.5 writers do. The file is generated in one pass, never held in memory.
With --picture-share below 1 each page's content stream also carries lines
of text, so that the pictures' data is that share of the file's bytes (as in
a photo book or a scanned document with its text layer).
"""

import argparse
import hashlib
import random
import zlib

WIDTH, HEIGHT = 128, 100              # 38400 bytes of samples per image
IMAGES_PER_PAGE = 6
DISTINCT_BLOBS = 32                   # sample blocks shared round-robin by the images


class Writer:
    def __init__(self, path):
        self.f = open(path, "wb")
        self.pos = 0
        self.offsets = {}             # object number -> offset of its header
        self.in_objstm = {}           # object number -> (object stream number, index)

    def write(self, data):
        self.f.write(data)
        self.pos += len(data)

    def obj(self, num, body):
        self.offsets[num] = self.pos
        self.write(b"%d 0 obj\n" % num + body + b"\nendobj\n")

    def stream(self, num, dict_body, data):
        self.obj(num, b"<<" + dict_body + b"/Length %d>>\nstream\n" % len(data) + data + b"\nendstream")


def image_dict(i):
    # Three spellings of the same dictionary, as different writers produce.
    style = i % 3
    if style == 0:
        return b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/FlateDecode" % (WIDTH, HEIGHT)
    if style == 1:
        return b" /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode " % (WIDTH, HEIGHT)
    return b"\n/Type /XObject\n/Subtype\n/Image\n/Width %d\n/Height %d\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /FlateDecode\n" % (WIDTH, HEIGHT)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("output")
    ap.add_argument("--xref", choices=("table", "stream"), default="table")
    ap.add_argument("--megabytes", type=float, default=210.0)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--picture-share", type=float, default=1.0)
    args = ap.parse_args()
    share = min(max(args.picture_share, 0.05), 1.0)

    rnd = random.Random(args.seed)
    # Stored (level 0) Flate blocks: valid FlateDecode data, written at disk speed.
    blobs = [zlib.compress(rnd.randbytes(WIDTH * HEIGHT * 3), 0) for _ in range(DISTINCT_BLOBS)]
    pages = max(1, int(args.megabytes * share * 1024 * 1024 / (len(blobs[0]) + 200)) // IMAGES_PER_PAGE)
    # Text bytes per page beside its pictures' data.
    padding = int(IMAGES_PER_PAGE * len(blobs[0]) * (1 - share) / share) if share < 1 else 0
    images = pages * IMAGES_PER_PAGE

    # Object numbers: 1 catalogue, 2 page tree, 3 font, 4 Info; then per page
    # its page object, content stream and images.
    first_page = 5
    per_page = 2 + IMAGES_PER_PAGE
    page_num = lambda p: first_page + p * per_page
    loose = {}                        # non-stream objects, written last

    w = Writer(args.output)
    w.write(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n" if args.xref == "stream" else b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")

    for p in range(pages):
        num = page_num(p)
        count = IMAGES_PER_PAGE
        content = [b"BT /F1 14 Tf 56 750 Td (Page %d of the veltrum benchmark) Tj ET" % (p + 1)]
        xobjects = []
        for k in range(count):
            inum = num + 2 + k
            x, y = 56 + (k % 2) * 260, 560 - (k // 2) * 220
            content.append(b"q 240 0 0 187.5 %d %d cm /Im%d Do Q" % (x, y, k))
            xobjects.append(b"/Im%d %d 0 R" % (k, inum))
        if padding:
            line = b"BT /F1 9 Tf 56 40 Td (%s) Tj ET" % (b"text of the page " * 4)
            content.extend([line] * (padding // (len(line) + 1)))
        loose[num] = (b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents %d 0 R"
                      b"/Resources<</Font<</F1 3 0 R>>/XObject<<%s>>>>>>" % (num + 1, b"".join(xobjects)))
        w.stream(num + 1, b"", b"\n".join(content) + b"\n")
        for k in range(count):
            i = p * IMAGES_PER_PAGE + k
            w.stream(num + 2 + k, image_dict(i), blobs[i % DISTINCT_BLOBS])

    kids = b" ".join(b"%d 0 R" % page_num(p) for p in range(pages))
    loose[1] = b"<</Type/Catalog/Pages 2 0 R>>"
    loose[2] = b"<</Type/Pages/Count %d/Kids[%s]>>" % (pages, kids)
    loose[3] = b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>"
    loose[4] = b"<</Title(Veltrum benchmark)/Author(bench/make_big_pdf.py)/Producer(make_big_pdf.py)>>"
    size = page_num(pages)
    file_id = hashlib.md5(b"veltrum-bench-%d-%s" % (args.seed, args.xref.encode())).hexdigest().encode()
    trailer_keys = b"/Root 1 0 R/Info 4 0 R/ID[<%s><%s>]" % (file_id, file_id)

    if args.xref == "table":
        for num in sorted(loose):
            w.obj(num, loose[num])
        xref = w.pos
        rows = [b"xref\n0 %d\n0000000000 65535 f\r\n" % size]
        rows += [b"%010d 00000 n\r\n" % w.offsets[n] for n in range(1, size)]
        w.write(b"".join(rows))
        w.write(b"trailer\n<</Size %d%s>>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer_keys, xref))
    else:
        numbers = sorted(loose)
        for s in range(0, len(numbers), 100):
            group = numbers[s:s + 100]
            stm = size
            size += 1
            heads, bodies, at = [], [], 0
            for idx, n in enumerate(group):
                heads.append(b"%d %d" % (n, at))
                bodies.append(loose[n])
                at += len(loose[n]) + 1
                w.in_objstm[n] = (stm, idx)
            head = b" ".join(heads) + b"\n"
            data = zlib.compress(head + b"\n".join(bodies) + b"\n", 6)
            w.stream(stm, b"/Type/ObjStm/N %d/First %d/Filter/FlateDecode" % (len(group), len(head)), data)
        xref_num = size
        size += 1
        w.offsets[xref_num] = w.pos
        rows = [bytes([0, 0, 0, 0, 0, 0xFF, 0xFF])]
        for n in range(1, size):
            if n in w.in_objstm:
                stm, idx = w.in_objstm[n]
                rows.append(bytes([2]) + stm.to_bytes(4, "big") + idx.to_bytes(2, "big"))
            else:
                rows.append(bytes([1]) + w.offsets[n].to_bytes(4, "big") + b"\0\0")
        data = zlib.compress(b"".join(rows), 6)
        xref = w.pos
        w.stream(xref_num, b"/Type/XRef/Size %d/W[1 4 2]%s/Filter/FlateDecode" % (size, trailer_keys), data)
        w.write(b"startxref\n%d\n%%%%EOF\n" % xref)

    w.f.close()
    print("%s: %d bytes, %d pages, %d images, %s cross-reference" % (
        args.output, w.pos, pages, images, "classic" if args.xref == "table" else "stream"))


if __name__ == "__main__":
    main()
