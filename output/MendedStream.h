#pragma once

// A stream object whose /Length does not lead to its "endstream", written
// again with the length of the data found (the update appends it as a new
// definition; the small copy writes it in place of the object). Its bytes
// stay as they were but for the value of /Length: the head below, then the
// data [dataStart, dataEnd) as it is, then MendedStreamTail.
//
//   std::string text = MendedStreamHead(bytes, stream) + bytes.Text(stream.dataStart, stream.dataEnd) +
//                      MendedStreamTail;
#include <string>

#include "document/XrefDocument.h"
#include "syntax/Lexer.h"

// What follows the data of a mended stream.
inline constexpr const char* MendedStreamTail = "\nendstream\nendobj\n";

// The object's bytes from its header up to its data, the value of /Length
// (a number or a reference) given way to the data's length; a dictionary
// without /Length gets it as its first key.
std::string MendedStreamHead(syntax::DocumentBytes& bytes, const MisfitStream& stream);
