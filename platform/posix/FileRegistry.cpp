// The Linux build keeps its settings in a small readable file,
// $XDG_CONFIG_HOME/veltrum/registry.reg (~/.config when unset), in the same
// layout as a Windows registry export.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../Registry.h"
#include "../memory/MemoryRegistry.h"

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

void SaveStore(RegistryStore& store) {
    std::string folder = ConfigFolder();
    std::string parent = folder.substr(0, folder.rfind('/'));
    mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string temp = StoreFile() + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << "; Veltrum settings\n\n" << store.Serialize();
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
    std::ifstream in(StoreFile(), std::ios::binary);
    if (in) {
        std::ostringstream text;
        text << in.rdbuf();
        store->Deserialize(text.str());
    }
    RegistryStore* raw = store.get();
    return CreateStoreRegistry(store, root, access, [raw] { SaveStore(*raw); });
}
