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
    // The object headers the scan may take marks for: position, and whether
    // it is the current definition of its number. Sorted by position.
    std::vector<std::pair<int32_t, bool>> headers;
    int unreplaced = 0;             // marks in current objects the walk could not decide

    int32_t ReadNumber(int32_t& offset);
    std::string ReadToken(int32_t& offset);
    void FindDictNumber(const std::string& key, int32_t& value, int32_t& offset);
    int64_t FindObjectKey(int32_t offset);
    void ScanForImages(bool nothing);

private:
    int32_t Size() const { return static_cast<int32_t>(doc.size()); }
    char ByteAt(int32_t position) const;  // raises "IndexOutOfBounds" outside
    enum { Outside, Current, Older, Undecided };
    // The name whose "/" is at p, its escapes decoded; p ends after it.
    std::string Name(int32_t& p, int32_t limit) const;
    // Reads the dictionary of headers[index] into the walk's state.
    void Walk(std::size_t index);
    void Mark(int32_t start, int32_t end, int place, bool nothing);
    // The plain pattern in [from, to), every mark taken with place.
    void ScanRange(int32_t from, int32_t to, int place, bool nothing);
    int At(int32_t p) const;  // -1 outside the document
    bool Is(int32_t p, const std::string& text) const;
    bool Ends(int32_t p) const;
    void SkipBlanks(int32_t& p) const;  // white space and comments
    bool SkipValue(int32_t& p, int32_t limit) const;
    // The walk of the last header.
    int32_t walked = -1;
    int32_t counted = -1;  // the header last counted in unreplaced
    int64_t walkKey = -1;
    bool decided = true, stream = false;
    std::vector<std::pair<int32_t, int32_t>> values;  // the Image values: first byte, end
};

}  // namespace fuzz
