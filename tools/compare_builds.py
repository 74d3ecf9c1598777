#!/usr/bin/env python3
"""Compares the outputs of two veltrum builds, for a change that must not
change them (a refactor, a speed-up): every document is converted by both
builds in every mode, and the output bytes, exit status, standard error and
standard output must be the same.

    tools/compare_builds.py BASE_BIN_DIR NEW_BIN_DIR DOC_DIR_OR_FILE...

A BIN_DIR holds veltrum and its data files (otherimg.dat, othertimg.dat,
othertmsk.dat, textfont.ttf, textfont.map). Folders are searched for *.pdf
recursively. Modes: ReplaceObject graybox, none, tgraybox (set in a private
registry.reg), each as the update copy and as the small copy (/compact).
Both builds run with the same private paths (settings, TMPDIR, output), so
the paths in their messages match; they are shown as $WORK.

AES encryption draws fresh random bytes on every run, so when the outputs of
a document encrypted with AES differ, their decrypted qpdf renderings
(qpdf --qdf --static-id --decrypt --object-streams=disable) are compared
instead, and their lengths (the random bytes never change a length; qpdf
would not see bytes added after the end). Prints one line per difference and
a summary; exits 0 only when nothing differs.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor

MODES = [(obj, compact) for obj in ("graybox", "none", "tgraybox") for compact in (False, True)]
REGISTRY = '[HKEY_CURRENT_USER\\Software\\Quorrel Software\\veltrum]\n"ReplaceObject"="%s"\n'
TIMEOUT = 1800
lock = threading.Lock()


def find_pdfs(paths):
    docs = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                docs += [os.path.join(root, f) for f in files if f.lower().endswith(".pdf")]
        else:
            docs.append(p)
    return sorted(os.path.abspath(d) for d in docs)


def run_build(label, bin_dir, doc, obj, compact, work):
    """One conversion in a fresh work folder laid out the same for every build;
    returns (exit status, stderr, stdout, output path or None) with the output
    moved out of the work folder."""
    run = os.path.join(work, "run")
    shutil.rmtree(run, ignore_errors=True)
    os.makedirs(os.path.join(run, "config", "veltrum"))
    os.makedirs(os.path.join(run, "tmp"))
    with open(os.path.join(run, "config", "veltrum", "registry.reg"), "w") as f:
        f.write(REGISTRY % obj)
    out = os.path.join(run, "out.pdf")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(run, "config"), HOME=run,
               TMPDIR=os.path.join(run, "tmp"))
    cmd = [os.path.join(bin_dir, "veltrum"), "/in", doc, "/out", out, "/overwrite"] + (["/compact"] if compact else [])
    try:
        p = subprocess.run(cmd, env=env, cwd=run, stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        status, err, stdout = p.returncode, p.stderr, p.stdout
    except subprocess.TimeoutExpired:
        status, err, stdout = "timeout", b"", b""
    norm = lambda b: b.decode("utf-8", "replace").replace(work, "$WORK")
    kept = None
    if os.path.exists(out):
        kept = os.path.join(work, label + ".pdf")
        os.rename(out, kept)
    return status, norm(err), norm(stdout), kept


def first_difference(a, b):
    """(offset of the first differing byte, length of a, length of b), or None."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        offset = 0
        while True:
            ca, cb = fa.read(1 << 20), fb.read(1 << 20)
            if ca != cb:
                n = min(len(ca), len(cb))
                i = next((k for k in range(n) if ca[k] != cb[k]), n)
                return offset + i, os.path.getsize(a), os.path.getsize(b)
            if not ca:
                return None
            offset += len(ca)


def uses_aes(doc):
    p = subprocess.run(["qpdf", "--show-encryption", doc], capture_output=True)
    if b"method: AESv" in p.stdout:
        return True
    with open(doc, "rb") as f:  # qpdf could not read it: look at the encryption dictionary itself
        return re.search(rb"/CFM\s*/AESV[23]", f.read()) is not None


def decrypted(pdf):
    p = subprocess.run(["qpdf", "--qdf", "--static-id", "--decrypt", "--object-streams=disable", pdf, "-"],
                       capture_output=True)
    return p.stdout if p.returncode in (0, 3) else None


def compare_doc(doc, base_dir, new_dir):
    """Returns a list of (mode, verdict, [differences])."""
    results = []
    work = tempfile.mkdtemp(prefix="compare-builds-")
    try:
        for obj, compact in MODES:
            mode = obj + ("/compact" if compact else "/update")
            b = run_build("base", base_dir, doc, obj, compact, work)
            n = run_build("new", new_dir, doc, obj, compact, work)
            diffs, verdict = [], "identical"
            short = lambda v: v[:300] if isinstance(v, str) else v
            for what, i in (("exit status", 0), ("stderr", 1), ("stdout", 2)):
                if b[i] != n[i]:
                    diffs.append("%s: %r vs %r" % (what, short(b[i]), short(n[i])))
            if (b[3] is None) != (n[3] is None):
                diffs.append("output: written only by %s" % ("base" if n[3] is None else "new"))
            elif b[3]:
                d = first_difference(b[3], n[3])
                if d:
                    if uses_aes(doc):
                        db, dn = decrypted(b[3]), decrypted(n[3])
                        if db is None or dn is None:
                            why = "qpdf could not decrypt them"
                        elif db != dn:
                            why = "they differ after decryption"
                        elif d[1] != d[2]:
                            why = "equal after decryption, but not of the same length"
                        else:
                            verdict = "aes-equal"
                        if verdict != "aes-equal":
                            diffs.append("AES: %s (bytes differ at offset %d, lengths %d vs %d)" % ((why,) + d))
                    else:
                        diffs.append("bytes differ at offset %d, lengths %d vs %d" % d)
            for path in (b[3], n[3]):
                if path:
                    os.remove(path)
            if diffs:
                verdict = "different"
            elif verdict == "aes-equal":
                with lock:
                    print("%s [%s]: AES: equal after decryption" % (doc, mode), flush=True)
            with lock:
                for d in diffs:
                    print("%s [%s]: %s" % (doc, mode, d), flush=True)
            results.append((mode, verdict, diffs))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return results


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    base_dir, new_dir = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    docs = find_pdfs(argv[3:])
    with ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda d: compare_doc(d, base_dir, new_dir), docs))
    verdicts = [v for r in results for _, v, _ in r]
    counts = {k: verdicts.count(k) for k in ("identical", "aes-equal", "different")}
    print("\n%-6s %-6s %-10s %-10s %-10s" % ("docs", "runs", "identical", "AES-equal", "different"))
    print("%-6d %-6d %-10d %-10d %-10d" % (len(docs), len(verdicts), counts["identical"], counts["aes-equal"],
                                           counts["different"]))
    return 0 if counts["different"] == 0 and docs else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
