// The fuzz targets' helpers over the standard library; the scratch folder
// lives in memory (/dev/shm) where it can, and goes when the process exits.
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>


namespace fuzz {

namespace {

void RemoveScratch() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

}  // namespace

const std::string& ScratchDir() {
    // Never destroyed: the exit handler that removes the folder still needs it.
    static const std::string* dir = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        auto path = new std::string(base + "/veltrum-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*path);
        std::atexit(RemoveScratch);
        return path;
    }();
    return *dir;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write the scratch file " + path);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "\n==== veltrum fuzz invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

bool IsExpectedMessage(const std::string& message) {
    // Every refusal of the engine (encrypted, no Size, no Root, empty, not a
    // PDF, damage beyond repair) begins with these words; internal words such
    // as "IndexOutOfBounds" are never shown for a document's content.
    return message.rfind("Veltrum cannot handle this file, because ", 0) == 0 ||
           message.rfind("Veltrum cannot handle the file \"", 0) == 0;
}

void SilenceConsole() { std::cerr.rdbuf(nullptr); }

}  // namespace fuzz
