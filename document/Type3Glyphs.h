#pragma once

// Finds the objects that Type 3 fonts draw their glyphs with. A bitmap font
// paints each glyph with an image XObject; replacing those images would turn
// text into gray boxes, so the run leaves them alone. Knows nothing of the
// run: it reads the document's objects through the object store.
//
//   std::set<int64_t> keep = type3::GlyphObjects(store);
//
// A font is looked for where "/Type3" stands in plain view and in every
// object stream; its /Resources lead (directly or through references, also
// into object streams) to the XObjects it names, and a form or tiling pattern
// there leads on to its own resources.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "document/ObjectStore.h"
#include "io/ByteSource.h"

namespace type3 {

// Objects followed from the fonts' resources at most: a bound for documents
// whose forms name each other without end.
constexpr std::size_t MaxFollowedObjects = 100'000;

// The object numbers of every XObject (and the masks of those images) that a
// Type 3 font's resources name. Empty at once when the document has neither
// "/Type3" in plain view nor object streams.
// fontMarks, when given, are the positions of "/Type3" in the document's own
// bytes (FontMarksIn over the objects, without stream data); without, the
// whole file is searched.
std::set<int64_t> GlyphObjects(ObjectStore& store, const std::vector<int32_t>* fontMarks = nullptr);

// Appends the position of every name "/Type3" in the bytes [from, to) of the
// document to marks.
void FontMarksIn(ByteSource& file, int32_t from, int32_t to, std::vector<int32_t>& marks);

}  // namespace type3
