// The in-memory registry: names looked up by their lower-case form, the
// registry object over a store, and the text form, laid out as a registry
// export is.
#include "platform/memory/MemoryRegistry.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

#include "platform/Exception.h"

namespace {

// Holds one key tree per root in a RegistryStore and lets StoreRegistry objects read and change it
// through one currently open key. Each path part and value name is lower-cased for lookup, while
// its own spelling is kept beside it for output. Changes made through a StoreRegistry end in
// Changed(), which counts them and calls onChange, where a file-backed registry can save the text
// of Serialize(). The store's own Set functions and Deserialize() bypass Changed(), so loading a
// file does not save it again. Serialize() and Deserialize() must change together, as they share
// quoting and root names.
std::string Lower(const std::string& s) {
    std::string r = s;
    // The cast matters where char is signed: a byte above 0x7F would be negative, and tolower is
    // undefined for negative values other than EOF.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// The index is the one used for roots_, so the names must stand in the order of the RootKey values
// that Root() casts. The range is not checked: i must be 0 to 2.
const char* RootName(int i) {
    static const char* names[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"};
    return names[i];
}

std::string Quote(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        // A line feed is written as backslash and n because Deserialize works line by line, and a
        // raw one would cut the value in two. Escaping the backslash itself keeps a real backslash
        // followed by n distinct from it.
        if (c == '\\' || c == '"') r += '\\';
        if (c == '\n') {
            r += "\\n";
            continue;
        }
        r += c;
    }
    return r + "\"";
}

// Reads a quoted text starting at s[i] == '"'; leaves i after the closing quote.
std::string Unquote(const std::string& s, std::size_t& i) {
    std::string r;
    for (++i; i < s.size() && s[i] != '"'; ++i) {
        // After a backslash, n means a line feed and any other character stands for itself. A
        // backslash that ends the text has nothing to escape and is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            ++i;
            r += s[i] == 'n' ? '\n' : s[i];
        } else {
            r += s[i];
        }
    }
    // This step is taken even when no closing quote was found; i then ends at s.size() + 1, which
    // UnquoteWhole relies on.
    ++i;
    return r;
}

class StoreRegistry : public Registry {
public:
    StoreRegistry(std::shared_ptr<RegistryStore> store, RootKey root, uint32_t access,
                  std::function<void()> onChange)
        : store_(std::move(store)), root_(root), access_(access), onChange_(std::move(onChange)) {}

    void SetRootKey(RootKey root) override {
        // An open key belongs to the old root, and Base() would go on resolving relative paths
        // against it.
        CloseKey();
        root_ = root;
    }

    bool OpenKey(const std::string& path, bool canCreate) override {
        RegistryNode& base = Base(path);
        RegistryNode* node = RegistryStore::Find(base, path);
        // Creating a path counts as one change, however many levels it adds. When the key is
        // missing and may not be created, the key opened before stays open.
        if (!node && canCreate) {
            node = RegistryStore::FindOrCreate(base, path);
            Changed();
        }
        if (!node) return false;
        current_ = node;
        readOnly_ = false;
        return true;
    }

    bool OpenKeyReadOnly(const std::string& path) override {
        RegistryNode* node = RegistryStore::Find(Base(path), path);
        if (!node) return false;
        current_ = node;
        readOnly_ = true;
        return true;
    }

    void CloseKey() override { current_ = nullptr; }

    bool ValueExists(const std::string& name) override { return Value(name) != nullptr; }

    std::string ReadString(const std::string& name) override {
        RegistryValue* v = Value(name);
        if (!v) return std::string();
        if (v->kind != RegistryValue::String) throw Exception(FormatMessageText("Invalid data type for '%s'", name));
        return v->text;
    }

    int32_t ReadInteger(const std::string& name) override {
        RegistryValue* v = Value(name);
        // Unlike ReadString, which gives an empty text for a missing value, this throws, so
        // callers should test ValueExists first when the value is optional.
        if (!v) throw Exception(FormatMessageText("Failed to get data for '%s'", name));
        if (v->kind != RegistryValue::Integer) throw Exception(FormatMessageText("Invalid data type for '%s'", name));
        return v->number;
    }

