#pragma once

// Decides on what the walk through the objects found: each image mark of a
// current object names an image to replace (or, in the nothing mode, a name
// to rename in place), unless a Type 3 font draws its glyphs with it.
//
//   std::set<int64_t> glyphs = GlyphImages(*doc.store, doc.found, log);
//   ImageDecisions d = DecideImages(doc.found, glyphs, nullptr, log);   // d.images
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/ObjectKey.h"
#include "document/ObjectStore.h"
#include "document/ObjectWalk.h"
#include "io/Fileaccess.h"

struct ImageDecisions {
    std::vector<ObjectKey> images;  // the image objects to replace, in file order (duplicates kept)
    int32_t unreplaced = 0;         // image objects of the current revision that could not be confirmed
};

// The numbers of the objects Type 3 fonts draw their glyphs with: never
// replaced nor renamed, as they are text.
std::set<int64_t> GlyphImages(ObjectStore& store, const ObjectFindings& found,
                              const std::function<void(const std::string&)>& log);

// With renameIn (the nothing mode) each mark of a current or older object is
// renamed there in place and nothing is listed; otherwise the images of
// current objects are listed and those that could not be confirmed counted.
ImageDecisions DecideImages(const ObjectFindings& found, const std::set<int64_t>& glyphs, FileAccess* renameIn,
                            const std::function<void(const std::string&)>& log);
