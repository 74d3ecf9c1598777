#!/usr/bin/python3
"""Converts every corpus document with veltrum in the three replacement modes
and judges each output against its input with qpdf, mupdf and poppler.

The corpus has three parts: documents that real producers write at test time
(producers.py, always), the PDFs that installed Debian packages ship under
/usr/share/doc (a bounded, fixed choice), and the shared corpus of real-world
files when a folder with its MANIFEST.tsv is given (--shared).

Checks, per document and mode:
  run       veltrum ends with status 0 and writes the output
  bytes     gray box modes: the input is a byte prefix of the output;
            nothing mode: same length, and the only changed bytes are
            "Image" renamed to "NoImg"
  qpdf      `qpdf --check` reports no warning or error the input did not give
  mutool    `mutool draw` renders every page with no message the input did not give
  pdftoppm  `pdftoppm` renders every page with no message the input did not give
  images    `pdfimages -list`: every image object drawn is a placeholder made
            from the template files beside veltrum (none at all in nothing mode)
  inline    `pdfimages -list` shows no inline image (the nothing mode keeps them)
  text      `pdftotext` output equals the input's
  info      `pdfinfo` Title, Author and Pages equal the input's
  refuse    encrypted input that needs a user password, in the modes that
            append an update: non-zero status, the refusal message on stderr,
            and no output file (nor a temporary one) left behind
  crypt     encrypted input that opens without a password: the output's
            `qpdf --show-encryption` equals the input's, and every object of
            the input but its images decrypts (qpdf --json) to the same value;
            one that the update redefines to keep a scanned page readable
            decrypts to the same value but for what that step changes
  reject    an input the producers' table marks "refuse" (the empty file, a
            file that is no PDF), in every mode: non-zero status, a plain
            message on stderr (no internal word), nothing left behind
  input     the input has the same bytes after every run as before
  leftover  a successful run leaves nothing but its output in the output folder
  look      documents the producers' table marks "same-look": every page
            renders (pdftoppm) to the same pixels as the input's
  values    the small copy: every object of the input but its images keeps
            its value (qpdf --json, stream data raw; encrypted documents are
            judged by "crypt"), but a stream's /Length the copy mended and
            what the gray box update redefines to keep a scanned page readable
  pdfjs     the small copy, where pdf.js (node and Debian's libjs-pdf) opens
            the input: it opens the copy too, with the same pages, text of
            each page, annotations (links, fields), outline, form fields and
            document information

After the checks, the sizes per producer: the inputs, the small copies and
pikepdf's rewrite of the same files (images deleted, unreferenced resources
removed, streams compressed), the yardstick of the small copy; and the small
copies larger than an input that draws pictures.

A check that fails because of a known limit of the design is reported as an
expected limit when LIMITS below names it; any other failure fails the test,
and a listed limit that no longer occurs is reported as stale.
"""

import argparse
import base64
import concurrent.futures
import csv
import gzip
import json
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import producers  # noqa: E402

# "compact" is the gray box as a small copy (/compact): its column tells the
# output's size against the input's.
MODES = ("graybox", "tgraybox", "none", "compact")
# The small copy's warning when it wrote the usual output instead.
COMPACT_FALLBACK = "was written as an update: a small copy could not be made"
CHECKS = ("run", "bytes", "qpdf", "mutool", "pdftoppm", "images", "inline", "text", "info", "refuse", "reject",
          "input", "leftover", "look", "crypt", "values", "pdfjs")
# pdf.js, a third reader, judges the small copies: its library (Debian's
# libjs-pdf) run by node. Without either, its check is not run.
PDFJS_SUMMARY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pdfjs_summary.js")
PDFJS = shutil.which("node") and os.path.exists(os.environ.get("PDFJS", "/usr/share/javascript/pdf/build/pdf.js"))
# Words of an internal failure that a refusal must never show the user.
INTERNAL = re.compile(r"IndexOutOfBounds|not a valid integer value|exception|std::|Assertion|Segmentation", re.I)
# The PDFs of installed packages: at most this many files and bytes, taken in
# path order (one that would pass the byte bound is left out), so the choice
# is the same on the same system.
DOC_FILES, DOC_BYTES = 30, 100 * 1000 * 1000
# The refusal of an encrypted document that needs a password, after the file's name.
REFUSAL = "because a password is needed to open it."
RESOLUTION = "20"

# Known limits of the design: (file, modes, check, reason, pattern). Modes is
# a space-separated list. File and modes may be "*" for a consequence of the
# design that holds wherever it occurs. With a pattern, the limit covers only
# the findings (new message lines, foreign image rows, the message of a
# refused run) that match it; any other finding still fails.
MENDED_CONTENT = ("damaged: its content stream's /Length is mended in the update, so readers now read the"
                  " stream and meet the input's own broken operators, which they report for the input too")
# The page warnings name their pages: "Page 3 of ...", "Pages 2, 5–7 of ...".
PAGES = r"(Page \d+|Pages \d+(–\d+)?(, \d+(–\d+)?)*) of \".*\" "
RUN_WARNING = re.compile(r"^(Veltrum: )?" + PAGES +
                         r"(is a picture without text: it is empty|are pictures without text: they are empty)"
                         r" in the no-images version$|^(Veltrum: )?" + PAGES +
                         r"holds? text that only shows in the gray box modes$|^(Veltrum: )?" + PAGES +
                         r"may keep (its|their) text hidden: Veltrum could not read (its|their) content to show it$"
                         r"|^(Veltrum: )?" + PAGES + r"keeps? \d+ pictures? written inside (its|their) content: only the"
                         r" gray box modes replace such pictures$|^(Veltrum: )?" + PAGES + r"keeps? a gray box over"
                         r" (its|their) text: the form that draws the picture also draws it where no text lies beneath$")
OCR_SHOWN = ("its recognized text is drawn visibly now that the page picture is gone, in the input's own"
             " OCR font, whose glyphs FreeType cannot load")
REPAIRED_LENGTHS = ("damaged: its startxref points past the end of the file, so veltrum reads it lexically and"
                    " the update lists every object; the file's own wrong stream /Length values then show, as"
                    " readers follow the listed offsets (on the input they rebuild the xref and never read them)")