    void WriteString(const std::string& name, const std::string& value) override {
        RegistryValue v;
        v.kind = RegistryValue::String;
        v.text = value;
        Write(name, v);
    }

    void WriteInteger(const std::string& name, int32_t value) override {
        RegistryValue v;
        v.kind = RegistryValue::Integer;
        v.number = value;
        Write(name, v);
    }

    bool KeyExists(const std::string& path) override { return RegistryStore::Find(Base(path), path) != nullptr; }

    bool CreateKey(const std::string& path) override {
        // CloseKey leaves readOnly_ as it was, so the flag counts only together with an open key.
        if (readOnly_ && current_) throw Exception(FormatMessageText("Failed to create key %s", path));
        RegistryStore::FindOrCreate(Base(path), path);
        Changed();
        return true;
    }

    bool DeleteKey(const std::string& path) override {
        // The key goes with all its values and subkeys, and only a real removal is counted and
        // passed to onChange.
        bool erased = RegistryStore::Erase(Base(path), path);
        if (erased) Changed();
        return erased;
    }

private:
    RegistryNode& Base(const std::string& path) {
        // A path without a leading backslash is relative to the open key: with A open, B means
        // A\B, while \B starts at the root. With no key open, both start at the root.
        if (current_ && (path.empty() || path[0] != '\\')) return *current_;
        return store_->Root(root_);
    }

    RegistryValue* Value(const std::string& name) {
        if (!current_) return nullptr;
        auto it = current_->values.find(Lower(name));
        return it == current_->values.end() ? nullptr : &it->second.second;
    }

    void Write(const std::string& name, const RegistryValue& v) {
        // A write needs an open key, one not opened read-only, and bit 0x2 in the access mask: 0x3
        // passes, 0x1 throws.
        if (!current_ || readOnly_ || (access_ & 0x2) == 0)
            throw Exception(FormatMessageText("Failed to set data for '%s'", name));
        // The whole entry is replaced, so the value takes the kind and the spelling of the latest
        // write.
        current_->values[Lower(name)] = {name, v};
        Changed();
    }

    void Changed() {
        ++store_->writes;
        if (onChange_) onChange_();
    }

    // Shared ownership keeps the store alive as long as this object, so onChange_ may hold a plain
    // pointer to it, as CreatePlatformRegistry's callback does.
    std::shared_ptr<RegistryStore> store_;
    RootKey root_;
    uint32_t access_;
    std::function<void()> onChange_;
    // Null means no key is open. It points into a std::map, whose nodes do not move when other
    // keys are added.
    RegistryNode* current_ = nullptr;
    bool readOnly_ = false;
};

void SerializeNode(const RegistryNode& node, const std::string& path, std::ostringstream& out) {
    // A key with subkeys but no values gets no section, since the paths of its subkeys bring it
    // back on reading. An empty key without subkeys needs its own section or it would be lost.
    if (!node.values.empty() || node.children.empty()) {
        out << "[" << path << "]\n";
        for (const auto& [lower, entry] : node.values) {
            const RegistryValue& v = entry.second;
            out << (entry.first.empty() ? std::string("@") : Quote(entry.first)) << "=";
            if (v.kind == RegistryValue::Integer) {
                char buf[16];
                // The cast prints negative numbers as their 32-bit pattern, -1 as dword:ffffffff,
                // which ParseDword turns back into -1. The longest text is 14 characters and the
                // terminator, within the 16 of buf.
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.number));
                out << buf << "\n";
            } else if (v.kind == RegistryValue::Binary) {
                out << "hex:" << Quote(v.text) << "\n";
            } else {
                out << Quote(v.text) << "\n";
            }
        }
        out << "\n";
    }
    for (const auto& [lower, child] : node.children) SerializeNode(child, path + "\\" + child.name, out);
}

}  // namespace

