#pragma once

// What a run could not do although it wrote its output: images that could
// not be replaced, pages that are pictures without text, pages whose text
// only the gray box modes show, pages whose content could not be read,
// pages whose inline pictures the nothing mode keeps, pages where a gray box
// must stay over text. Told in one warning after the output is written,
// the pages named.
#include <cstdint>
#include <string>
#include <vector>

struct RunWarnings {
    int32_t unreplacedImages = 0;  // image marks of current objects that could not be confirmed
    // Pages by their place in the page tree, from 1, ascending.
    std::vector<int> picturePagesWithoutText;  // drawing a replaced picture, showing no text
    std::vector<int> textOnlyInUpdatePages;    // nothing mode: their hidden text the update modes show
    std::vector<int> unreadContentPages;       // update modes: drawing a replaced picture, their content
                                               // could not be decoded to show its hidden text
    std::vector<int> inlinePicturePages;       // nothing mode: drawing inline pictures, which stay
    int32_t inlinePicturesKept = 0;            // how many
    std::vector<int> boxOverTextPages;         // simple gray box: a box that must stay over text

    // The warning's text, one line each, path naming the document; empty when
    // there is nothing to tell.
    std::string Text(const std::string& path) const;
};

// The pages as the warnings name them: "2, 5–7" (ascending page numbers,
// runs joined by an en dash).
std::string PageList(const std::vector<int>& pages);
