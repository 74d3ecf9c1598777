#pragma once

// The settings store of both programs, shaped after the Windows registry: the
// interface, and the factory that picks the real registry, the Linux settings
// file or a test's store.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Hives of the registry the programs use.
enum class RootKey { CurrentUser, LocalMachine, ClassesRoot };

constexpr uint32_t KeyAllAccess = 0xF003F;
constexpr uint32_t KeyRead = 0x20019;

// A registry object: one root, at most one open key at a time.
// Paths are relative to the open key when one is open and do not start with a
// backslash, otherwise relative to the root. Errors:
//   "Invalid data type for '%s'"  a value read with the wrong type
//   "Failed to get data for '%s'" a value that cannot be read
//   "Failed to set data for '%s'" a value that cannot be written
//   "Failed to create key %s"     a key that cannot be created
class Registry {
public:
    virtual ~Registry() = default;

    virtual void SetRootKey(RootKey root) = 0;
    // False when the key cannot be opened (or created when canCreate).
    virtual bool OpenKey(const std::string& path, bool canCreate) = 0;
    virtual bool OpenKeyReadOnly(const std::string& path) = 0;
    virtual void CloseKey() = 0;
    virtual bool ValueExists(const std::string& name) = 0;
    // A missing value reads as an empty text.
    virtual std::string ReadString(const std::string& name) = 0;
    virtual int32_t ReadInteger(const std::string& name) = 0;
    virtual void WriteString(const std::string& name, const std::string& value) = 0;
    virtual void WriteInteger(const std::string& name, int32_t value) = 0;
    virtual bool KeyExists(const std::string& path) = 0;
    virtual bool CreateKey(const std::string& path) = 0;
    // Deletes the key with everything below it.
    virtual bool DeleteKey(const std::string& path) = 0;
    // The names of the open key's values (the default value not among them),
    // and of its subkeys; empty where the store cannot list them.
    virtual std::vector<std::string> ValueNames() { return {}; }
    virtual std::vector<std::string> KeyNames() { return {}; }
    // The system's reason why the last OpenKey failed; empty where the store
    // has none to give.
    virtual std::string LastOpenFailure() { return {}; }
};

using RegistryFactory = std::function<std::unique_ptr<Registry>(RootKey, uint32_t access)>;

// Creates a registry object of the current store (the real registry on Windows,
// the settings file on Linux, or whatever a test installed).
std::unique_ptr<Registry> CreateRegistry(RootKey root, uint32_t access = KeyAllAccess);

// Installs another store; returns the previous factory. Used by tests.
RegistryFactory SetRegistryFactory(RegistryFactory factory);

// The store built into this platform.
std::unique_ptr<Registry> CreatePlatformRegistry(RootKey root, uint32_t access);
