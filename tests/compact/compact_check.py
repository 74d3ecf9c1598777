#!/usr/bin/env python3
"""Checks the small copy (/compact) on documents real producers write.

Documents: img2pdf (a classic table), the same with object streams and a
cross-reference stream (qpdf), linearized (qpdf), with an incremental update
that redefines an image and the document information, with a damaged table,
with a startxref that names no section, tiff2pdf's JPEG output (its
picture's /Length and its cross-reference offsets two bytes off), and
encrypted (qpdf, RC4 and AES). Each goes through veltrum /compact in every
replacement mode; each output must
  - pass qpdf --check without a warning,
  - hold every stream object of the input's current revision byte for byte
    at the offset its new cross-reference names (the replaced images
    excepted), every other object's value byte for byte in an object stream
    (the input's own, or one the copy writes; an encrypted document's
    strings are written decrypted there), and nothing else: no older
    revision, no cross-reference stream, no linearization dictionary,
  - have a header of at least version 1.5 where it has object streams,
  - show the same objects to qpdf --json (the replaced images excepted),
  - keep /Root, /Info, /ID and /Encrypt,
  - give the same text (pdftotext), and be smaller than the input by at
    least the pictures' data.
A kept stream whose /Length misses its "endstream" is written with the right
one; where a kept object's end cannot be found at all, the run writes the
usual output and says so, naming the object ("... was written as an update:
... the end of object N ...").
Usage: compact_check.py --bin DIR [--keep DIR]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAIL: " + what)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def xref_offsets(path, password=None):
    """Object number -> ('file', offset) or ('stream', number), from qpdf --show-xref."""
    args = ["qpdf", "--show-xref", path]
    if password:
        args.insert(1, "--password=" + password)
    out = run(args).stdout.decode()
    table = {}
    for line in out.splitlines():
        m = re.match(r"(\d+)/(\d+): uncompressed; offset = (\d+)", line)
        if m:
            table[int(m.group(1))] = ("file", int(m.group(3)), int(m.group(2)))
        m = re.match(r"(\d+)/(\d+): compressed; stream = (\d+), index = (\d+)", line)
        if m:
            table[int(m.group(1))] = ("stream", int(m.group(3)), int(m.group(4)))
    return table


def json_objects(path, password=None):
    args = ["qpdf", "--json=2", "--json-key=qpdf", "--decode-level=none", "--json-stream-data=inline", path]
    if password:
        args.insert(1, "--password=" + password)
    doc = json.loads(run(args).stdout)
    return doc["qpdf"][1]


def members(path, password=None):
    """Object number -> its bytes in the object stream that holds it (the
    white space after it cut), read with pikepdf."""
    import pikepdf
    found = {}
    with pikepdf.open(path, password=password or "") as pdf:
        for obj in pdf.objects:
            if not isinstance(obj, pikepdf.Stream) or obj.get("/Type") != "/ObjStm":
                continue
            data, first = obj.read_bytes(), int(obj.First)
            head = [int(x) for x in data[:first].split()]
            pairs = list(zip(head[0::2], head[1::2]))
            for i, (number, offset) in enumerate(pairs):
                end = first + pairs[i + 1][1] if i + 1 < len(pairs) else len(data)
                found[(obj.objgen[0], number)] = data[first + offset:end].rstrip()
    return found


def value_of(data, offset):
    """The value of the object whose header is at offset: its bytes between
    "obj" and "endobj", without the white space around them."""
    start = data.index(b"obj", offset) + 3
    return data[start:data.index(b"endobj", start)].strip()


def trailer(objects):
    return objects.get("trailer", {}).get("value", {})


def encrypted(objects):
    return "/Encrypt" in trailer(objects)


def is_image(value):
    d = value.get("stream", {}).get("dict", value.get("value", {}))
    return isinstance(d, dict) and d.get("/Subtype") in ("/Image", "/NoImg")


# Lines a run that delivered its output may show (status 0): pages the copy
# shows empty, as every output kind says.
DELIVERED_WARNING = re.compile(r"of \".*\" (is a picture|are pictures) without text|of \".*\" holds? text that"
                               r" only shows|of \".*\" keeps? \d+ pictures? written inside|of \".*\" keeps? a gray"
                               r" box over")


def delivered(r):
    lines = [l for l in r.stderr.decode(errors="replace").splitlines() if l.strip()]
    return r.returncode == 0 and all(DELIVERED_WARNING.search(l) for l in lines)


def check_output(name, mode, src, out, password=None):
    label = "%s/%s" % (name, mode)
    inb, outb = open(src, "rb").read(), open(out, "rb").read()
    check = run(["qpdf", "--check"] + (["--password=" + password] if password else []) + [out])
    text = (check.stdout + check.stderr).decode(errors="replace")
    if check.returncode != 0 or "WARNING" in text:
        fail("%s: qpdf --check: %s" % (label, text.strip()[-400:]))
    inx, outx = xref_offsets(src, password), xref_offsets(out, password)
    if any(e[0] == "stream" for e in outx.values()) and outb[:9] < b"%PDF-1.5\n":
        fail("%s: object streams under the header %r" % (label, outb[:9]))
    ino, outo = json_objects(src, password), json_objects(out, password)
    # The pictures of the input, by its current definitions.
    images = {int(k.split()[0][4:]) for k, v in ino.items() if k.startswith("obj:") and is_image(v)}
    dropped = set()
    for key, value in ino.items():
        if not key.startswith("obj:"):
            continue
        d = value.get("stream", {}).get("dict", value.get("value", {}))
        if isinstance(d, dict) and (d.get("/Type") == "/XRef" or "/Linearized" in d):
            dropped.add(int(key.split()[0][4:]))
    # Byte identity: each object's bytes in the copy, up to the next one,
    # stand at its offset in the input (a line end may have been added).
    starts = sorted(e[1] for e in outx.values() if e[0] == "file")
    xref_at = int(outb[outb.rindex(b"startxref") + 9:].split()[0])
    starts.append(xref_at)
    for number, entry in outx.items():
        if entry[0] != "file" or number in images:
            continue
        if number not in inx or number in dropped:
            # Only the new cross-reference stream, the new object streams and
            # the transparent mode's extra object are new.
            head = outb[entry[1]:entry[1] + 200]
            if not head.startswith(b"%d 0 obj" % number) or \
                    (b"/XRef" not in head and b"/ObjStm" not in head and mode != "tgraybox"):
                fail("%s: object %d is not in the input" % (label, number))
            continue
        if inx[number][0] != "file":
            fail("%s: object %d moved out of its object stream" % (label, number))
            continue
        at = entry[1]
        end = starts[starts.index(at) + 1]
        piece = outb[at:end]
        original = inb[inx[number][1]:inx[number][1] + len(piece)]
        if piece != original and not (piece.endswith(b"\n") and piece[:-1] == original[:-1]):
            fail("%s: object %d differs from the input's bytes" % (label, number))
    # A dropped number may be taken again by a new object, never by the old bytes.
    for number in dropped:
        if number in outx and outx[number][0] == "file" and inx.get(number, ("",))[0] == "file":
            old = inb[inx[number][1]:inx[number][1] + 60]
            if outb[outx[number][1]:outx[number][1] + 60] == old:
                fail("%s: object %d (cross-reference stream or linearization) was copied" % (label, number))
    # Members of object streams: the input's stay where they were; the
    # objects the copy packs keep their values byte for byte (an encrypted
    # document's strings are decrypted there: qpdf judges their values).
    packed = members(out, password) if any(e[0] == "stream" for e in outx.values()) else {}
    for number, entry in inx.items():
        if entry[0] == "stream" and outx.get(number) != entry:
            fail("%s: member %d of an object stream is not listed as before" % (label, number))
        if number not in outx and number not in dropped:
            fail("%s: object %d was left out" % (label, number))
        if entry[0] == "file" and outx.get(number, ("",))[0] == "stream" and not password and \
                not encrypted(ino):
            if packed.get((outx[number][1], number)) != value_of(inb, entry[1]):
                fail("%s: object %d is not its input's value in its object stream" % (label, number))
    for key, value in ino.items():
        if not key.startswith("obj:"):
            continue
        number = int(key.split()[0][4:])
        if number in dropped:
            continue
        if number in images:
            got = outo.get(key, {})
            d = got.get("stream", {}).get("dict", got.get("value", {}))
            if mode == "none" and (d.get("/Subtype") != "/NoImg" or "stream" in got):
                fail("%s: image %d is not its own dictionary without data: %s" % (label, number, got))
            continue
        if outo.get(key) != value:
            fail("%s: qpdf sees object %d differently" % (label, number))
    tin, tout = trailer(ino), trailer(outo)
    for k in ("/Root", "/Info", "/ID", "/Encrypt"):
        if tin.get(k) != tout.get(k):
            fail("%s: trailer %s: %s != %s" % (label, k, tin.get(k), tout.get(k)))
    image_data = 0
    for n in images:
        v = ino.get("obj:%d %d R" % (n, inx[n][2]), {}).get("stream", {})
        image_data += len(v.get("data", "")) * 3 // 4
    if len(outb) > len(inb) - image_data + 4096:
        fail("%s: %d bytes from %d (pictures' data %d)" % (label, len(outb), len(inb), image_data))
    text_args = ["pdftotext"] + (["-upw", password] if password else [])
    t1 = run(text_args + [src, "-"]).stdout
    t2 = run(text_args + [out, "-"]).stdout
    if t1 != t2:
        fail("%s: the text differs" % label)
    print("ok %-28s %8d -> %7d bytes" % (label, len(inb), len(outb)))


def make_documents(work):
    docs = {}
    jpg, png, tif = (os.path.join(work, n) for n in ("photo.jpg", "chart.png", "scan.tif"))
    run(["convert", "-size", "600x400", "plasma:fractal", "-quality", "90", jpg], check=True)
    run(["convert", "-size", "300x200", "gradient:red-blue", png], check=True)
    plain = os.path.join(work, "table.pdf")
    run(["img2pdf", jpg, png, "-o", plain], check=True)
    # A page of text beside the pictures, so that text and links can be compared.
    from reportlab.pdfgen import canvas
    text = os.path.join(work, "text.pdf")
    c = canvas.Canvas(text)
    c.drawString(100, 750, "Text stays in the small copy")
    c.drawImage(jpg, 100, 300, 300, 200)
    c.linkURL("https://example.com/", (100, 740, 300, 760))
    c.bookmarkPage("p1")
    c.addOutlineEntry("First page", "p1")
    c.showPage()
    c.save()
    docs["table"] = plain
    docs["reportlab"] = text
    packed = os.path.join(work, "objstm.pdf")
    run(["qpdf", "--object-streams=generate", text, packed], check=True)
    docs["objstm"] = packed
    lin = os.path.join(work, "linearized.pdf")
    run(["qpdf", "--linearize", plain, lin], check=True)
    docs["linearized"] = lin
    docs["update"] = make_update(plain, os.path.join(work, "update.pdf"))
    docs["damaged"] = make_damaged(plain, os.path.join(work, "damaged.pdf"))
    docs["startxref-wrong"] = make_startxref_wrong(plain, os.path.join(work, "startxref-wrong.pdf"))
    docs["tiff2pdf"] = make_tiff2pdf(jpg, work)
    return docs


def make_startxref_wrong(src, path):
    """A startxref that names the middle of the first object: readers
    rebuild the cross-reference from the objects."""
    data = open(src, "rb").read()
    m = list(re.finditer(rb"startxref\s+(\d+)", data))[-1]
    at = data.index(b" obj") + 5
    open(path, "wb").write(data[:m.start(1)] + b"%d" % at + data[m.end(1):])
    return path


def make_tiff2pdf(jpg, work):
    """tiff2pdf -j of a JPEG-compressed TIFF, as scanners' tools write it:
    the picture's /Length misses its "endstream" by two bytes and every
    cross-reference offset is two bytes off."""
    tif, path = os.path.join(work, "scan.tif"), os.path.join(work, "tiff2pdf.pdf")
    run(["convert", jpg, "-compress", "JPEG", tif], check=True)
    run(["tiff2pdf", "-j", "-o", path, tif], check=True)
    return path


def make_update(src, path):
    """An incremental update that redefines the first image and the information."""
    import pikepdf
    data = open(src, "rb").read()
    with pikepdf.open(src) as pdf:
        image = next(o for o in pdf.objects if isinstance(o, pikepdf.Stream) and o.get("/Subtype") == "/Image")
        number = image.objgen[0]
        info = pdf.trailer.Info.objgen[0]
        size = int(pdf.trailer.Size)
        root = pdf.trailer.Root.objgen[0]
        ident = pdf.trailer.ID
    startxref = int(data[data.rindex(b"startxref") + 9:].split()[0])
    out = bytearray(data)
    gray = b"\x80" * 4
    offsets = {}
    offsets[number] = len(out)
    out += b"%d 0 obj\n<</Type/XObject/Subtype/Image/Width 2/Height 2/ColorSpace/DeviceGray/BitsPerComponent 8" \
           b"/Length 4>>\nstream\n" % number + gray + b"\nendstream\nendobj\n"
    offsets[info] = len(out)
    out += b"%d 0 obj\n<</Title(Updated)/Producer(compact test)>>\nendobj\n" % info
    xref = len(out)
    out += b"xref\n"
    for n in sorted(offsets):
        out += b"%d 1\n%010d 00000 n \n" % (n, offsets[n])
    out += b"trailer\n<</Size %d/Root %d 0 R/Info %d 0 R/Prev %d/ID[<%s><%s>]>>\nstartxref\n%d\n%%%%EOF\n" % (
        size, root, info, startxref, bytes(ident[0]).hex().encode(), bytes(ident[1]).hex().encode(), xref)
    open(path, "wb").write(out)
    return path


def make_damaged(src, path):
    """Every offset of the table 3 bytes off: a repairing reader must find the objects."""
    data = bytearray(open(src, "rb").read())
    at = data.rindex(b"xref")
    table = data[at:].decode("latin-1")
    table = re.sub(r"(?m)^(\d{10}) 00000 n", lambda m: "%010d 00000 n" % (int(m.group(1)) + 3)
                   if int(m.group(1)) else m.group(0), table)
    open(path, "wb").write(bytes(data[:at]) + table.encode("latin-1"))
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    veltrum = os.path.join(args.bin, "veltrum")
    work = args.keep or tempfile.mkdtemp(prefix="veltrum-compact-")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
    try:
        docs = make_documents(work)
        modes = {"graybox": [], "tgraybox": [], "none": ["/noother"]}
        for name, src in docs.items():
            for mode, opts in modes.items():
                # The transparent mode is the stored setting's.
                reg = os.path.join(work, "config", "veltrum")
                os.makedirs(reg, exist_ok=True)
                with open(os.path.join(reg, "registry.reg"), "w") as f:
                    stored = "tgraybox" if mode == "tgraybox" else "graybox"
                    f.write("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"
                            "\"ReplaceObject\"=\"%s\"\n" % stored)
                out = os.path.join(work, "%s-%s.out.pdf" % (name, mode))
                before = open(src, "rb").read()
                r = run([veltrum, "/in", src, "/out", out, "/overwrite", "/compact"] + opts, env=env)
                if open(src, "rb").read() != before:
                    fail("%s/%s: the input changed" % (name, mode))
                if not delivered(r) or not os.path.exists(out):
                    fail("%s/%s: status %d: %s" % (name, mode, r.returncode, r.stderr.decode(errors="replace")))
                    continue
                check_output(name, mode, src, out)
        # Encrypted with an empty user password: the gray box modes convert
        # it, the replacements encrypted with the document's key; the copy
        # stays encrypted as it was.
        for label, how in (("rc4-128", ["128", "--use-aes=n"]), ("aes-128", ["128", "--use-aes=y"]),
                           ("aes-256", ["256"])):
            enc = os.path.join(work, "encrypted-%s.pdf" % label)
            run(["qpdf", "--allow-weak-crypto", "--encrypt", "", "owner"] + how + ["--", docs["reportlab"], enc], check=True)
            for mode in ("graybox", "tgraybox"):
                reg = os.path.join(work, "config", "veltrum")
                with open(os.path.join(reg, "registry.reg"), "w") as f:
                    f.write("Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"
                            "\"ReplaceObject\"=\"%s\"\n" % mode)
                out = os.path.join(work, "encrypted-%s-%s.out.pdf" % (label, mode))
                r = run([veltrum, "/in", enc, "/out", out, "/overwrite", "/compact"], env=env)
                name = "encrypted-%s/%s" % (label, mode)
                if not delivered(r) or not os.path.exists(out):
                    fail("%s: status %d: %s" % (name, r.returncode, r.stderr.decode(errors="replace")))
                    continue
                shown = run(["qpdf", "--show-encryption", out]).stdout
                if shown != run(["qpdf", "--show-encryption", enc]).stdout:
                    fail("%s: encryption differs from the input's" % name)
                check_output("encrypted-" + label, mode, enc, out)
        with open(os.path.join(work, "config", "veltrum", "registry.reg"), "w") as f:
            f.write("Windows Registry Editor Version 5.00\n")
        # Encrypted, nothing mode: stays encrypted, opens with the same password.
        enc = os.path.join(work, "encrypted.pdf")
        run(["qpdf", "--encrypt", "user", "owner", "256", "--", docs["reportlab"], enc], check=True)
        out = os.path.join(work, "encrypted-none.out.pdf")
        r = run([veltrum, "/in", enc, "/out", out, "/overwrite", "/compact", "/noother"], env=env)
        if not delivered(r):
            fail("encrypted/none: status %d: %s" % (r.returncode, r.stderr.decode(errors="replace")))
        else:
            if "/Encrypt" not in json.dumps(trailer(json_objects(out, "user"))):
                fail("encrypted/none: no longer encrypted")
            check_output("encrypted", "none", enc, out, password="user")
        # A content stream's /Length five bytes short: the small copy writes
        # it with the right length, its data as it was.
        data = open(docs["table"], "rb").read()
        m = re.search(rb"/Length (\d+)", data)
        bad = os.path.join(work, "bad-length.pdf")
        open(bad, "wb").write(data[:m.start(1)] + str(int(m.group(1)) - 5).encode().rjust(len(m.group(1))) +
                              data[m.end(1):])
        content = data[data.index(b"stream", m.end()) + 7:][:int(m.group(1))]
        for mode, opts in (("graybox", []), ("none", ["/noother"])):
            out = os.path.join(work, "bad-length-%s.out.pdf" % mode)
            r = run([veltrum, "/in", bad, "/out", out, "/overwrite", "/compact"] + opts, env=env)
            got = open(out, "rb").read() if os.path.exists(out) else b""
            mended = b"/Length %d" % len(content)
            at = got.find(content)
            if not delivered(r) or at < 0 or mended not in got[max(0, at - 200):at]:
                fail("bad-length/%s: no small copy with the stream's right length: %s" %
                     (mode, r.stderr.decode(errors="replace")))
            elif run(["qpdf", "--check", out]).returncode != 0:
                fail("bad-length/%s: qpdf --check finds errors" % mode)
            else:
                print("ok bad-length/%s: %d -> %d bytes, %s" % (mode, len(data), len(got), mended.decode()))
        # A content stream whose "endstream" is misspelt: the next one stands
        # after the picture, so the copy cannot tell where it ends; the usual
        # output, and a warning line that names it.
        number = int(list(re.finditer(rb"(\d+) 0 obj", data[:m.start()]))[-1].group(1))
        end = data.index(b"endstream", m.end())
        broken = os.path.join(work, "no-endstream.pdf")
        open(broken, "wb").write(data[:end] + b"endstreax" + data[end + 9:])
        for mode, opts in (("graybox", []), ("none", ["/noother"])):
            out = os.path.join(work, "no-endstream-%s.out.pdf" % mode)
            r = run([veltrum, "/in", broken, "/out", out, "/overwrite", "/compact"] + opts, env=env)
            message = r.stderr.decode(errors="replace")
            expected = "was written as an update: " if mode == "graybox" else "was written with its images renamed"
            if expected not in message or "the end of object %d " % number not in message or not os.path.exists(out):
                fail("no-endstream/%s: no fallback or no warning naming object %d: %s" % (mode, number, message))
            elif not open(out, "rb").read().startswith(open(broken, "rb").read()[:100]):
                fail("no-endstream/%s: not the usual output" % mode)
            else:
                print("ok no-endstream/%s: %s" % (mode, message.strip().splitlines()[0][:140]))
        leftovers = [n for n in os.listdir(work) if ".tmp" in n]
        if leftovers:
            fail("temporary files left: %s" % leftovers)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all small copies pass")
    return 0


if __name__ == "__main__":
    sys.exit(main())
