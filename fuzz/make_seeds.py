#!/usr/bin/env python3
"""Writes the hand-made seed documents of the fuzz targets into seeds/.

Each is a small PDF built with correct offsets (or broken on purpose, as its
name says), so the fuzzers start from the shapes the engine must handle: a
classic table, a cross-reference stream, an incremental update, an encrypted
trailer, a hybrid file, the spellings of image marks and the ends of files.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")

IMAGE = (b"<</Type/XObject/Subtype/Image/Width 2/Height 1/ColorSpace/DeviceGray"
         b"/BitsPerComponent 8/Length 2>>\nstream\n\x10\xf0\nendstream")
PAGE_OBJECTS = [
    b"<</Type/Catalog/Pages 2 0 R>>",
    b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
    b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
    b"/Resources<</XObject<</Im1 5 0 R>>>>>>",
    b"<</Length 32>>\nstream\nq 100 0 0 100 50 50 cm /Im1 Do Q\nendstream",
    IMAGE,
]


def body(objects, first=1, head=b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"):
    """The header and objects; returns the bytes and each object's offset."""
    pdf = head
    offsets = []
    for i, obj in enumerate(objects):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % (first + i) + obj + b"\nendobj\n"
    return pdf, offsets


def table(pdf, offsets, trailer, first=1, with_free=True):
    xref = len(pdf)
    if with_free:
        pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    else:
        pdf += b"xref\n%d %d\n" % (first, len(offsets))
    for off in offsets:
        pdf += b"%010d 00000 n \n" % off
    return pdf + b"trailer\n" + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % xref


def classic(extra_trailer=b""):
    pdf, offsets = body(PAGE_OBJECTS)
    return table(pdf, offsets, b"<</Size 6/Root 1 0 R" + extra_trailer + b">>")


def xref_stream():
    pdf, offsets = body(PAGE_OBJECTS, head=b"%PDF-1.5\n")
    xref = len(pdf)
    rows = struct.pack(">BHB", 0, 0, 255)
    for off in offsets:
        rows += struct.pack(">BHB", 1, off, 0)
    rows += struct.pack(">BHB", 1, xref, 0)
    pdf += (b"6 0 obj\n<</Type/XRef/Size 7/W[1 2 1]/Root 1 0 R/Length %d>>\nstream\n" % len(rows)
            + rows + b"\nendstream\nendobj\n")
    return pdf + b"startxref\n%d\n%%%%EOF\n" % xref