RegistryNode& RegistryStore::Root(RootKey root) { return roots_[static_cast<int>(root)]; }

RegistryNode* RegistryStore::Find(RegistryNode& node, const std::string& path) {
    RegistryNode* cur = &node;
    for (const std::string& part : SplitPath(path)) {
        auto it = cur->children.find(Lower(part));
        if (it == cur->children.end()) return nullptr;
        cur = &it->second;
    }
    return cur;
}

RegistryNode* RegistryStore::FindOrCreate(RegistryNode& node, const std::string& path) {
    RegistryNode* cur = &node;
    for (const std::string& part : SplitPath(path)) {
        RegistryNode& child = cur->children[Lower(part)];
        // Parts from SplitPath are never empty, so an empty name marks a node just made by
        // operator[]. An existing key keeps its first spelling.
        if (child.name.empty()) child.name = part;
        cur = &child;
    }
    return cur;
}

bool RegistryStore::Erase(RegistryNode& node, const std::string& path) {
    std::vector<std::string> parts = SplitPath(path);
    // Without a part there is no parent to erase from, so the start node itself cannot be removed.
    if (parts.empty()) return false;
    std::string last = parts.back();
    parts.pop_back();
    RegistryNode* cur = &node;
    for (const std::string& part : parts) {
        auto it = cur->children.find(Lower(part));
        if (it == cur->children.end()) return false;
        cur = &it->second;
    }
    return cur->children.erase(Lower(last)) > 0;
}

// Creates the key when needed and replaces a value of the same name, without raising writes or
// calling onChange; SetInteger and SetBinary do likewise.
void RegistryStore::SetString(RootKey root, const std::string& key, const std::string& name,
                              const std::string& value) {
    RegistryValue v;
    v.text = value;
    FindOrCreate(Root(root), key)->values[Lower(name)] = {name, v};
}

void RegistryStore::SetInteger(RootKey root, const std::string& key, const std::string& name, int32_t value) {
    RegistryValue v;
    v.kind = RegistryValue::Integer;
    v.number = value;
    FindOrCreate(Root(root), key)->values[Lower(name)] = {name, v};
}

void RegistryStore::SetBinary(RootKey root, const std::string& key, const std::string& name,
                              const std::string& value) {
    RegistryValue v;
    v.kind = RegistryValue::Binary;
    v.text = value;
    FindOrCreate(Root(root), key)->values[Lower(name)] = {name, v};
}

bool RegistryStore::HasKey(RootKey root, const std::string& key) { return Find(Root(root), key) != nullptr; }

bool RegistryStore::HasValue(RootKey root, const std::string& key, const std::string& name) {
    RegistryNode* node = Find(Root(root), key);
    return node && node->values.count(Lower(name)) > 0;
}

std::string RegistryStore::GetString(RootKey root, const std::string& key, const std::string& name) {
    RegistryNode* node = Find(Root(root), key);
    if (!node) return std::string();
    auto it = node->values.find(Lower(name));
    // The kind is not checked: an integer value set through this class gives its empty text here,
    // where ReadString would throw.
    return it == node->values.end() ? std::string() : it->second.second.text;
}

std::string RegistryStore::Serialize() {
    std::ostringstream out;
    for (int i = 0; i < 3; ++i)
        for (const auto& [lower, child] : roots_[i].children)
            SerializeNode(child, std::string(RootName(i)) + "\\" + child.name, out);
    return out.str();
}

