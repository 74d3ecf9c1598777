#pragma once

// A registry held in memory: a tree of keys with string and integer values.
// Key and value names compare without regard to letter case, as in Windows.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Registry.h"

struct RegistryValue {
    enum Kind { String, Integer, Binary } kind = String;
    std::string text;
    int32_t number = 0;
};

struct RegistryNode {
    std::string name;
    std::map<std::string, RegistryNode> children;        // by lower-case name
    std::map<std::string, std::pair<std::string, RegistryValue>> values;  // lower-case -> (name, value)
};

class RegistryStore {
public:
    RegistryNode& Root(RootKey root);
    // Finds a key by a backslash-separated path below node; null when missing.
    static RegistryNode* Find(RegistryNode& node, const std::string& path);
    static RegistryNode* FindOrCreate(RegistryNode& node, const std::string& path);
    static bool Erase(RegistryNode& node, const std::string& path);

    // Test helpers, by full path below a root.
    void SetString(RootKey root, const std::string& key, const std::string& name, const std::string& value);
    void SetInteger(RootKey root, const std::string& key, const std::string& name, int32_t value);
    void SetBinary(RootKey root, const std::string& key, const std::string& name, const std::string& value);
    bool HasKey(RootKey root, const std::string& key);
    bool HasValue(RootKey root, const std::string& key, const std::string& name);
    std::string GetString(RootKey root, const std::string& key, const std::string& name);

    // A readable text form (one [key] section per key, "name"=value lines).
    std::string Serialize();
    // Reads the text form back. A line that cannot be read is skipped and
    // reported to onSkipped with its number (counted from 1); every other
    // line still counts.
    void Deserialize(const std::string& text, const std::function<void(int)>& onSkipped = {});

    // Counts writes (values written, keys created or deleted).
    int writes = 0;

private:
    RegistryNode roots_[3];
};

// A registry object over a store. When onChange is set it is called after
// every change (the file-backed store saves itself there).
std::unique_ptr<Registry> CreateStoreRegistry(std::shared_ptr<RegistryStore> store, RootKey root,
                                              uint32_t access, std::function<void()> onChange = {});

// Installs a fresh in-memory store as the process's registry and returns it.
std::shared_ptr<RegistryStore> InstallMemoryRegistry();
