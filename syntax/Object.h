#pragma once

// A direct object read whole into a small tree, for the few dictionaries
// whose values are needed decoded rather than as text: the encryption
// dictionary (its strings' bytes, its numbers) and the trailer's /ID.
//
//   syntax::Object dict;
//   std::size_t at = 0;
//   if (syntax::ReadObject(text, at, dict) && dict.kind == syntax::Object::Dictionary)
//       if (const syntax::Object* r = dict.Get("R")) ...
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace syntax {

struct Object {
    enum Kind { Null, Bool, Number, String, Name, Array, Dictionary, Reference, Keyword } kind = Null;
    double number = 0;
    bool boolean = false;
    std::string text;               // String: its bytes; Name: decoded, without the slash; Keyword;
                                    // Reference: "N G R"
    std::vector<Object> items;      // Array: the items; Dictionary: the values
    std::vector<std::string> keys;  // Dictionary: the keys, in step with items

    const Object* Get(const std::string& key) const {
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return &items[i];
        return nullptr;
    }
};

// Nesting deeper than this is taken as broken.
constexpr int MaxObjectDepth = 32;

// Reads the object that starts at at (after white space and comments);
// at ends after it. False when it is cut off or unreadable (a closing
// bracket where an object belongs, a string that does not close, a hex
// string with other bytes than hex digits).
bool ReadObject(std::string_view text, std::size_t& at, Object& object, int depth = 0);

}  // namespace syntax
