#pragma once

// The document's objects by number, as its cross-reference data locates them:
// in the file, or as members of object streams (read once, kept). A stream's
// data comes raw, or decrypted by the document's security handler (which the
// store owns) and decoded by the filter chain. Everything that needs "object
// N" asks here: the scanned pages' pass, the Type 3 search, the small copy's
// plan, the cross-reference reader's repair and the security handler's own
// dictionary.
//
//   ObjectStore store(file, xref);
//   store.OpenSecurity();                         // encrypted documents
//   std::string page = store.Value(12);           // "<</Type/Page ...>>"
//   std::string content;
//   if (store.StreamData(13, content)) ...        // plain, decoded data
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/StandardSecurity.h"
#include "document/XrefDocument.h"
#include "io/ByteSource.h"
#include "syntax/Dictionary.h"

// The objects of one object stream: each member's number and its bytes.
struct ObjectStream {
    std::vector<std::pair<int64_t, std::string>> members;
};

// Where a stream object keeps its dictionary and its data in the file.
struct StreamSpan {
    int64_t number = 0, generation = 0;
    int32_t dictStart = 0, dictEnd = 0, dataStart = 0, dataEnd = 0;
    bool lengthRight = false;  // /Length led to "endstream" (else the data ends where it was found)
};

class ObjectStore {
public:
    ObjectStore(ByteSource& file, const XrefDocument& xref) : file_(file), xref_(xref) {}

    const XrefDocument& Xref() const { return xref_; }
    ByteSource& File() { return file_; }

    // Encryption: reads the trailer's /Encrypt dictionary (and the objects
    // its values name) and opens the standard security handler with the
    // empty password. Once opened, the store decrypts what it reads (object
    // streams, stream data, PlainValue).
    SecurityOutcome OpenSecurity();
    const StandardSecurity& Security() const { return security_; }
    // The objects OpenSecurity read: the /Encrypt dictionary and the objects
    // its values name. A reader needs them before it can decrypt anything,
    // so they must stay out of (encrypted) object streams.
    const std::set<int64_t>& EncryptionObjects() const { return encryptionObjects_; }

    // The generation of object number's current definition (0 in an object stream).
    int64_t Generation(int64_t number) const;

    // The object's value: a dictionary's or array's text (a stream's
    // dictionary); for a member of an object stream its whole text. Empty
    // when it has none or cannot be read.
    std::string Value(int64_t number);
    // The same with the strings of an encrypted document's object decrypted
    // (written as hex strings): what a new definition may copy.
    std::string PlainValue(int64_t number);
    // A dictionary or array value, written directly or by reference.
    bool Dictionary(const std::string& value, syntax::Entries& entries);
    std::vector<std::string> Array(const std::string& value);
    // The number object number holds (an indirect /Length); false when it holds none.
    bool Integer(int64_t number, int64_t& value);

    // The stream object whose "n g obj" is at position: where its dictionary
    // and data are. The data runs for its /Length (direct, or an object in the
    // file), or up to "endstream" where that length does not lead there.
    bool LocateStream(int32_t position, StreamSpan& span);
    // The data of the stream whose dictionary span gives (dictStart, dictEnd):
    // "stream", its line end, then the data, as LocateStream finds it.
    bool LocateData(StreamSpan& span);
    // Object number's stream dictionary and data as stored.
    bool RawStream(int64_t number, std::string& dictionary, std::string& data);
    // The same data decrypted and decoded; false when a filter is not in the
    // chain or the data is broken.
    bool StreamData(int64_t number, std::string& data);
    // Object stream number's members, read once; nullptr when it is not one
    // or cannot be read.
    const ObjectStream* ObjectStreamOf(int64_t number);
    // The text of member number of the object stream that holds it; nullptr
    // when there is none.
    const std::string* Member(int64_t number);

private:
    // The dictionary's text of the /Encrypt value (a direct dictionary, or
    // an object in the file), empty when it cannot be found.
    std::string EncryptDictionaryText(const std::string& encryptValue);
    // The value of object number, generation as it stands in the file, not
    // decrypted (strings of the encryption dictionary and of what it names
    // never are); empty when it is not in the file.
    std::string EncryptionObjectValue(int64_t number, int64_t generation);
    bool ReadObjectStream(int64_t number, ObjectStream& stream);

    ByteSource& file_;
    const XrefDocument& xref_;
    StandardSecurity security_;
    std::set<int64_t> encryptionObjects_;
    std::map<int64_t, std::unique_ptr<ObjectStream>> streams_;  // null: not one, or unreadable
};