REPAIRED_OPENS = ("damaged: the file ends before its startxref; veltrum reads it lexically and the update lists"
                  " every object, so the output opens, with text, metadata and pages, where poppler cannot"
                  " open the input at all")
QPDF_REPAIR = ("damaged: qpdf's own repair of the input reads this object otherwise (it takes a reference to an"
               " object it cannot read for null, or another definition of the number); the small copy keeps the"
               " object's bytes where veltrum's repair finds them")
BROKEN_TOKEN = ("damaged: object 7 holds the broken token '10P1'; the small copy lists it on its own, where qpdf"
                " reads it, as it cannot when it repairs the input")
NOIMG = ("the nothing mode hides an image by renaming its subtype to NoImg, and a renderer"
         " reports each drawn XObject of that unknown subtype")
LIMITS = [
    ("*", "none", "mutool", NOIMG, r"unknown subtype: 'NoImg'"),
    ("*", "none", "pdftoppm", NOIMG, r"Unknown XObject subtype 'NoImg'"),
    ("*", "none", "inline", "the nothing mode renames image objects in place: pictures written inside"
     " content (inline images) stay, and its warning names their pages", None),
    ("*", "none", "refuse", "the nothing mode refuses no encrypted document: the names it renames"
     " lie outside the encrypted strings and streams", None),
    ("qpdf__issue-117.pdf", "graybox tgraybox", "mutool", REPAIRED_LENGTHS, r"PDF stream Length incorrect"),
    ("qpdf__issue-117.pdf", "graybox tgraybox", "pdftoppm", REPAIRED_LENGTHS, r"Missing 'endstream'"),
    ("pdfjs__issue12963.pdf", "graybox tgraybox compact", "mutool", OCR_SHOWN, r"FT_Load_Glyph\(HiddenHorzOCR"),
    ("qpdf__issue-117.pdf", "graybox tgraybox compact", "qpdf", MENDED_CONTENT,
     r"parse error while reading object|input stream is complete but output may still be valid"),
    ("qpdf__issue-117.pdf", "graybox tgraybox", "pdftoppm", MENDED_CONTENT, r"Unknown operator|Too few"),
    ("gen__dmg-tail-cut-no-eof.pdf", "graybox tgraybox", "pdftoppm", REPAIRED_OPENS, None),
    ("gen__dmg-tail-cut-no-eof.pdf", "graybox tgraybox", "text", REPAIRED_OPENS, None),
    ("gen__dmg-tail-cut-no-eof.pdf", "graybox tgraybox", "info", REPAIRED_OPENS, None),
    ("pdfjs__issue17147.pdf", "compact", "values", QPDF_REPAIR, r"object (1|12) 0 R has another value"),
    ("qpdf__issue-117.pdf", "compact", "values", QPDF_REPAIR, r"object 1 0 R has another value"),
    ("qpdf__issue-117.pdf", "compact", "qpdf", BROKEN_TOKEN, r"unknown token while reading object"),
]

# Placeholder bodies may use these colour spaces; the names are pdfimages'.
COLOR_NAMES = {
    "DeviceGray": "gray", "CalGray": "gray", "DeviceRGB": "rgb", "CalRGB": "rgb",
    "DeviceCMYK": "cmyk", "Lab": "lab", "ICCBased": "icc", "Indexed": "index",
    "Separation": "sep", "DeviceN": "devn",
}


TOOL_SECONDS = {}


def run(cmd, timeout=900, env=None):
    started = time.time()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, timeout=timeout, env=env)
    tool = os.path.basename(cmd[0])
    TOOL_SECONDS[tool] = TOOL_SECONDS.get(tool, 0.0) + time.time() - started
    return p.returncode, p.stdout, p.stderr


def lines_of(data, path):
    text = data.decode("latin-1").replace(path, "FILE").replace(os.path.basename(path), "FILE")
    return [l.rstrip() for l in text.splitlines() if l.strip()]


# ---------------------------------------------------------------- placeholders

def image_signature(template, kind, name):
    """(type, width, height, color, bpc) as pdfimages lists an image whose
    dictionary is the template's."""
    head = template.split(b"stream", 1)[0]

    def number(key):
        m = re.search(rb"/" + key + rb"\s+(\d+)", head)
        if not m:
            raise SystemExit("corpus check: cannot find /%s in %s, so its placeholders cannot be recognised"
                             % (key.decode(), name))
        return m.group(1).decode()

    if re.search(rb"/ImageMask\s+true", head):
        return ("stencil", number(b"Width"), number(b"Height"), "-", "1")
    m = re.search(rb"/ColorSpace\s*\[?\s*/(\w+)", head)
    color = COLOR_NAMES.get(m.group(1).decode(), "?") if m else "gray"
    return (kind, number(b"Width"), number(b"Height"), color, number(b"BitsPerComponent"))


def placeholder_signatures(bindir):
    def read(name):
        path = os.path.join(bindir, name)
        if not os.path.isfile(path):
            raise SystemExit("corpus check: the template %s is missing beside veltrum" % path)
        with open(path, "rb") as f:
            return f.read()

    gray = read("otherimg.dat")
    timg = read("othertimg.dat")
    tmsk = read("othertmsk.dat")
    mask_kind = "smask" if b"/SMask" in timg else "mask"
    return {
        "graybox": {image_signature(gray, "image", "otherimg.dat")},
        "tgraybox": {image_signature(timg, "image", "othertimg.dat"),
                     image_signature(tmsk, mask_kind, "othertmsk.dat")},
        "none": set(),
        "compact": {image_signature(gray, "image", "otherimg.dat")},
    }


# ---------------------------------------------------------------- observation

QPDF_BENIGN = re.compile(r"^(No syntax or stream encoding errors found|errors that qpdf cannot detect"
                         r"|qpdf: operation succeeded with warnings)")


def locked(doc):
    """Whether the document needs a password to open: it has a user password
    and the empty password is not its owner password either (qpdf tries both)."""
    if doc["encrypted"] != "yes" or not doc["user_password"]:
        return False
    if "locked" not in doc:
        doc["locked"] = subprocess.run(["qpdf", "--requires-password", doc["file"]], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL).returncode == 0
    return doc["locked"]


