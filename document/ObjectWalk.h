#pragma once

// The walk through the document's objects: every object header the
// cross-reference names is visited once, in file order, and while each
// object's bytes are at hand the walk notes where its dictionary ends, where
// "/Type3" stands and every image mark together with the place of its object.
// Knows nothing of the run: it reads the document through FileAccess and
// returns what it found.
//
//   ObjectWalk walk(file, renaming, log);
//   ObjectFindings found = walk.Walk(doc, true);   // headers checked against doc
//   found.imageMarks                               // decided on by the caller
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/ObjectKey.h"
#include "document/XrefDocument.h"
#include "io/Fileaccess.h"
#include "syntax/Lexer.h"

// An object header the cross-reference names, by position.
struct ObjectHeader {
    int32_t position;
    bool current;  // the current definition of its number
    // What the cross-reference expects to read there, -1 when unchecked.
    int64_t number = -1;
    int64_t generation = -1;
};

// The bytes of each object the scans look at: a stream object's header and
// dictionary (its data holds no keys of the object), any other object up to
// the next header. The scans skip the stream data, which is nearly all of a
// document with pictures.
struct ScanWindow {
    int32_t from;
    int32_t to;
    bool stream;   // a stream object whose dictionary closed: [from, to) ends after "stream"
    bool decided;  // the walk of its dictionary came to an end
};

// Where a "/Subtype" name stands: in the dictionary of a current or an older
// object header, outside any (stream data, strings, nested dictionaries,
// between objects), or somewhere the walk of its object could not decide.
enum MarkPlace { InCurrentObject, InOlderObject, OutsideObjects, Undecided };

// A "/Subtype /Image" the walk met, with the place of its object.
struct ImageMark {
    int32_t image;   // the first byte of the Image name
    int32_t length;  // the bytes of its spelling (5, or more with "#xx" escapes)
    int32_t header;  // the position of the object's header
    ObjectKey key;
    MarkPlace place;
};

// What one walk through the objects found, for the steps after it to decide on.
struct ObjectFindings {
    std::vector<ObjectHeader> headers;  // by position, one per position
    std::vector<ScanWindow> windows;    // one per header
    std::vector<int32_t> fontMarks;     // where "/Type3" stands in the objects' own bytes
    std::vector<ImageMark> imageMarks;
    // A checked header that does not read as the cross-reference says, or
    // two checked objects at one position.
    bool entriesMiss = false;
};

class ObjectWalk {
public:
    // The name an image mark is renamed to in the nothing mode.
    static constexpr const char* RenamedImage = "NoImg";
    // The bytes that rename a mark spelled in length bytes: the name, and
    // blanks where an escaped spelling was longer.
    static std::string Renamed(int32_t length);

    // With renaming (the nothing mode), the copy of the document under way is
    // told of each mark that will be renamed and of each object passed.
    ObjectWalk(FileAccess& file, bool renaming, std::function<void(const std::string&)> log)
        : file_(file), renaming_(renaming), log_(std::move(log)) {}

    // Walks every object header doc names. With checkHeaders (doc read
    // without its header checks) each entry must lead to its object's header,
    // or the findings have entriesMiss.
    ObjectFindings Walk(const XrefDocument& doc, bool checkHeaders);
    // Walks the given headers (by position, one per position).
    ObjectFindings Walk(std::vector<ObjectHeader> headers);

private:
    // The walk of one object's dictionary, kept for the marks in it: the
    // Image values of its direct /Subtype keys, read as tokens.
    struct Dictionary {
        int32_t header = -1;
        int32_t end = 0;  // the first byte after the dictionary's "stream", or the next header
        bool decided = false;
        bool stream = false;
        ObjectKey key = -1;
        int64_t number = -1, generation = -1;  // as the header reads
        struct Value {
            int32_t start, end;  // the name's bytes after its "/"
        };
        std::vector<Value> images;
    };

    void Note(const std::string& line) {
        if (log_) log_(line);
    }
    // Walks the dictionary of the header at index into dict_, unless dict_ holds it.
    void WalkObject(std::size_t index);
    // Walks the direct entries of the dictionary whose "<<" is at p, up to limit.
    void WalkEntries(syntax::DocumentBytes& bytes, int32_t p, int32_t limit);
    // Takes the marks of a dictionary that closed.
    void TakeMarks(bool current);
    void AddMark(int32_t image, int32_t end, MarkPlace place, ObjectKey key);
    // The byte scan of [from, to) for the marks of a dictionary that did not close.
    void ScanRange(int32_t from, int32_t to);
    MarkPlace PlaceOfMark(int32_t subtypePosition, ObjectKey& key);

    FileAccess& file_;
    bool renaming_;
    std::function<void(const std::string&)> log_;
    ObjectFindings found_;
    Dictionary dict_;
};
