#pragma once

// Object streams written anew (PDF 1.5): the values of objects that need not
// stand on their own, packed into /Type /ObjStm streams, Flate-compressed,
// and in an encrypted document encrypted as a stream of the object stream's
// own number (its members' strings then go in plain, as readers decrypt the
// whole stream). The small copy packs its kept objects so.
//
//   std::vector<PackedObject> members = {{4, "<</Type/Page ...>>"}, {5, "[1 2 3]"}};
//   std::string text = ObjectStreamText(20, members, security);   // "20 0 obj\n<</Type/ObjStm...endobj\n"
#include <cstdint>
#include <string>
#include <vector>

#include "document/StandardSecurity.h"

// One member: its object number and its value as the document writes it.
struct PackedObject {
    int64_t number = 0;
    std::string value;
};

// Members per object stream at most: a reader decompresses the whole stream
// to read one of them.
inline constexpr std::size_t MaxPackedObjects = 100;

// The object stream number (generation 0) holding members in their order,
// whole: "N 0 obj", its dictionary, its data, "endobj" and a line feed.
std::string ObjectStreamText(int64_t number, const std::vector<PackedObject>& members,
                             const StandardSecurity& security);
