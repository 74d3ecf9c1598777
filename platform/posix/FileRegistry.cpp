// The Linux build keeps its settings in a small readable file,
// $XDG_CONFIG_HOME/veltrum/registry.reg (~/.config when unset), in the same
// layout as a Windows registry export.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "platform/memory/MemoryRegistry.h"

namespace {

std::string ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.config";
    }
    return base + "/veltrum";
}

std::string StoreFile() { return ConfigFolder() + "/registry.reg"; }

// The note for a line of the file that cannot be read; it goes to standard
// error once per line and process, and never fails a run.
constexpr const char* SkippedLineNote = ": this line cannot be read and is skipped";
// How a skipped line is kept in the file when it is written again, so that no
// text the user wrote is lost.
constexpr const char* KeptLinePrefix = "; could not be read, kept as written: ";

// The lines to keep on the next write: those whose numbers are listed, and
// those an earlier write already kept.
std::vector<std::string> KeptLines(const std::string& text, const std::vector<int>& numbers) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    std::string prefix = KeptLinePrefix;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (std::find(numbers.begin(), numbers.end(), n) != numbers.end()) lines.push_back(line);
        else if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

void NoteSkipped(const std::string& file, int line) {
    static std::set<std::pair<std::string, int>> noted;
    if (!noted.insert({file, line}).second) return;
    std::cerr << file << ":" << line << SkippedLineNote << std::endl;
}

void SaveStore(RegistryStore& store, const std::vector<std::string>& skipped) {
    std::string folder = ConfigFolder();
    std::string parent = folder.substr(0, folder.rfind('/'));
    mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string temp = StoreFile() + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << "; Veltrum settings\n\n" << store.Serialize();
        for (const std::string& line : skipped) out << KeptLinePrefix << line << "\n";
        if (!out.good()) {
            out.close();
            std::remove(temp.c_str());
            return;
        }
    }
    if (std::rename(temp.c_str(), StoreFile().c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

std::unique_ptr<Registry> CreatePlatformRegistry(RootKey root, uint32_t access) {
    auto store = std::make_shared<RegistryStore>();
    auto skipped = std::make_shared<std::vector<std::string>>();
    std::string file = StoreFile();
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<int> numbers;
        store->Deserialize(text.str(), [&](int line) {
            numbers.push_back(line);
            NoteSkipped(file, line);
        });
        *skipped = KeptLines(text.str(), numbers);
    }
    RegistryStore* raw = store.get();
    return CreateStoreRegistry(store, root, access, [raw, skipped] { SaveStore(*raw, *skipped); });
}
