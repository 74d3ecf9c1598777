#pragma once

// The incremental update appended to the document: the replacement objects
// (and the transparent mode's extra object), in a repaired document the
// streams whose /Length missed their "endstream" defined again, the scanned
// pages' new definitions, then one cross-reference section listing them all.
// Offsets count from the document's "%PDF-" header, as its own do.
//
//   UpdateWriter update(buffer, doc);
//   update.AppendReplacements(exeDir, mode, images);   // images gains the extra object
//   update.AppendSection(images, update.Offsets(), FirstUnusedNumber(doc.trailer, images));
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/ObjectKey.h"
#include "edit/OcrLayer.h"
#include "io/Fileaccess.h"
#include "run/DocumentReading.h"

class UpdateWriter {
public:
    UpdateWriter(FileAccess& buffer, const DocumentState& doc) : buffer_(buffer), doc_(doc) {}

    // One new definition of each image, in the order of images, with its body
    // from the mode's template in folder, after a line end where the document
    // does not end in one; in the transparent mode the extra object after
    // them (numbered above every number in use), its key added to images.
    // Then, in a repaired document, the mended streams.
    void AppendReplacements(const std::string& folder, int8_t mode, std::vector<ObjectKey>& images);
    // Objects defined anew (the scanned pages'), their keys added to images.
    void AppendObjects(const std::vector<ocr::NewObject>& objects, std::vector<ObjectKey>& images);
    // The section: chained to the document's last one, or complete for a
    // repaired document; then startxref and the end-of-file marker.
    // offsets: where each object of images begins, in step with it.
    // Afterwards Offsets() is empty.
    void AppendSection(const std::vector<ObjectKey>& images, const std::vector<int32_t>& offsets, int64_t firstUnused);

    // Where each object appended so far begins, in the order of images.
    const std::vector<int32_t>& Offsets() const { return offsets_; }

private:
    void AppendMendedStreams(const std::vector<ObjectKey>& images);

    FileAccess& buffer_;
    const DocumentState& doc_;
    std::vector<int32_t> offsets_;
    // Streams of a repaired document whose /Length missed their "endstream",
    // defined again with the right one: the key and the offset of each.
    std::vector<std::pair<ObjectKey, int32_t>> mended_;
};
