#pragma once

// The stream filter chain: a stream's data decoded by its dictionary's
// /Filter and /DecodeParms. Flate (zlib, with PNG predictors), LZW (with its
// early change and the same predictors), ASCIIHex, ASCII85 and RunLength, in
// any order and by their short names too. To support another filter, add it
// to Decode in Filters.cpp with a table test beside the others.
//
//   syntax::Entries dictionary;               // the stream's dictionary
//   if (syntax::DecodeStream(dictionary, data)) ... data is plain ...
#include <cstddef>
#include <string>

#include "syntax/Dictionary.h"

namespace syntax {

// A decoded stream larger than this is not decoded.
constexpr std::size_t MaxDecodedLength = std::size_t{1} << 28;

// Decodes data in place; false for a filter not in the chain above (image
// filters among them), parameters it cannot apply or broken data.
bool DecodeStream(const Entries& dictionary, std::string& data, std::size_t maxOutput = MaxDecodedLength);

// The single filters, for their tests.
bool Ascii85Decode(std::string& data);
bool LzwDecode(std::string& data, bool earlyChange, std::size_t maxOutput);
bool RunLengthDecode(std::string& data, std::size_t maxOutput);

}  // namespace syntax
