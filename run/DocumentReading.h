#pragma once

// The run's document as the engine reads it: its cross-reference data (the
// chain from the last startxref, or the lexical reading of a damaged one),
// the object store over it with the security handler opened where the
// document is encrypted, what the walk through the object headers found, and
// what an update continues from. Refuses documents the run cannot handle.
//
//   DocumentState doc;
//   ReadDocument(buffer, update, inputPath, log, doc);   // throws Refusal
//   doc.found.imageMarks ... doc.store->Value(n) ... doc.trailer.RootRef
#include <functional>
#include <memory>
#include <string>

#include "document/ObjectStore.h"
#include "document/ObjectWalk.h"
#include "document/XrefDocument.h"
#include "io/Fileaccess.h"
#include "run/TrailerFacts.h"

struct DocumentState {
    XrefDocument xref;
    std::unique_ptr<ObjectStore> store;  // over the buffer and xref; its handler opened where it can be
    ObjectFindings found;
    TrailerFacts trailer;     // all zero without an update
    std::string encryptText;  // encryption: the /Encrypt value the update's trailer repeats

    // The security handler of the store, closed where there is none.
    const StandardSecurity& Security() const {
        static const StandardSecurity none;
        return store ? store->Security() : none;
    }

    // The store and the findings refer to xref: a document state stays where it is made.
    DocumentState() = default;
    DocumentState(const DocumentState&) = delete;
    DocumentState& operator=(const DocumentState&) = delete;
};

// Reads what the update must continue from, as the document's cross-reference
// data says it: where the last section starts, its style, the trailer's Size,
// Root, Info and ID, every object number in use and where each object's
// headers stand. A damaged chain is replaced by the lexical reading, and the
// update then lists every object. With update, throws a Refusal for an
// encrypted document that needs a password (or is damaged) and for one an
// update cannot be tied to; without, only learns where the object headers are
// (the walk renaming the image marks it finds as it goes) and refuses nothing
// but a file that is no PDF. path names the document in the refusals.
void ReadDocument(FileAccess& buffer, bool update, const std::string& path,
                  const std::function<void(const std::string&)>& log, DocumentState& doc);
