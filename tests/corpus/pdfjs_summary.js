// What pdf.js (a third reader beside MuPDF and Poppler) makes of a PDF, as
// one line of JSON: pages, each page's text and annotations, the outline, the
// form fields and the document information. A document it cannot open gives
// {"error": ...}.
//
//   node pdfjs_summary.js FILE [PASSWORD]
//
// PDFJS: the path of pdf.js's built library (default Debian's libjs-pdf).
"use strict";
const fs = require("fs");
const pdfjs = require(process.env.PDFJS || "/usr/share/javascript/pdf/build/pdf.js");

async function summary(path, password) {
  const data = new Uint8Array(fs.readFileSync(path));
  const task = pdfjs.getDocument({ data, password, verbosity: 0, isEvalSupported: false, useSystemFonts: false });
  const doc = await task.promise;
  const out = { pages: doc.numPages, text: [], annotations: [], outline: null, fields: null, info: null };
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    const content = await page.getTextContent();
    out.text.push(content.items.map((item) => item.str).join(" "));
    const annotations = await page.getAnnotations();
    out.annotations.push(
      annotations.map((a) => [a.subtype, a.url || null, a.fieldName || null, a.dest ? JSON.stringify(a.dest) : null])
    );
    page.cleanup();
  }
  const titles = (items) => (items || []).map((item) => [item.title, titles(item.items)]);
  out.outline = titles(await doc.getOutline());
  const fields = (await doc.getFieldObjects()) || {};
  out.fields = Object.keys(fields)
    .sort()
    .map((name) => [name, fields[name].map((f) => f.type || "")]);
  const { info } = await doc.getMetadata();
  // A linearization dictionary that no longer describes the file is left out
  // of a copy: not what the document says.
  delete info.IsLinearized;
  out.info = info;
  await doc.destroy();
  return out;
}

summary(process.argv[2], process.argv[3] || undefined).then(
  (out) => console.log(JSON.stringify(out)),
  (error) => console.log(JSON.stringify({ error: String(error) }))
);
