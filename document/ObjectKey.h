#pragma once

// An indirect object's identity, its number and generation, packed into one
// 64-bit key wherever a list of objects is kept (the images found, the
// objects an update appends): number * 100000 + generation. Generations run
// from 0 to 99999 in a key; 64 bits hold every object number a reader takes.
// The packing is written here and nowhere else.
#include <cstdint>
#include <string>

using ObjectKey = int64_t;

namespace object_key {

// The keys' base: one above the largest generation a key holds.
inline constexpr int64_t GenerationBase = 100000;
inline constexpr int64_t MaxGeneration = GenerationBase - 1;

constexpr ObjectKey Make(int64_t number, int64_t generation) { return number * GenerationBase + generation; }
constexpr int64_t Number(ObjectKey key) { return key / GenerationBase; }
constexpr int64_t Generation(ObjectKey key) { return key % GenerationBase; }
// "number generation", as an object's header and a reference write them.
inline std::string Text(ObjectKey key) { return std::to_string(Number(key)) + " " + std::to_string(Generation(key)); }

}  // namespace object_key
