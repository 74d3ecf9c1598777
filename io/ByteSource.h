#pragma once

// What the document's readers need of it: its size, runs of its bytes and a
// hint where they will read next. The lexer, the cross-reference reader and
// the Type 3 search read through a ByteSource and can write nothing; only the
// run writes, through FileAccess, which extends it.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ByteSource {
public:
    virtual ~ByteSource() {}
    virtual int32_t Size() = 0;
    // Bytes [from, to); callers keep 0 <= from <= to <= Size().
    virtual std::string Substring(int32_t from, int32_t to) = 0;
    // A run of contiguous bytes that starts at position (which must lie inside
    // the document): the pointer to its first byte, its length in length. It
    // may end before the document does (where the stored bytes change place),
    // never before position + 1. Lets the scanners walk the bytes without a
    // call per byte. The pointer stays valid while RunEpoch() stays the same.
    virtual const char* Run(int32_t position, int32_t& length) = 0;
    // Tells where the reads of the document will go next, ascending: each
    // position the start of a short read (an object's header and
    // dictionary). The bytes there may be read ahead; reads see the same.
    virtual void WillRead(const std::vector<int32_t>& positions) { (void)positions; }

    // Grows whenever a run handed out before may have moved: another Run that
    // read other bytes into its place, an Overwrite, an Append, a Load.
    // Readers that keep a run (syntax::DocumentBytes) ask for it again when it changed.
    uint64_t RunEpoch() const { return runEpoch_; }

protected:
    uint64_t runEpoch_ = 0;
};

// Bytes held in memory, read as a document is: an object stream's member,
// or a test's fixture without a file.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    int32_t Size() override { return static_cast<int32_t>(bytes_.size()); }
    std::string Substring(int32_t from, int32_t to) override {
        return bytes_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }
    const char* Run(int32_t position, int32_t& length) override {
        length = Size() - position;
        return bytes_.data() + position;
    }
    std::string_view Text() const { return bytes_; }

private:
    std::string bytes_;
};