# What the step that keeps scanned pages readable changes in an object it
# redefines: a content stream's compression, its text's render mode 3 (now
# 0), the pictures it no longer draws; a glyphless font's descendant's
# program; its descriptor, which is new.
SCAN_STREAM_KEYS = ("/Length", "/Filter", "/DecodeParms", "/DL")
SCAN_FONT_KEYS = ("/BaseFont", "/FontDescriptor", "/CIDToGIDMap")


def scan_form(value):
    """An object's decrypted value (qpdf --json) without what that step changes."""
    import json
    stream = value.get("stream") if isinstance(value, dict) else None
    if stream:
        entries = {k: v for k, v in stream.get("dict", {}).items() if k not in SCAN_STREAM_KEYS}
        data = base64.b64decode(stream.get("data") or "")
        data = re.sub(rb"(?<![\w.])3(\s+Tr)\b", rb"0\1", data)
        data = re.sub(rb"/[^\s/\[\]()<>{}%]+\s+Do\b", b"", data)
        return hashlib.sha256(json.dumps(entries, sort_keys=True).encode() + data).hexdigest()
    v = value.get("value") if isinstance(value, dict) else None
    if isinstance(v, dict) and v.get("/Subtype") == "/CIDFontType2":
        v = {k: x for k, x in v.items() if k not in SCAN_FONT_KEYS}
    elif isinstance(v, dict) and v.get("/Type") == "/FontDescriptor":
        v = "/FontDescriptor"
    return hashlib.sha256(json.dumps(v, sort_keys=True).encode()).hexdigest()


def redefined_objects(inp, out):
    """The keys ("obj:N G R") of the objects the output's update defines."""
    with open(inp, "rb") as f:
        size = len(f.read())
    with open(out, "rb") as f:
        tail = f.read()[size:]
    return {"obj:%s %s R" % (n.decode(), g.decode()) for n, g in re.findall(rb"(?m)^(\d+) (\d+) obj\b", tail)}


def object_facts(path, pw, raw=False):
    """A digest of each object's value as qpdf reads it (decrypted; stream
    data raw with raw, else decoded), also without what keeping scanned
    pages readable changes and, for a stream, without its /Length; and the
    objects an output may leave out or write anew (images, cross-reference
    streams, a linearization dictionary)."""
    pwargs = ["--password=" + pw] if pw else []
    decode = ["--decode-level=none"] if raw else []
    rc, out, err = run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline"] + decode + pwargs + [path])
    objects, scan, unsized, images, nulls = {}, {}, {}, set(), set()
    problems = []
    try:
        for key, value in json.loads(out)["qpdf"][1].items():
            if not key.startswith("obj:"):
                continue
            stream = value.get("stream") if isinstance(value, dict) else None
            if stream and stream.get("dict", {}).get("/Subtype") == "/Image":
                images.add(key)
            # The small copy writes its own cross-reference stream (which may
            # take the old one's number) and leaves a linearization
            # dictionary out: neither is the document's content.
            d = stream.get("dict", {}) if stream else value.get("value") if isinstance(value, dict) else None
            if isinstance(d, dict) and (d.get("/Type") == "/XRef" or "/Linearized" in d):
                images.add(key)
            objects[key] = hashlib.sha256(json.dumps(value, sort_keys=True).encode()).hexdigest()
            scan[key] = scan_form(value)
            if value == {"value": None}:
                nulls.add(key)  # a null object is as good as none
            if stream:
                bare = {k: v for k, v in stream.get("dict", {}).items() if k != "/Length"}
                unsized[key] = hashlib.sha256(json.dumps([bare, stream.get("data")], sort_keys=True).encode()).hexdigest()
    except (ValueError, KeyError, IndexError) as e:
        problems.append("qpdf --json unreadable: %s" % e)
    return {"objects": objects, "scan": scan, "unsized": unsized, "images": images, "nulls": nulls,
            "problems": problems}


def encryption_facts(path, pw):
    """What qpdf says of the encryption, and a digest of each decrypted
    object's value (images apart: the update replaces them), also without
    what keeping scanned pages readable changes."""
    pwargs = ["--password=" + pw] if pw else []
    rc, out, err = run(["qpdf", "--show-encryption"] + pwargs + [path])
    facts = object_facts(path, pw)
    facts["shown"] = lines_of(out, path) + facts["problems"]
    return facts


def pikepdf_rewrite(path, pw, scratch):
    """The size of pikepdf's rewrite of the document, the yardstick of the
    small copy: its images deleted (dropped from every resource dictionary),
    unreferenced resources removed, streams compressed; None where pikepdf
    cannot open it."""
    import pikepdf
    fd, out = tempfile.mkstemp(suffix=".pdf", dir=scratch)
    os.close(fd)
    try:
        with pikepdf.open(path, password=pw) as pdf:
            for obj in pdf.objects:
                resources = obj.get("/Resources") if isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)) else None
                xobjects = resources.get("/XObject") if isinstance(resources, pikepdf.Dictionary) else None
                if not isinstance(xobjects, pikepdf.Dictionary):
                    continue
                for name in list(xobjects.keys()):
                    if isinstance(xobjects[name], pikepdf.Stream) and xobjects[name].get("/Subtype") == "/Image":
                        del xobjects[name]
            pdf.remove_unreferenced_resources()
            pdf.save(out, compress_streams=True)
        return os.path.getsize(out)
    except Exception:  # pikepdf raises its own kinds for what it cannot read
        return None
    finally:
        os.remove(out)


