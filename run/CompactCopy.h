#pragma once

// The small copy of the run's document: planned from its cross-reference
// data, laid out with the images' replacements (in the nothing mode their own
// dictionaries without data) and the scanned pages' new definitions. Where a
// copy cannot be made, the reason is kept and the run writes the usual output
// with a warning.
//
//   CompactCopy copy;
//   if (copy.Plan(doc, log) && copy.LayOut(doc, images, glyphs, mode, exeDir, warnings, layout, early, log))
//       buffer.SaveAssembled(path, layout.pieces);
//   else warning = copy.FallbackText(mode, inputPath);
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/ObjectKey.h"
#include "output/CompactPlan.h"
#include "run/DocumentReading.h"
#include "run/RunWarnings.h"

class CompactCopy {
public:
    // Finds every kept object's bytes; false, with the reason kept, where
    // the copy cannot be made.
    bool Plan(DocumentState& doc, const std::function<void(const std::string&)>& log);
    // Lays the copy out: images (every image found, glyph images included,
    // as the nothing mode's copy writes each image's dictionary without its
    // data) in the mode's replacement; the scanned pages' definitions from
    // the pictures replaced. Before it reads the scanned pages it hands early
    // the layout the copy has when they need no new objects (most documents),
    // to be written meanwhile. False, with the reason, when an image's
    // dictionary cannot be read (the nothing mode).
    bool LayOut(DocumentState& doc, const std::vector<ObjectKey>& images, const std::set<int64_t>& glyphs, int8_t mode,
                const std::string& exeDir, RunWarnings& warnings, CompactLayout& layout,
                const std::function<void(const CompactLayout&)>& early,
                const std::function<void(const std::string&)>& log);

    // Why no copy was made, empty when it was.
    const std::string& Fallback() const { return fallback_; }
    // The warning of a run that wrote the usual output instead, path naming the document.
    std::string FallbackText(int8_t mode, const std::string& path) const;
    // Lets the plan go (it reads the document's buffer).
    void Release() { plan_.reset(); }

private:
    std::unique_ptr<CompactPlan> plan_;
    std::string fallback_;
};
