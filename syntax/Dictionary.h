#pragma once

// Dictionaries and arrays as their entries' texts: a value is kept as the
// document writes it ("12 0 R", "<</A 1>>", "[0 0 612 792]"), so that an
// object written again from its entries keeps every value it does not change
// byte for byte.
//
//   syntax::Entries page;
//   if (syntax::ReadDictionary(text, page))
//       if (const std::string* box = syntax::Find(page, "MediaBox")) ...
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace syntax {

// A dictionary's direct entries in their order: the key without its slash,
// the value's text as written ("12 0 R" for a reference).
using Entries = std::vector<std::pair<std::string, std::string>>;

// False when text does not start with a dictionary that closes.
bool ReadDictionary(std::string_view text, Entries& entries);
// The value of key, or nullptr.
const std::string* Find(const Entries& entries, std::string_view key);
void Set(Entries& entries, const std::string& key, const std::string& value);
void Remove(Entries& entries, std::string_view key);
std::string WriteDictionary(const Entries& entries);
// The object number of "n g R", -1 for anything else.
int64_t ReferenceNumber(std::string_view value);
// The items of an array "[...]" (a reference is one item); a value that is no
// array is its only item.
std::vector<std::string> ArrayItems(std::string_view value);
// The text of the value that text starts with (after white space and
// comments): a whole array or dictionary, "n g R", or one token. Empty when
// there is none or it does not close.
std::string_view FirstValue(std::string_view text);

}  // namespace syntax