def observe(path, password, scratch, encrypted=False, pdfjs=False):
    """Runs every judging tool on one PDF and keeps what the checks compare;
    pdf.js and the objects' raw values too with pdfjs (the input and the
    small copy; pdf.js where it is installed)."""
    obs = {}
    pw = password or ""
    if encrypted:
        obs["encryption"] = encryption_facts(path, pw)
    elif pdfjs:
        obs["values"] = object_facts(path, pw, raw=True)
    if pdfjs and PDFJS:
        rc, out, err = run(["node", PDFJS_SUMMARY, path] + ([pw] if pw else []), timeout=600)
        try:
            obs["pdfjs"] = json.loads(out.decode("utf-8").strip().splitlines()[-1])
        except (ValueError, IndexError):
            obs["pdfjs"] = {"error": "no summary (status %d): %s" % (rc, err.decode("latin-1")[-300:])}

    rc, out, err = run(["qpdf", "--check"] + (["--password=" + pw] if pw else []) + [path])
    problems = [l for l in lines_of(out + b"\n" + err, path)
                if re.search(r"warning|error", l, re.I) and not QPDF_BENIGN.match(l)]
    if rc == 2:
        problems.append("qpdf exit status 2 (errors)")
    obs["qpdf"] = problems

    rc, out, err = run(["mutool", "draw", "-q", "-r", RESOLUTION] + (["-p", pw] if pw else []) + [path])
    # "... repeated N times..." only counts the message before it.
    obs["mutool"] = [l for l in lines_of(err, path) if not re.match(r"^warning: \.\.\. repeated \d+ times", l)]
    obs["mutool"] += ["mutool exit status %d" % rc] if rc else []

    pages = tempfile.mkdtemp(dir=scratch)
    rc, out, err = run(["pdftoppm", "-r", RESOLUTION] + (["-upw", pw] if pw else [])
                       + [path, os.path.join(pages, "p")])
    obs["pdftoppm"] = lines_of(err, path) + (["pdftoppm exit status %d" % rc] if rc else [])
    obs["pages_rendered"] = len(os.listdir(pages))
    obs["look"] = [digest(os.path.join(pages, n)) for n in sorted(os.listdir(pages))]
    shutil.rmtree(pages)

    rc, out, err = run(["pdfimages", "-list"] + (["-upw", pw] if pw else []) + [path])
    rows = []
    for line in out.decode("latin-1").splitlines()[2:]:
        f = line.split()
        if len(f) < 11:
            continue
        obj = "[inline]" if f[10] == "[inline]" else " ".join(f[10:12])
        rows.append({"page": f[0], "sig": (f[2], f[3], f[4], f[5], f[7]), "object": obj})
    obs["images"] = rows
    obs["images_rc"] = rc

    fd, txt = tempfile.mkstemp(suffix=".txt", dir=scratch)
    os.close(fd)
    rc, out, err = run(["pdftotext"] + (["-upw", pw] if pw else []) + [path, txt])
    try:
        with open(txt, "rb") as f:
            obs["text"] = f.read()
        os.remove(txt)
    except OSError:
        obs["text"] = None
    if os.path.exists(txt):
        os.remove(txt)
    obs["text_rc"] = rc

    rc, out, err = run(["pdfinfo"] + (["-upw", pw] if pw else []) + [path])
    info = {}
    for line in out.decode("latin-1").splitlines():
        m = re.match(r"^(Title|Author|Pages):\s*(.*)$", line)
        if m:
            info[m.group(1)] = m.group(2).strip()
    obs["info"] = info
    obs["info_rc"] = rc
    return obs


# ---------------------------------------------------------------- conversion

