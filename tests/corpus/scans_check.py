#!/usr/bin/env python3
"""Scanned pages stay readable: documents that OCR producers write are made
here (Tesseract, OCRmyPDF plain, as PDF/A and with --force-ocr, reportlab
pages with invisible Helvetica text over a picture and with visible text under
one, a scan without OCR), converted in the gray box and transparent gray box
modes, and judged: the output's text layer (pdftotext) equals the input's,
qpdf --check is clean, MuPDF and Poppler render it without new errors, and
Tesseract reads back at least 90 % of the input's words from the rendered
page (150 dpi). The nothing mode only warns; a document without OCR text gets
nothing but its replaced pictures.

    scans_check.py --bin BUILD_DIR [--keep DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont
from reportlab.lib.utils import ImageReader
from reportlab.pdfgen import canvas

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
PARAGRAPHS = [
    "Reading on a slow machine is easier without pictures. Every word of this page was recognized "
    "by the scanner and kept in the document as text that nobody sees.",
    "The quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches "
    "near the old harbour bridge in winter.",
]
MIN_READ_BACK = 0.90
# "compact" is the gray box as a small copy (/compact).
MODES = ("graybox", "tgraybox", "compact")


def run(cmd, env=None, timeout=600):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                       env=env, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def must(cmd, **kw):
    rc, out, err = run(cmd, **kw)
    if rc != 0:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), rc, err[-500:]))
    return out


def page_image(path, lines, size=(1275, 1650)):
    """A letter page at 150 dpi with the text set in DejaVu Sans, as a scanner sees it."""
    img = Image.new("L", size, 255)
    draw = ImageDraw.Draw(img)
    font = ImageFont.truetype(FONT, 34)
    y = 120
    for paragraph in lines:
        words, line = paragraph.split(), ""
        for w in words:
            if draw.textlength(line + " " + w, font=font) > size[0] - 200:
                draw.text((100, y), line.strip(), font=font, fill=0)
                y += 56
                line = ""
            line += " " + w
        draw.text((100, y), line.strip(), font=font, fill=0)
        y += 100
    img.save(path, dpi=(150, 150))


def reportlab_page(path, image, invisible):
    """A page with the picture over its whole area and the text either drawn
    invisibly over it (Helvetica, render mode 3) or visibly under it."""
    c = canvas.Canvas(path, pagesize=(612, 792))

    def text():
        t = c.beginText(48, 700)
        t.setFont("Helvetica", 14)
        if invisible:
            t.setTextRenderMode(3)
        for paragraph in PARAGRAPHS:
            words, line = paragraph.split(), ""
            for w in words:
                if len(line) + len(w) > 70:
                    t.textLine(line.strip())
                    line = ""
                line += " " + w
            t.textLine(line.strip())
            t.textLine("")
        c.drawText(t)

    if not invisible:
        text()
    c.drawImage(ImageReader(image), 0, 0, 612, 792)
    if invisible:
        text()
    c.showPage()
    c.save()


def words(text):
    return [w for w in re.findall(r"[^\W\d_]{2,}", text.lower())]


class Check:
    def __init__(self, bin_dir, scratch):
        self.bin = bin_dir
        self.scratch = scratch
        self.failures = []
        self.config = {}
        for mode in MODES + ("none",):
            cfg = os.path.join(scratch, "config-" + mode)
            os.makedirs(os.path.join(cfg, "veltrum"))
            if mode == "tgraybox":
                with open(os.path.join(cfg, "veltrum", "registry.reg"), "w") as f:
                    f.write('[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n'
                            '"ReplaceObject"="tgraybox"\n')
            self.config[mode] = cfg

    def fail(self, name, text):
        self.failures.append("%s: %s" % (name, text))
        print("FAIL %s: %s" % (name, text))

    def convert(self, src, mode):
        out = os.path.join(self.scratch, "%s.%s.pdf" % (os.path.basename(src)[:-4], mode))
        env = dict(os.environ, XDG_CONFIG_HOME=self.config[mode], HOME=self.config[mode])
        cmd = [os.path.join(self.bin, "veltrum"), "/in", src, "/out", out, "/overwrite"]
        if mode == "none":
            cmd.append("/noother")
        if mode == "compact":
            cmd.append("/compact")
        rc, _, err = run(cmd, env=env)
        return out, rc, err

    def render_errors(self, pdf):
        _, _, mu = run(["mutool", "draw", "-o", os.path.join(self.scratch, "mu.png"), "-r", "50", pdf])
        _, _, pop = run(["pdftoppm", "-r", "50", "-png", pdf, os.path.join(self.scratch, "pop")])
        return set(l for l in (mu + pop).splitlines() if "error" in l.lower())

    def read_back(self, pdf):
        base = os.path.join(self.scratch, "page")
        for f in os.listdir(self.scratch):
            if f.startswith("page-"):
                os.remove(os.path.join(self.scratch, f))
        must(["pdftoppm", "-r", "150", "-png", pdf, base])
        text = ""
        for f in sorted(os.listdir(self.scratch)):
            if f.startswith("page-") and f.endswith(".png"):
                text += must(["tesseract", os.path.join(self.scratch, f), "-", "-l", "eng"]) + "\n"
        return text

    def readable(self, name, src, expect_warning=None):
        """Each mode's output: same text layer, clean, renders, and reads back."""
        text_in = must(["pdftotext", src, "-"])
        expected = words(text_in)
        errors_in = self.render_errors(src)
        for mode in MODES:
            out, rc, err = self.convert(src, mode)
            label = "%s (%s)" % (name, mode)
            if expect_warning:
                if expect_warning not in err or rc != 1:
                    self.fail(label, "expected the warning %r, exit 1; got %d: %s" % (expect_warning, rc, err))
            elif rc != 0 or err:
                self.fail(label, "veltrum exit %d: %s" % (rc, err))
                continue
            rc, qout, qerr = run(["qpdf", "--check", out])
            if rc != 0:
                self.fail(label, "qpdf --check: %s %s" % (qout[-300:], qerr[-300:]))
            if must(["pdftotext", out, "-"]) != text_in:
                self.fail(label, "pdftotext of the output differs from the input's")
            new_errors = self.render_errors(out) - errors_in
            if new_errors:
                self.fail(label, "new render errors: %s" % sorted(new_errors)[:5])
            if not expected:
                print("ok   %s: no text layer, %s" % (label, "warned" if expect_warning else "-"))
                continue
            seen = set(words(self.read_back(out)))
            found = sum(1 for w in expected if w in seen)
            share = found / len(expected)
            status = "ok  " if share >= MIN_READ_BACK else "FAIL"
            print("%s %s: %d of %d words read back (%.0f %%)" % (status, label, found, len(expected), 100 * share))
            if share < MIN_READ_BACK:
                self.fail(label, "only %.0f %% of the words read back" % (100 * share))

    def nothing_mode_warns(self, name, src):
        out, rc, err = self.convert(src, "none")
        want = "pages hold text that only shows in the gray box modes"
        if rc != 1 or want not in err:
            self.fail(name + " (none)", "expected %r, exit 1; got %d: %s" % (want, rc, err))
        elif os.path.getsize(out) != os.path.getsize(src):
            self.fail(name + " (none)", "the nothing mode changed the length")
        else:
            print("ok   %s (none): warns %r" % (name, err.strip()))

    def untouched_without_ocr(self, name, src, images, warns):
        """A document without invisible text: the update holds the pictures only."""
        out, rc, err = self.convert(src, "graybox")
        if warns and rc == 1 and "are pictures without text" in err:
            rc, err = 0, ""
        tail = open(out, "rb").read()[os.path.getsize(src):]
        objects = len(re.findall(rb"(?m)^\d+ \d+ obj\b", tail))
        # The gray box mode writes one object per picture and, for a
        # cross-reference stream, the stream itself.
        if objects not in (images, images + 1) or rc != 0:
            self.fail(name, "expected %d new objects, found %d (exit %d: %s)" % (images, objects, rc, err))
        else:
            print("ok   %s: the update holds the %d picture(s) only" % (name, images))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    scratch = args.keep or tempfile.mkdtemp(prefix="veltrum-scans-")
    os.makedirs(scratch, exist_ok=True)
    check = Check(args.bin, scratch)
    try:
        png = os.path.join(scratch, "page.png")
        page_image(png, PARAGRAPHS)
        png2 = os.path.join(scratch, "page2.png")
        page_image(png2, list(reversed(PARAGRAPHS)))
        scan = os.path.join(scratch, "scan.pdf")
        must(["img2pdf", png, png2, "-o", scan])

        docs = []
        base = os.path.join(scratch, "tesseract")
        must(["tesseract", png, base, "-l", "eng", "pdf"])
        docs.append(("tesseract", base + ".pdf"))
        if shutil.which("ocrmypdf"):
            for name, extra in (("ocrmypdf", ["--output-type", "pdf"]),
                                ("ocrmypdf-pdfa", ["--output-type", "pdfa"]),
                                ("ocrmypdf-force", ["--force-ocr", "--output-type", "pdf"])):
                out = os.path.join(scratch, name + ".pdf")
                must(["ocrmypdf", "-q", "-l", "eng"] + extra + [scan, out])
                docs.append((name, out))
        else:
            print("ocrmypdf is not installed: its cases are left out")
        for name, invisible in (("reportlab-invisible", True), ("reportlab-under", False)):
            out = os.path.join(scratch, name + ".pdf")
            reportlab_page(out, png, invisible)
            docs.append((name, out))

        for name, src in docs:
            check.readable(name, src)
        check.readable("scan-without-ocr", scan,
                       expect_warning='2 pages of "%s" are pictures without text' % scan)
        check.nothing_mode_warns("tesseract", os.path.join(scratch, "tesseract.pdf"))
        check.untouched_without_ocr("scan-without-ocr", scan, 2, True)
    finally:
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    if check.failures:
        print("%d failure(s)" % len(check.failures))
        return 1
    print("all scanned-page checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