def incremental():
    first = classic()
    prev = int(first.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    off = len(first)
    update = b"5 0 obj\n" + IMAGE + b"\nendobj\n"
    xref = off + len(update)
    update += (b"xref\n5 1\n%010d 00000 n \ntrailer\n<</Size 6/Root 1 0 R/Prev %d"
               b"/ID[<00112233><44556677>]/Info 1 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (off, prev, xref))
    return first + update


def marks():
    objects = [
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[]/Count 0>>",
        b"<</Subtype /Image>>",
        b"<</Subtype\n/Image /Width 1>>",
        b"<</Subtype/ImageB>> <</SubType/Image>> <</Subtype/image>>",
        b"<</Subtype 5 /Image>>",
        b"<</Subtype /Form /Image>> <</Subtype<</Image>>>>",
        b"<</Subtype/Image>> (/Subtype/Image) % /Subtype/Image",
    ]
    pdf, offsets = body(objects)
    pdf += b"endobj 9 0 obj\n<</Subtype/Image>>\nendobj\n"
    pdf += b"  12   3 obj\n<</Subtype/Image/SMask 13 0 R>>\nendobj\n"
    return table(pdf, offsets, b"<</Size 14/Root 1 0 R>>")


def reused_gen1():
    """An update that frees the image's number, then one that reuses it with
    generation 1 as the page's content stream."""
    first = classic()
    prev = int(first.rsplit(b"startxref\n", 1)[1].split(b"\n")[0])
    free_xref = len(first)
    pdf = first + (b"xref\n5 1\n0000000000 00001 f \ntrailer\n<</Size 6/Root 1 0 R/Prev %d>>\n"
                   b"startxref\n%d\n%%%%EOF\n" % (prev, free_xref))
    off = len(pdf)
    content = b"BT (/Subtype /Image) ET"
    pdf += b"5 1 obj\n<</Length %d>>\nstream\n%s\nendstream\nendobj\n" % (len(content), content)
    xref = len(pdf)
    return pdf + (b"xref\n5 1\n%010d 00001 n \ntrailer\n<</Size 6/Root 1 0 R/Prev %d>>\n"
                  b"startxref\n%d\n%%%%EOF\n" % (off, free_xref, xref))


def long_image_dict():
    """A 256-colour palette written inline before /Subtype, keys sorted."""
    palette = b"<" + bytes(range(256)).hex().encode() * 3 + b">"
    objects = list(PAGE_OBJECTS)
    objects[4] = (b"<</BitsPerComponent 8/ColorSpace[/Indexed/DeviceRGB 255 " + palette + b"]"
                  b"/Height 1/Length 2/Subtype/Image/Type/XObject/Width 2>>\nstream\n\x10\xf0\nendstream")
    return table(*body(objects), b"<</Size 6/Root 1 0 R>>")
def type3_glyphs():
    """A page image beside a Type 3 font whose glyph draws a form (through two
    references) that draws an image and names itself."""
    objects = [
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Contents 4 0 R"
        b"/Resources<</XObject<</Im1 5 0 R>>/Font<</T3 6 0 R>>>>>>",
        b"<</Length 49>>\nstream\nq 9 0 0 9 0 0 cm /Im1 Do Q BT /T3 9 Tf (a) Tj ET\nendstream",
        IMAGE,
        b"<</Type/Font/Subtype/Type3/FontMatrix[1 0 0 1 0 0]/CharProcs<</a 7 0 R>>"
        b"/Encoding<</Differences[97/a]>>/FirstChar 97/LastChar 97/Widths[1]/Resources 8 0 R>>",
        b"<</Length 12>>\nstream\n1 0 d0 /F Do\nendstream",
        b"<</XObject 9 0 R>>",
        b"<</F 10 0 R>>",
        b"<</Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</G 11 0 R/F 10 0 R>>>>/Length 5>>"
        b"\nstream\n/G Do\nendstream",
        IMAGE.replace(b"/Length 2>>", b"/SMask 12 0 R/Length 2>>"),
        IMAGE,
    ]
    return table(*body(objects), b"<</Size 13/Root 1 0 R>>")


# Encryption dictionaries that qpdf wrote with an empty user password for the
# file identifier ID (RC4 128-bit, revision 3; AES-256, revision 6): the run
# opens them and encrypts its new objects. The seeds' own objects stay plain:
# the engine never decrypts them.
ID = b"/ID[<65328ede41abbae915f62daf66f893a7><31415926535897932384626433832795>]"
RC4_128 = (b"<</Filter/Standard/Length 128/O<566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5>"
           b"/P -4/R 3/U<014b4dbca00a8332e3e2fd4e299301610122456a91bae5134273a6db134c87c4>/V 2>>")
AES_256 = (b"<</CF<</StdCF<</AuthEvent/DocOpen/CFM/AESV3/Length 32>>>>/Filter/Standard/Length 256"
           b"/O<2fa35e6ac7e71c0e3f5e15f588c43f530b8ed9a1f5a242d4383a39d88f522f7965aa892142c6a0a46b394f2b898b2a6e>"
           b"/OE<a44bfdf262af9e45e260d72e8e91c06a4ae4189043da799f113b82078e55f300>/P -4"
           b"/Perms<7edfb32df2227d311090dab16dd076ec>/R 6/StmF/StdCF/StrF/StdCF"
           b"/U<54570729cd482387cc1940f5915dfe078ddacfc5a31d9e003e02533d8b1d1e920255482a7831a31ec16ad134db72aacf>"
           b"/UE<e7a3598ccc98662ec10d2ca7c503bb1e977f448afbe1cbb884576f4ad297b10a>/V 5>>")


def encrypted(dictionary, direct=False):
    """The page document with an /Encrypt dictionary, as object 6 or direct in the trailer."""
    if direct:
        return table(*body(PAGE_OBJECTS), b"<</Size 6/Root 1 0 R/Encrypt" + dictionary + ID + b">>")
    return table(*body(PAGE_OBJECTS + [dictionary]), b"<</Size 7/Root 1 0 R/Encrypt 6 0 R" + ID + b">>")


SEEDS = {
    "classic-image.pdf": classic(),
    "xref-stream-image.pdf": xref_stream(),
    "incremental-redefined-image.pdf": incremental(),
    "encrypted-trailer.pdf": classic(b"/Encrypt 9 0 R"),
    "encrypt-in-nested-dict.pdf": classic(b"/X<</Encrypt<</V 1>>>>"),
    "encrypted-open-rc4-128.pdf": encrypted(RC4_128),
    "encrypted-open-aes-256-direct.pdf": encrypted(AES_256, direct=True),
    "encrypted-broken-revision.pdf": encrypted(RC4_128.replace(b"/R 3", b"/R 9")),
    "encrypted-broken-strings.pdf": encrypted(AES_256.replace(b"/UE<e7", b"/UE(\\").replace(b"/V 5", b"/V 5)")),
    "hybrid-xrefstm.pdf": classic(b"/XRefStm 0"),
    "nested-trailer-dict.pdf": classic(b"/DecodeParms<</Columns 4>>"),
    "image-mark-spellings.pdf": marks(),
    "type3-glyph-images.pdf": type3_glyphs(),
    "no-root.pdf": table(*body(PAGE_OBJECTS), b"<</Size 6>>"),
    "no-size.pdf": table(*body(PAGE_OBJECTS), b"<</Root 1 0 R>>"),
    "header-at-start.pdf": b"1 0 obj\n<</Subtype/Image>>\nendobj\nstartxref\n0\n%%EOF\n",
    "startxref-past-end.pdf": b"%PDF-1.4\nstartxref\n999999\n%%EOF\n",
    "ends-in-mark.pdf": b"%PDF-1.4\n1 0 obj\n<</Subtype/Image",
    "reused-generation-1.pdf": reused_gen1(),
    "palette-before-subtype.pdf": long_image_dict(),
    "bytes-before-header.pdf": b"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n" + classic(),
    "nul-after-eof.pdf": xref_stream() + b"\0" * 64,
    "html-after-eof.pdf": classic() + b"<html><body>done</body></html>\n",
    "empty.pdf": b"",
    "unclosed-dict.pdf": b"%PDF-1.4\nxref\n0 1\n0000000000 65535 f \ntrailer\n<</Size 1/Root 1 0 R\nstartxref\n9\n%%EOF\n",
}


def main():
    for name, data in SEEDS.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
