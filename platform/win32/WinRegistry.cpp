// The registry object over the real Windows registry (advapi32), through the
// wide API: key paths, value names and texts are UTF-8 on our side.
#include "platform/Registry.h"

#include <windows.h>

#include <vector>

#include "platform/Exception.h"
#include "platform/win32/WinError.h"
#include "platform/win32/WinString.h"

namespace {

// Keeps one root and at most one open key, and runs registry work against them. A successful open
// makes its key current, and the methods that list, read and write values act on that key, so an
// open has to come before them. The methods that take a path start from the current key or from
// the root, depending on the path's first character. The access mask given at construction is
// shared by opening, creating and deleting. Opens, existence checks and deletions answer false on
// failure, while failed writes, failed key creation and values of the wrong type throw.
HKEY RootHandle(RootKey root) {
    switch (root) {
    case RootKey::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RootKey::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RootKey::CurrentUser:
        // Shares the final return, which also covers a value outside the enumeration.
        break;
    }
    return HKEY_CURRENT_USER;
}

[[noreturn]] void Fail(const char* pattern, const std::string& name) {
    throw Exception(FormatMessageText(pattern, name));
}

class WinRegistry : public Registry {
public:
    WinRegistry(RootKey root, uint32_t access) : root_(RootHandle(root)), access_(access) {}
    ~WinRegistry() override { CloseKey(); }

    // The current key belongs to the old root, so it is closed first; relative paths then start at
    // the new root until a key is opened.
    void SetRootKey(RootKey root) override {
        CloseKey();
        root_ = RootHandle(root);
    }

    // On failure the previously current key stays open and current, and only the status is
    // recorded.
    bool OpenKey(const std::string& path, bool canCreate) override {
        HKEY key = nullptr;
        const std::wstring relative = Relative(path);
        LONG status;
        if (canCreate && CanCreate())
            status = RegCreateKeyExW(Base(path), relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                                     nullptr, &key, nullptr);
        else
            status = RegOpenKeyExW(Base(path), relative.c_str(), 0, access_, &key);
        if (status != ERROR_SUCCESS) {
            lastOpenFailure_ = status;
            return false;
        }
        // Switched only now, because Base may have returned the current key as the parent for this
        // open.
        SetCurrent(key);
        return true;
    }

    // Reports on OpenKey alone; OpenKeyReadOnly records no status.
    std::string LastOpenFailure() override {
        return lastOpenFailure_ == ERROR_SUCCESS ? std::string()
                                                 : platform::SystemErrorText(static_cast<DWORD>(lastOpenFailure_));
    }

    bool OpenKeyReadOnly(const std::string& path) override {
        // Keys that deny full reading may still allow querying their values.
        const std::wstring relative = Relative(path);
        // Tries the wider right first. A key opened with KEY_QUERY_VALUE alone still serves
        // ReadString, but KeyNames then gives an empty list, as listing subkeys needs a right of
        // its own.
        for (REGSAM access : {static_cast<REGSAM>(KEY_READ), static_cast<REGSAM>(KEY_QUERY_VALUE)}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(Base(path), relative.c_str(), 0, access, &key) == ERROR_SUCCESS) {
                SetCurrent(key);
                return true;
            }
        }
        return false;
    }

    void CloseKey() override { SetCurrent(nullptr); }

