#pragma once

// What a run could not do although it wrote its output: images that could
// not be replaced, pages that are pictures without text, pages whose text
// only the gray box modes show, pages whose content could not be read. Told
// in one warning after the output is written.
#include <cstdint>
#include <string>

struct RunWarnings {
    int32_t unreplacedImages = 0;         // image marks of current objects that could not be confirmed
    int32_t picturePagesWithoutText = 0;  // pages drawing a replaced picture that show no text
    int32_t textOnlyInUpdatePages = 0;    // nothing mode: pages whose hidden text the update modes show
    int32_t unreadContentPages = 0;       // update modes: pages drawing a replaced picture whose content
                                          // could not be decoded to show its hidden text

    // The warning's text, one line each, path naming the document; empty when
    // there is nothing to tell.
    std::string Text(const std::string& path) const;
};
