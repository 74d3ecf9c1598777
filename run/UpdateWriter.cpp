// The update's objects and its section, appended to the run's buffer.
#include "run/UpdateWriter.h"

#include <algorithm>
#include <set>

#include "output/MendedStream.h"
#include "output/ReplacementObjects.h"
#include "output/SectionWriter.h"
#include "platform/Convert.h"
#include "run/RunOptions.h"
#include "syntax/Lexer.h"

void UpdateWriter::AppendReplacements(const std::string& folder, int8_t mode, std::vector<ObjectKey>& images) {
    const StandardSecurity& security = doc_.Security();
    ReplacementObjects objects(folder, mode == ReplaceTransparentGrayBox);
    // The extra object takes a number nothing in the document uses (object 0
    // heads the free list), generation 0.
    objects.SetExtraNumber(std::max<int64_t>(FirstUnusedNumber(doc_.trailer, images), 1));
    offsets_.clear();
    // The first object must begin a line of its own.
    const int32_t size = buffer_.Size();
    if (size > 0) {
        const char last = buffer_.ByteAt(size - 1);
        if (last != '\n' && last != '\r') buffer_.Append("\n");
    }
    for (ObjectKey key : images) {
        offsets_.push_back(buffer_.Size());
        buffer_.Append(objects.ImageObject(key, security));
    }
    if (objects.Transparent()) {
        images.push_back(objects.ExtraKey());
        offsets_.push_back(buffer_.Size());
        buffer_.Append(objects.ExtraObject(security));
    }
    AppendMendedStreams(images);
}

void UpdateWriter::AppendMendedStreams(const std::vector<ObjectKey>& images) {
    mended_.clear();
    if (!doc_.trailer.XrefRepaired) return;
    std::set<int64_t> replaced;
    for (ObjectKey key : images) replaced.insert(object_key::Number(key));
    syntax::DocumentBytes bytes(buffer_);
    for (const MisfitStream& stream : doc_.xref.misfitStreams) {
        auto entry = doc_.xref.entries.find(stream.number);
        if (replaced.count(stream.number) || entry == doc_.xref.entries.end() ||
            entry->second.kind != XrefEntry::InFile)
            continue;
        const std::string text =
            MendedStreamHead(bytes, stream) + buffer_.Substring(stream.dataStart, stream.dataEnd) + MendedStreamTail;
        mended_.push_back({object_key::Make(stream.number, entry->second.generation), buffer_.Size()});
        buffer_.Append(text);
    }
}

void UpdateWriter::AppendObjects(const std::vector<ocr::NewObject>& objects, std::vector<ObjectKey>& images) {
    for (const ocr::NewObject& object : objects) {
        const ObjectKey key = object_key::Make(object.number, object.generation);
        images.push_back(key);
        offsets_.push_back(buffer_.Size());
        buffer_.Append(object_key::Text(key) + " obj\n" + object.body + "endobj\n");
    }
}

void UpdateWriter::AppendSection(const std::vector<ObjectKey>& images, const std::vector<int32_t>& offsets,
                                 int64_t firstUnused) {
    const TrailerFacts& facts = doc_.trailer;
    const int32_t base = facts.XrefBase;
    Section section;
    section.style = facts.XrefIsStream ? Section::Stream : Section::Table;
    section.complete = facts.XrefRepaired;
    section.offset = buffer_.Size() - base;
    section.streamNumber = std::max<int64_t>(firstUnused, 1);
    auto row = [&](ObjectKey key, int32_t offset) {
        return SectionRow{object_key::Number(key), 1, offset - base, object_key::Generation(key)};
    };
    if (section.complete) {
        // Every object the lexical reading found, those in object streams
        // too (a stream lists them), the mended and replaced ones in place
        // of their numbers, and the stream itself.
        for (const auto& [number, entry] : doc_.xref.entries) {
            if (entry.kind == XrefEntry::InFile) section.rows.push_back({number, 1, entry.offset, entry.generation});
            if (entry.kind == XrefEntry::InStream && facts.XrefIsStream)
                section.rows.push_back({number, 2, entry.offset, entry.generation});
        }
        for (const auto& [key, offset] : mended_) section.rows.push_back(row(key, offset));
    }
    for (std::size_t i = 0; i < images.size() && i < offsets.size(); ++i)
        section.rows.push_back(row(images[i], offsets[i]));
    section.size = facts.XrefIsStream ? section.streamNumber + 1 : firstUnused;
    // A table names its previous section first, a stream its catalogue.
    const std::pair<std::string, std::string> prev{"Prev", conv::IntToStr(facts.XrefOffset)};
    if (!section.complete && !facts.XrefIsStream) section.entries.push_back(prev);
    section.entries.push_back({"Root", facts.RootRef});
    if (!section.complete && facts.XrefIsStream) section.entries.push_back(prev);
    if (facts.XrefIsStream) section.entries.push_back({"Length", ""});
    section.entries.push_back({"Size", conv::IntToStr(section.size)});
    if (facts.XrefIsStream && !section.complete) section.entries.push_back({"Index", ""});
    section.entries.push_back({"Info", facts.InfoRef});
    section.entries.push_back({"ID", facts.IdText});
    // Encryption: the update is read with the document's own security handler.
    section.entries.push_back({"Encrypt", doc_.encryptText});
    WriteSection(section, [this](const std::string& text) { buffer_.Append(text); });
    offsets_.clear();
    offsets_.shrink_to_fit();
}