    std::vector<std::string> ValueNames() override {
        std::vector<std::string> names;
        wchar_t name[16384];
        // Without a current key the loop does not start; otherwise the first failing call ends it,
        // normally the one past the last value.
        for (DWORD i = 0; current_; ++i) {
            // Set again each round, because the call replaces the capacity with the length of the
            // name found, without its terminator.
            DWORD length = sizeof name / sizeof name[0];
            if (RegEnumValueW(current_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            // A key's default value has an empty name and is left out of the list.
            if (length > 0) names.push_back(platform::ToUtf8(std::wstring(name, length)));
        }
        return names;
    }

    std::vector<std::string> KeyNames() override {
        std::vector<std::string> names;
        wchar_t name[256];
        for (DWORD i = 0; current_; ++i) {
            DWORD length = sizeof name / sizeof name[0];
            if (RegEnumKeyExW(current_, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.push_back(platform::ToUtf8(std::wstring(name, length)));
        }
        return names;
    }

    bool ValueExists(const std::string& name) override {
        return current_ &&
               RegQueryValueExW(current_, platform::ToWStr(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_SUCCESS;
    }

    // A missing value or no open key gives an empty text, while a value that is not text throws.
    std::string ReadString(const std::string& name) override {
        const std::wstring wideName = platform::ToWStr(name);
        DWORD type = 0;
        DWORD size = 0;
        if (!current_ || RegQueryValueExW(current_, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return std::string();
        if (type != REG_SZ && type != REG_EXPAND_SZ) Fail("Invalid data type for '%s'", name);
        std::vector<wchar_t> data;
        LONG status;
        do {  // the value may grow between the two queries
            // Sizes are in bytes; an odd one still gets its last character.
            data.assign(size / sizeof(wchar_t) + 2, L'\0');
            // Offers one element less than allocated, so the terminator written below always fits.
            // For a stored size of 8 bytes, 6 elements are allocated and 10 bytes offered; 8 come
            // back and element 4 is set to NUL.
            DWORD got = static_cast<DWORD>((data.size() - 1) * sizeof(wchar_t));
            status = RegQueryValueExW(current_, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                      &got);
            // After ERROR_MORE_DATA this is the size now needed, which the next round allocates.
            size = got;
        } while (status == ERROR_MORE_DATA);
        if (status != ERROR_SUCCESS) Fail("Failed to get data for '%s'", name);
        // Checked again, since the value may have been replaced with another type after the first
        // query.
        if (type != REG_SZ && type != REG_EXPAND_SZ) Fail("Invalid data type for '%s'", name);
        // The text ends at its first NUL, as the stored terminator does.
        data[size / sizeof(wchar_t)] = L'\0';
        return platform::ToUtf8(data.data());
    }

    // Unlike ReadString, throws when the value is missing, as no integer could stand for that.
    int32_t ReadInteger(const std::string& name) override {
        const std::wstring wideName = platform::ToWStr(name);
        DWORD type = 0;
        DWORD size = 0;
        if (!current_ || RegQueryValueExW(current_, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            Fail("Failed to get data for '%s'", name);
        if (type != REG_DWORD) Fail("Invalid data type for '%s'", name);
        DWORD value = 0;
        // The first query left the stored size here; the second takes it as the capacity of value.
        size = sizeof value;
        if (RegQueryValueExW(current_, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof value)
            Fail("Failed to get data for '%s'", name);
        if (type != REG_DWORD) Fail("Invalid data type for '%s'", name);
        // Keeps the bits, so a stored 0xFFFFFFFF reads as -1, matching WriteInteger.
        return static_cast<int32_t>(value);
    }

    void WriteString(const std::string& name, const std::string& value) override {
        const std::wstring text = platform::ToWStr(value);
        // The size is in bytes and includes the terminator: "ab" is stored as 6 bytes.
        Write(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    void WriteInteger(const std::string& name, int32_t value) override {
        DWORD data = static_cast<DWORD>(value);
        Write(name, REG_DWORD, &data, sizeof data);
    }

    bool KeyExists(const std::string& path) override {
        // Existence needs no more than the right to look.
        HKEY key = nullptr;
        // The WOW64 bits choose the 32-bit or 64-bit view, so they are carried over to look in the
        // same view as OpenKey.
        REGSAM access = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS |
                        (access_ & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
        if (RegOpenKeyExW(Base(path), Relative(path).c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    // Succeeds for a key that already exists too, and leaves the current key unchanged. Failure
    // throws, so false is never returned.
    bool CreateKey(const std::string& path) override {
        HKEY key = nullptr;
        if (!CanCreate() || RegCreateKeyExW(Base(path), Relative(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                            access_, nullptr, &key, nullptr) != ERROR_SUCCESS)
            Fail("Failed to create key %s", path);
        RegCloseKey(key);
        return true;
    }

    bool DeleteKey(const std::string& path) override {
        // An empty name would mean the base key itself, with all it holds.
        const std::wstring relative = Relative(path);
        // A path of a single backslash also becomes empty here and is refused.
        if (relative.empty() || (access_ & DELETE) == 0) return false;
        return RegDeleteTreeW(Base(path), relative.c_str()) == ERROR_SUCCESS;
    }

private:
    // An object created for reading never changes the registry, also where
    // the handle it starts from (a root) would allow it.
    bool CanCreate() const { return (access_ & KEY_CREATE_SUB_KEY) != 0; }

    static bool IsRelative(const std::string& path) { return path.empty() || path[0] != '\\'; }

    // Paths are relative to the open key unless they start with a backslash.
    HKEY Base(const std::string& path) const { return current_ && IsRelative(path) ? current_ : root_; }
    static std::wstring Relative(const std::string& path) {
        return platform::ToWStr(IsRelative(path) ? path : path.substr(1));
    }

    // Takes ownership of key and closes the one held before; null just closes, so repeated
    // CloseKey calls do no harm.
    void SetCurrent(HKEY key) {
        if (current_) RegCloseKey(current_);
        current_ = key;
    }

    // The size is in bytes. Having no open key throws just as a refused write does.
    void Write(const std::string& name, DWORD type, const void* data, std::size_t size) {
        if (!current_ || RegSetValueExW(current_, platform::ToWStr(name).c_str(), 0, type, static_cast<const BYTE*>(data),
                                        static_cast<DWORD>(size)) != ERROR_SUCCESS)
            Fail("Failed to set data for '%s'", name);
    }

    // A handle predefined by Windows, not opened here, so the destructor leaves it alone.
    HKEY root_;
    REGSAM access_;
    HKEY current_ = nullptr;
    LONG lastOpenFailure_ = ERROR_SUCCESS;
};

}  // namespace

std::unique_ptr<Registry> CreatePlatformRegistry(RootKey root, uint32_t access) {
    return std::make_unique<WinRegistry>(root, access);
}
