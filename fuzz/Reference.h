#pragma once

// A plain model of the scanning primitives and of the image scan, written
// step for step from their description and working on a string, one byte at a
// time, with no shortcuts. The scan fuzz target runs it beside the engine on
// the same bytes and requires the same results, offsets, errors and trace
// lines.
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

class Reference {
public:
    explicit Reference(std::string document) : doc(std::move(document)) {}

    std::string doc;                // patched in place by the nothing mode's scan
    std::vector<std::string> log;   // trace lines
    std::vector<int64_t> images;    // keys found by the scan

    int32_t ReadNumber(int32_t& offset);
    std::string ReadToken(int32_t& offset);
    void FindDictNumber(const std::string& key, int32_t& value, int32_t& offset);
    int64_t FindObjectKey(int32_t offset);
    void ScanForImages(bool nothing);

private:
    int32_t Size() const { return static_cast<int32_t>(doc.size()); }
    char ByteAt(int32_t position) const;  // raises "IndexOutOfBounds" outside
    void Mark(int32_t p, int32_t nameStart, bool nothing);
};

}  // namespace fuzz
