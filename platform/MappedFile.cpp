// What the mapping does alike on every system: handing out the bytes of the
// view that holds a position, mapping another view where none does.
#include "MappedFile.h"

#include <algorithm>

namespace platform {

const char* MappedFile::At(int64_t position, int64_t& length, int slot) {
    if (whole_) {
        length = size_ - position;
        return views_[0].data + position;
    }
    // A position inside the other slot's view is read from there.
    for (View* view : {&views_[slot], &views_[1 - slot]}) {
        if (view->data && position >= view->offset && position < view->offset + view->length) {
            length = view->offset + view->length - position;
            return view->data + (position - view->offset);
        }
    }
    View& view = views_[slot];
    UnmapView(view);
    int64_t offset = position / viewSize_ * viewSize_;
    if (!MapView(view, offset, std::min(viewSize_, size_ - offset))) {
        length = 0;
        return nullptr;
    }
    length = view.offset + view.length - position;
    return view.data + (position - view.offset);
}

}  // namespace platform