class Corpus:
    def __init__(self, args):
        self.bin = args.bin
        self.scratch = tempfile.mkdtemp(prefix="veltrum-corpus-")
        self.docs = []
        self.sources = []
        self.add_generated(args.only)
        if not args.no_doc_pdfs:
            self.add_doc_pdfs(args.only)
        if args.shared:
            self.add_shared(args.shared, args.only)
        self.docs.sort(key=lambda d: -os.path.getsize(d["file"]))
        for i, doc in enumerate(self.docs):
            doc["digest"] = digest(doc["file"])
            for mode in MODES:
                os.makedirs(self.output_dir(doc, mode))
        # One settings folder per mode: the transparent mode is chosen there,
        # the others start from no settings at all.
        self.config = {}
        for mode in MODES:
            cfg = os.path.join(self.scratch, "config-" + mode)
            os.makedirs(os.path.join(cfg, "veltrum"))
            if mode == "tgraybox":
                with open(os.path.join(cfg, "veltrum", "registry.reg"), "w") as f:
                    f.write('[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n'
                            '"ReplaceObject"="tgraybox"\n')
            self.config[mode] = cfg

    def add(self, source, name, path, encrypted="no", password="", expect="ok", about=""):
        self.docs.append({"path": name, "file": path, "source": source, "encrypted": encrypted,
                          "user_password": password, "expect": expect, "about": about,
                          "index": len(self.docs)})

    def add_generated(self, only):
        folder = os.path.join(self.scratch, "generated")
        os.makedirs(folder)
        started = time.time()
        missing = []
        made = producers.build(folder, only, missing)
        for d in made:
            self.add("producers", d["path"], os.path.join(folder, d["path"]), d["encrypted"],
                     d["user_password"], d["expect"], d["about"])
        self.sources.append("%d documents made by producers in %.0f s" % (len(made), time.time() - started))
        if missing:
            self.sources.append("not made, their producer not installed: %s"
                                % ", ".join("%s (%s)" % m for m in missing))
        self.missing = missing

    def add_doc_pdfs(self, only, root="/usr/share/doc"):
        """The PDFs (plain or gzipped) that installed packages ship, in path
        order, skipping any that would pass the bounds."""
        folder = os.path.join(self.scratch, "doc")
        os.makedirs(folder)
        found = []
        for top, dirs, files in os.walk(root):
            dirs.sort()
            found += [os.path.join(top, f) for f in sorted(files) if f.endswith((".pdf", ".pdf.gz"))]
        taken, total = 0, 0
        for path in found:
            name = "doc__" + os.path.relpath(path, root).replace("/", "__")
            name = name[:-3] if name.endswith(".gz") else name
            if taken >= DOC_FILES or (only and not re.search(only, name)):
                continue
            try:
                with (gzip.open(path, "rb") if path.endswith(".gz") else open(path, "rb")) as f:
                    data = f.read(DOC_BYTES - total + 1)
            except (OSError, EOFError):
                continue
            if len(data) > DOC_BYTES - total or not data.startswith(b"%PDF-"):
                continue
            target = os.path.join(folder, name)
            with open(target, "wb") as f:
                f.write(data)
            encrypted = subprocess.run(["qpdf", "--is-encrypted", target]).returncode == 0
            self.add("/usr/share/doc", name, target, "yes" if encrypted else "no")
            taken, total = taken + 1, total + len(data)
        self.sources.append("%d PDFs (%.1f MB) of installed packages from %s" % (taken, total / 1e6, root))

    def add_shared(self, folder, only):
        count = 0
        with open(os.path.join(folder, "MANIFEST.tsv"), newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                if only and not re.search(only, row["path"]):
                    continue
                self.add("shared", row["path"], os.path.join(folder, row["path"]), row["encrypted"],
                         row["user_password"] if row["encrypted"] == "yes" else "")
                count += 1
        self.sources.append("%d files of the shared corpus %s" % (count, folder))

    def input_path(self, doc):
        return doc["file"]

    def output_dir(self, doc, mode):
        return os.path.join(self.scratch, "out-" + mode, str(doc["index"]))

    def output_path(self, doc, mode):
        return os.path.join(self.output_dir(doc, mode), doc["path"])

    def convert(self, doc, mode):
        env = dict(os.environ, XDG_CONFIG_HOME=self.config[mode], HOME=self.config[mode])
        cmd = [os.path.join(self.bin, "veltrum"), "/in", self.input_path(doc),
               "/out", self.output_path(doc, mode)]
        if mode == "none":
            cmd.append("/noother")
        if mode == "compact":
            cmd.append("/compact")
        rc, out, err = run(cmd, env=env)
        return {"rc": rc, "stderr": err.decode("latin-1")}

    def task(self, doc, variant):
        """variant: "input" or a mode. Converts when needed, then observes."""
        password = doc["user_password"] if doc["encrypted"] == "yes" else ""
        encrypted = doc["encrypted"] == "yes"
        if variant == "input":
            if doc["expect"] == "refuse":
                return {}
            return {"obs": observe(self.input_path(doc), password, self.scratch, encrypted, pdfjs=True),
                    "pikepdf": pikepdf_rewrite(self.input_path(doc), password, self.scratch)}
        result = {"conv": self.convert(doc, variant)}
        out = self.output_path(doc, variant)
        if os.path.exists(out) and doc["expect"] != "refuse" and not (locked(doc) and variant != "none"):
            result["obs"] = observe(out, password, self.scratch, encrypted, pdfjs=variant == "compact")
        return result


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---------------------------------------------------------------- judgement

def xref_offsets(path):
    """Object number -> offset of each object qpdf finds outside object streams."""
    p = subprocess.run(["qpdf", "--show-xref", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    found = re.findall(rb"(?m)^(\d+)/\d+: uncompressed; offset = (\d+)", p.stdout)
    return {int(n): int(o) for n, o in found}


def update_definitions(a, update_path):
    """Object number -> its definition ("N G obj" through "endobj") in the
    update the gray box mode appended to the input, when that output exists."""
    if not update_path or not os.path.exists(update_path):
        return {}
    with open(update_path, "rb") as f:
        u = f.read()
    if not u.startswith(a):
        return {}
    tail = u[len(a):]
    found = {}
    for m in re.finditer(rb"(?m)^(\d+) \d+ obj\b", tail):
        end = tail.find(b"endobj", m.end())
        if end >= 0:
            found[int(m.group(1))] = tail[m.start():end + 6]
    return found


def is_image_dictionary(text):
    """A /Subtype /Image, however the names are spelled (#xx escapes, a
    comment between key and value), as readers read it."""
    text = re.sub(rb"%[^\r\n]*", b" ", text)
    text = re.sub(rb"#([0-9A-Fa-f]{2})", lambda e: bytes([int(e.group(1), 16)]), text)
    return re.search(rb"/Subtype\s*/Image\b", text) is not None


def is_left_out(text):
    """A cross-reference stream or a linearization dictionary, which the
    small copy leaves out."""
    head = re.split(rb"\bstream\b|\bendobj\b", text, maxsplit=1)[0]
    return re.search(rb"/Type\s*/XRef\b|/Linearized\b", head) is not None


def judge_compact(a, b, inp, out, update_path=None, encrypted=False):
    """The small copy: every object byte for byte the input's, but the images
    and what the gray box update redefines (a scan's text made visible)."""
    if not b.startswith(b"%PDF-"):
        return False, "the small copy does not start with a header"
    mine, theirs = xref_offsets(out), xref_offsets(inp)
    starts = sorted(mine.values()) + [int(b[b.rindex(b"startxref") + 9:].split()[0])]
    redefined = update_definitions(a, update_path)
    differing = []
    for number, at in mine.items():
        if number not in theirs:
            continue
        piece = b[at:starts[starts.index(at) + 1]]
        original = a[theirs[number]:theirs[number] + len(piece)]
        if piece == original or (piece.endswith(b"\n") and piece[:-1] == original[:-1]):
            continue
        if is_image_dictionary(a[theirs[number]:theirs[number] + 4096]):
            continue  # a replaced image
        if is_left_out(a[theirs[number]:theirs[number] + 4096]) or \
                not re.match(rb"\s*%d\s+\d+\s+obj\b" % number, a[theirs[number]:theirs[number] + 64]):
            continue  # its number taken by a new object, or the input's entry leads elsewhere
        if number in redefined and piece.rstrip().endswith(b"endobj") and \
                (piece.rstrip() == redefined[number].rstrip() or encrypted):
            # The update's own new definition; an encrypted one differs from
            # run to run (AES takes a new IV), its value is judged by "crypt".
            continue
        differing.append(number)
    if differing:
        return False, "objects %s differ from the input's bytes" % differing[:5]
    return True, "%d of %d bytes (%.1f %%)" % (len(b), len(a), 100.0 * len(b) / max(len(a), 1))


def judge_bytes(inp, out, mode, fallback=False, update_path=None, encrypted=False):
    with open(inp, "rb") as f:
        a = f.read()
    with open(out, "rb") as f:
        b = f.read()
    if mode == "compact" and not fallback:
        return judge_compact(a, b, inp, out, update_path, encrypted)
    if mode != "none":
        if len(b) <= len(a):
            return False, "output (%d bytes) is not longer than the input (%d bytes)" % (len(b), len(a))
        if not b.startswith(a):
            first = next(i for i in range(len(a)) if a[i] != b[i])
            return False, "output differs from the input at offset %d" % first
        return True, "%d bytes appended" % (len(b) - len(a))
    if len(a) != len(b):
        return False, "output has %d bytes, the input %d" % (len(b), len(a))
    patched = bytearray(a)
    renamed = 0
    i = b.find(b"NoImg")
    while i >= 0:
        if a[i:i + 5] == b"Image":
            patched[i:i + 5] = b"NoImg"
            renamed += 1
        else:
            # A name spelled with #xx escapes is renamed as a whole, padded
            # with blanks to its length: "/Im#61ge" -> "/NoImg  ".
            m = re.match(rb"[A-Za-z0-9#]+", a[i:i + 64])
            if m and re.sub(rb"#([0-9A-Fa-f]{2})", lambda e: bytes([int(e.group(1), 16)]), m.group(0)) == b"Image":
                n = len(m.group(0))
                if b[i:i + n] == b"NoImg" + b" " * (n - 5):
                    patched[i:i + n] = b[i:i + n]
                    renamed += 1
        i = b.find(b"NoImg", i + 1)
    if bytes(patched) != b:
        first = next(i for i in range(len(a)) if patched[i] != b[i])
        return False, "byte %d changed and is not part of an Image->NoImg rename" % first
    return True, "%d names renamed" % renamed


def judge_lines(before, after, what):
    new = [l for l in dict.fromkeys(after) if l not in set(before)]
    if not new:
        return True, "", []
    return False, "%s gave %d new line(s): %s" % (what, len(new), " | ".join(new[:3])), new


def judge(doc, mode, inp, res, sigs, corpus):
    """Returns {check: (ok, detail, findings)} for one document and mode;
    findings are the lines or image rows a failure consists of, if any."""
    verdict = {}
    conv = res["conv"]
    out = corpus.output_path(doc, mode)
    left = sorted(os.listdir(corpus.output_dir(doc, mode)))
    if "after" not in doc:
        doc["after"] = digest(doc["file"])
    unchanged = doc["after"] == doc["digest"]
    verdict["input"] = (unchanged, "" if unchanged else "the input's bytes changed", [])
    message = conv["stderr"].strip()
    if doc["expect"] == "refuse" or (locked(doc) and mode != "none"):
        check = "reject" if doc["expect"] == "refuse" else "refuse"
        wanted = REFUSAL in message if check == "refuse" else bool(message) and not INTERNAL.search(message)
        ok = conv["rc"] != 0 and wanted and not left
        detail = "status %d, stderr %r, files left: %s" % (conv["rc"], message[:160], left)
        verdict[check] = (ok, "" if ok else detail, [])
        return verdict
    if locked(doc):
        ok = conv["rc"] != 0 and REFUSAL in message and not left
        detail = "status %d, stderr %r, files left: %s" % (conv["rc"], message[:160], left)
        verdict["refuse"] = (ok, "" if ok else detail, [])
    # A warning after a delivered output (status 0) names what could not be
    # made readable; the output itself is judged as any other. The small
    # copy's fallback to the usual output is such a warning too.
    fallback = mode == "compact" and COMPACT_FALLBACK in message
    warned = conv["rc"] == 0 and message and all(RUN_WARNING.match(line) or COMPACT_FALLBACK in line
                                                  for line in message.splitlines())
    ran = (conv["rc"] == 0 or warned or fallback) and os.path.exists(out)
    findings = [] if (warned or fallback) else message.splitlines()
    if not ran and left:
        findings.append("files left behind by a failed run: %s" % left)
    verdict["run"] = (ran, "" if ran else "status %d, stderr %r" % (conv["rc"], message[:300]),
                      findings or ["status %d and no message" % conv["rc"]])
    if not ran or "obs" not in res:
        return verdict
    strays = [n for n in left if n != doc["path"]]
    verdict["leftover"] = (not strays, "files beside the output: %s" % strays if strays else "", [])
    o, i = res["obs"], inp["obs"]

    verdict["bytes"] = judge_bytes(corpus.input_path(doc), out, mode, fallback,
                                   corpus.output_path(doc, "graybox"), doc["encrypted"] == "yes") + ([],)
    # The small copy moves the objects: a message that names a byte offset
    # is the same message at another offset.
    moved = (lambda lines: [re.sub(r"\(\d+\)", "(offset)", l) for l in lines]) if mode == "compact" else (lambda l: l)
    verdict["qpdf"] = judge_lines(moved(i["qpdf"]), moved(o["qpdf"]), "qpdf --check")
    verdict["mutool"] = judge_lines(moved(i["mutool"]), moved(o["mutool"]), "mutool draw")
    ok, detail, new = judge_lines(moved(i["pdftoppm"]), moved(o["pdftoppm"]), "pdftoppm")
    # An input that poppler cannot open at all may come out readable (the
    # update lists the objects anew); that is no loss.
    if o["pages_rendered"] != i["pages_rendered"] and i["pages_rendered"] > 0:
        ok, detail = False, "pdftoppm rendered %d pages, %d for the input. %s" % (
            o["pages_rendered"], i["pages_rendered"], detail)
        new = new + ["pages rendered: %d of %d" % (o["pages_rendered"], i["pages_rendered"])]
    verdict["pdftoppm"] = (ok, detail, new)

    xobjects = [r for r in o["images"] if r["object"] != "[inline]"]
    strangers = ["object %s page %s: %s" % (r["object"], r["page"], " ".join(r["sig"]))
                 for r in xobjects if r["sig"] not in sigs[mode]]
    if o["images_rc"] != 0 and i["images_rc"] == 0:
        verdict["images"] = (False, "pdfimages failed with status %d" % o["images_rc"], [])
    elif strangers:
        verdict["images"] = (False, "%d of %d images drawn are not placeholders, e.g. %s" % (
            len(strangers), len(xobjects), strangers[0]), list(dict.fromkeys(strangers)))
    else:
        verdict["images"] = (True, "%d placeholders drawn" % len(xobjects), [])
    inline = [r for r in o["images"] if r["object"] == "[inline]"]
    verdict["inline"] = (not inline, "%d inline images drawn" % len(inline) if inline else "", [])

    if i["text_rc"] != 0:
        verdict["text"] = (True, "", [])
    elif o["text"] is None or o["text"] != i["text"] or o["text_rc"] != 0:
        verdict["text"] = (False, "pdftotext status %d (input %d), text %s" % (
            o["text_rc"], i["text_rc"], "missing" if o["text"] is None else "differs"), [])
    else:
        verdict["text"] = (True, "", [])
    diff = ["%s %r -> %r" % (k, i["info"].get(k), o["info"].get(k))
            for k in ("Title", "Author", "Pages") if i["info"].get(k) != o["info"].get(k) and i["info_rc"] == 0]
    verdict["info"] = (not diff, "; ".join(diff), [])
    if "encryption" in o and "encryption" in i:
        ei, eo = i["encryption"], o["encryption"]
        changed = sorted(k for k, v in ei["objects"].items() if k not in ei["images"] and eo["objects"].get(k) != v)
        if changed and os.path.exists(out):
            # The small copy holds the same new definitions as the gray box update.
            redefined = redefined_objects(doc["file"], out if mode != "compact" or fallback
                                          else corpus.output_path(doc, "graybox"))
            changed = [k for k in changed if k not in redefined or eo["scan"].get(k) != ei["scan"][k]]
        problems = (["qpdf --show-encryption differs"] if ei["shown"] != eo["shown"] else []) + \
            ["object %s decrypts to another value" % k[4:] for k in changed]
        verdict["crypt"] = (not problems, "; ".join(problems[:3]), problems)
    if "values" in o and "values" in i and not i["values"]["problems"]:
        # Every object of the input keeps its value (stream data raw), but
        # the images, a stream's /Length the copy mended, and what the gray
        # box update redefines (a scan's text made visible); a null object
        # may be left out.
        vi, vo = i["values"], o["values"]
        changed = [k for k, v in vi["objects"].items() if k not in vi["images"] and vo["objects"].get(k) != v
                   and not (k in vi["unsized"] and vo["unsized"].get(k) == vi["unsized"][k])
                   and not (k in vi["nulls"] and k not in vo["objects"])]
        update = corpus.output_path(doc, "graybox")
        if changed and os.path.exists(update):
            redefined = redefined_objects(doc["file"], update)
            changed = [k for k in changed if k not in redefined]
        problems = vo["problems"] + ["object %s has another value" % k[4:] for k in changed]
        verdict["values"] = (not problems, "; ".join(problems[:3]), problems)
    if "pdfjs" in o and "pdfjs" in i and "error" not in i["pdfjs"]:
        # The same pages, text, annotations, outline, fields and information
        # as pdf.js reads them in the input (one it cannot open is not judged).
        a, b = i["pdfjs"], o["pdfjs"]
        problems = ["pdf.js: " + b["error"]] if "error" in b else []
        # A copy with object streams says at least version 1.5 in its header.
        if isinstance(a.get("info"), dict) and isinstance(b.get("info"), dict):
            before, after = a["info"].get("PDFFormatVersion"), b["info"].get("PDFFormatVersion")
            if after == "1.5" and before is not None and before < "1.5":
                b = dict(b, info=dict(b["info"], PDFFormatVersion=before))
        for key in ("pages", "text", "annotations", "outline", "fields", "info"):
            if problems and "error" in b or a.get(key) == b.get(key):
                continue
            where = ""
            if isinstance(a[key], list) and isinstance(b.get(key), list) and len(a[key]) == len(b[key]):
                where = " (item %d)" % next(n + 1 for n, (x, y) in enumerate(zip(a[key], b[key])) if x != y)
            problems.append("pdf.js: %s differs%s" % (key, where))
        verdict["pdfjs"] = (not problems, "; ".join(problems)[:300], problems)
    if doc["expect"] == "same-look":
        same = o["look"] == i["look"]
        verdict["look"] = (same, "" if same else "the rendered pages differ from the input's", [])
    return verdict


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--shared", help="folder of the shared corpus (with its MANIFEST.tsv), when there is one")
    ap.add_argument("--no-doc-pdfs", action="store_true", help="leave out the PDFs of installed packages")
    ap.add_argument("--only", help="regular expression: check only the matching files")
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("VELTRUM_CORPUS_JOBS", "2")))
    ap.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = ap.parse_args()

    started = time.time()
    sigs = placeholder_signatures(args.bin)
    corpus = Corpus(args)
    print("corpus check: %d files, veltrum from %s, scratch %s" % (len(corpus.docs), corpus.bin, corpus.scratch))
    for source in corpus.sources:
        print("  " + source)
    print("placeholders: graybox %s; tgraybox %s" % (sorted(sigs["graybox"]), sorted(sigs["tgraybox"])))
    print("pdf.js: " + ("judges the small copies" if PDFJS else "not installed (node and libjs-pdf): its check is not run"))
    sys.stdout.flush()

    tasks = [(doc, v) for doc in corpus.docs for v in ("input",) + MODES]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = {pool.submit(corpus.task, doc, v): (doc["index"], v) for doc, v in tasks}
        for fut in concurrent.futures.as_completed(futures):
            results[futures[fut]] = fut.result()

    counts = {c: {"pass": 0, "limit": 0, "fail": 0} for c in CHECKS}
    failures, met_limits, stale = [], [], []
    for doc in corpus.docs:
        name = doc["path"]
        line = []
        for mode in MODES:
            verdict = judge(doc, mode, results[(doc["index"], "input")], results[(doc["index"], mode)], sigs, corpus)
            marks = []
            for check in CHECKS:
                if check not in verdict:
                    continue
                ok, detail, findings = verdict[check]
                rows = [r for r in LIMITS if r[2] == check and r[0] in ("*", name)
                        and (r[1] == "*" or mode in r[1].split())]
                if ok:
                    counts[check]["pass"] += 1
                    stale += [(name, mode, check, r[3]) for r in rows if r[0] != "*"]
                    continue
                reason, detail = explain(rows, detail, findings)
                if reason:
                    counts[check]["limit"] += 1
                    met_limits.append((name, mode, check, reason, detail))
                    marks.append(check + ":limit")
                else:
                    counts[check]["fail"] += 1
                    failures.append((name, mode, check, detail))
                    marks.append(check + ":FAIL")
            if conv_failed(verdict):
                marks.append("(further checks not run)")
            if mode == "compact" and "bytes" in verdict and verdict["bytes"][0]:
                marks.append("[%s]" % verdict["bytes"][1])
            line.append("%s %s" % (mode, " ".join(marks) if marks else "ok"))
        print("%-58s %s" % (name, "; ".join(line)))

    print_sizes(corpus, results)

    if met_limits:
        print("\nExpected limits of the design, by reason (file, mode, check: what was seen):")
        for reason in dict.fromkeys(m[3] for m in met_limits):
            print("- " + reason)
            for name, mode, check, _, detail in (m for m in met_limits if m[3] == reason):
                print("    %s, %s, %s: %s" % (name, mode, check, detail[:240]))
    if stale:
        print("\nListed limits that did not occur (the table can lose these rows):")
        for name, mode, check, reason in stale:
            print("  %s, %s, %s: %s" % (name, mode, check, reason))
    if failures:
        print("\nFAILURES:")
        for name, mode, check, detail in failures:
            print("  %s, %s, %s: %s" % (name, mode, check, detail))
        about = {d["path"]: d for d in corpus.docs}
        failed = list(dict.fromkeys(f[0] for f in failures))
        print("\nDocuments with a failure (%d of %d):" % (len(failed), len(corpus.docs)))
        for name in failed:
            checks = sorted(set("%s %s" % (f[1], f[2]) for f in failures if f[0] == name))
            print("  %-44s %s [%s]" % (name, about[name]["about"] or about[name]["source"], ", ".join(checks)))

    # Where every test must run (CI), a producer that is not installed is a failure.
    if corpus.missing and os.environ.get("VELTRUM_REQUIRE_ALL") == "1":
        failures.append(("(producers)", "-", "run", "not installed: %s" % ", ".join(m[1] for m in corpus.missing)))
        print("\nVELTRUM_REQUIRE_ALL=1: producers not installed: %s" % ", ".join(m[1] for m in corpus.missing))

    print("\n%-9s %6s %6s %6s" % ("check", "passed", "limit", "failed"))
    for c in CHECKS:
        print("%-9s %6d %6d %6d" % (c, counts[c]["pass"], counts[c]["limit"], counts[c]["fail"]))
    total = {k: sum(counts[c][k] for c in CHECKS) for k in ("pass", "limit", "fail")}
    encrypted = sum(1 for d in corpus.docs if d["encrypted"] == "yes")
    print("\nfiles: %d (%d encrypted), checks passed: %d, expected limits: %d, failures: %d, %.0f s"
          % (len(corpus.docs), encrypted, total["pass"], total["limit"], total["fail"], time.time() - started))
    print("time per tool: " + ", ".join("%s %.0f s" % kv for kv in sorted(TOOL_SECONDS.items(), key=lambda kv: -kv[1])))
    print("corpus: %d passed, %d failed" % (total["pass"] + total["limit"], total["fail"]))

    if args.keep:
        print("scratch kept in", corpus.scratch)
    else:
        shutil.rmtree(corpus.scratch, ignore_errors=True)
    return 1 if failures else 0


def producer_of(doc):
    """The producers' documents by the producer their name begins with; the
    others by where they come from."""
    return doc["path"].split("__")[0] if doc["source"] == "producers" else doc["source"]


def print_sizes(corpus, results):
    """The small copies' sizes per producer beside the inputs' and pikepdf's
    rewrite's. A document pikepdf cannot open counts with its input's size
    there (what its user keeps); one whose small copy was not made (refused,
    or written as an update) counts with the output it got."""
    rows, larger = {}, []
    for doc in corpus.docs:
        inp, res = results[(doc["index"], "input")], results[(doc["index"], "compact")]
        out = corpus.output_path(doc, "compact")
        if "obs" not in inp or not os.path.exists(out):
            continue
        size_in, size_out = os.path.getsize(doc["file"]), os.path.getsize(out)
        pike = inp["pikepdf"]
        row = rows.setdefault(producer_of(doc), [0, 0, 0, 0, 0, 0])
        fallback = COMPACT_FALLBACK in res["conv"]["stderr"]
        for i, value in enumerate((1, size_in, size_out, size_in if pike is None else pike, fallback, pike is None)):
            row[i] += value
        if size_out > size_in and any(r["object"] != "[inline]" for r in inp["obs"]["images"]):
            larger.append("%s (%d bytes, the input %d)" % (doc["path"], size_out, size_in))
    print("\nSizes (bytes) per producer: the small copy beside pikepdf's rewrite (images deleted, unreferenced"
          " resources removed, streams compressed)")
    print("%-24s %5s %12s %12s %12s %9s %7s" % ("producer", "files", "input", "small copy", "pikepdf", "as update",
                                                "no pike"))
    total = [0] * 6
    for name in sorted(rows):
        print("%-24s %5d %12d %12d %12d %9d %7d" % ((name,) + tuple(rows[name])))
        total = [a + b for a, b in zip(total, rows[name])]
    print("%-24s %5d %12d %12d %12d %9d %7d" % (("all",) + tuple(total)))
    print("small copies larger than an input that draws pictures: %s" % ("; ".join(larger) if larger else "none"))


def explain(rows, detail, findings):
    """The reason of the limit that covers a failed check, or None; and the
    detail to print (for a failure, the findings no limit explains)."""
    whole = [r for r in rows if r[4] is None]
    if whole:
        return whole[0][3], detail
    patterned = [r for r in rows if r[4] is not None]
    if not patterned or not findings:
        return None, detail
    left = [f for f in findings if not any(re.search(r[4], f) for r in patterned)]
    if left:
        return None, "%s (%d finding(s) no listed limit explains: %s)" % (detail, len(left), " | ".join(left[:3]))
    used = [r[3] for r in patterned if any(re.search(r[4], f) for f in findings)]
    return "; ".join(dict.fromkeys(used)), detail


def conv_failed(verdict):
    return "run" in verdict and not verdict["run"][0]


if __name__ == "__main__":
    sys.exit(main())