namespace {

// Unquote that tells whether the closing quote was there.
bool UnquoteWhole(const std::string& s, std::size_t& i, std::string& text) {
    text = Unquote(s, i);
    // The length decides: "ab without its closing quote has size 3 and leaves i at 4, while "ab"
    // has size 4 and leaves i at 4.
    return i <= s.size() && s[i - 1] == '"';
}

bool OnlyBlanksFrom(const std::string& s, std::size_t i) {
    return i >= s.size() || s.find_first_not_of(" \t", i) == std::string::npos;
}

// The number of a "dword:" value: one to eight hexadecimal digits.
bool ParseDword(const std::string& s, std::size_t i, int32_t& number) {
    uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
        value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        // digits still counts the digits before this one, so 8 here means a ninth was read. Eight
        // digits fill the 32 bits exactly.
        if (digits == 8) return false;
    }
    if (digits == 0 || !OnlyBlanksFrom(s, i)) return false;
    number = static_cast<int32_t>(value);
    return true;
}

// One "name"=value (or @=value) line; false when it cannot be read.
bool ParseValueLine(const std::string& line, std::string& name, RegistryValue& v) {
    std::size_t i = 0;
    // The @ form leaves name empty, matching how SerializeNode writes a value without a name.
    if (line[0] == '@') {
        i = 1;
    } else if (!UnquoteWhole(line, i, name)) {
        return false;
    }
    if (i >= line.size() || line[i] != '=') return false;
    ++i;
    if (line.compare(i, 6, "dword:") == 0) {
        v.kind = RegistryValue::Integer;
        return ParseDword(line, i + 6, v.number);
    }
    // Binary values are read only as the quoted text SerializeNode writes after hex:, so a list of
    // bytes such as hex:01,02 is refused.
    if (line.compare(i, 4, "hex:") == 0 && i + 4 < line.size() && line[i + 4] == '"') {
        std::size_t j = i + 4;
        v.kind = RegistryValue::Binary;
        return UnquoteWhole(line, j, v.text) && OnlyBlanksFrom(line, j);
    }
    if (i < line.size() && line[i] == '"') return UnquoteWhole(line, i, v.text) && OnlyBlanksFrom(line, i);
    return false;
}

}  // namespace

// Adds to what the store already holds; a value read again replaces the earlier one.
void RegistryStore::Deserialize(const std::string& text, const std::function<void(int)>& onSkipped) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    RegistryNode* current = nullptr;
    bool inUnknownKey = false;
    auto skip = [&] {
        if (onSkipped) onSkipped(number);
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The blank test comes first, so the tests of line[0] and line.back() below have a
        // character to look at.
        if (OnlyBlanksFrom(line, 0) || line[0] == ';' || line[0] == '#') continue;
        if (line == "REGEDIT4" || line.rfind("Windows Registry Editor", 0) == 0) continue;
        if (line[0] == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            std::string::size_type slash = path.find('\\');
            std::string root = path.substr(0, slash);
            // Cleared before the root is looked up, so values under an unknown root do not land in
            // the previous section's key. Root names must match exactly, letter case included.
            current = nullptr;
            for (int i = 0; i < 3; ++i)
                if (root == RootName(i))
                    current = FindOrCreate(roots_[i], slash == std::string::npos ? "" : path.substr(slash + 1));
            inUnknownKey = !current;
            if (!current) skip();
            continue;
        }
        std::string name;
        RegistryValue v;
        if ((line[0] != '@' && line[0] != '"') || !ParseValueLine(line, name, v)) {
            skip();
            continue;
        }
        // The values of a key that could not be read go with it, unreported.
        if (!current) {
            if (!inUnknownKey) skip();
            continue;
        }
        current->values[Lower(name)] = {name, v};
    }
}

std::unique_ptr<Registry> CreateStoreRegistry(std::shared_ptr<RegistryStore> store, RootKey root,
                                              uint32_t access, std::function<void()> onChange) {
    return std::make_unique<StoreRegistry>(std::move(store), root, access, std::move(onChange));
}

std::shared_ptr<RegistryStore> InstallMemoryRegistry() {
    auto store = std::make_shared<RegistryStore>();
    // The factory keeps its own share of the store, so registries made through it see the same
    // keys as the returned pointer.
    SetRegistryFactory([store](RootKey root, uint32_t access) { return CreateStoreRegistry(store, root, access); });
    return store;
}
