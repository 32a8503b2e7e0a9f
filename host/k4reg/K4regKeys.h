// k4reg's view of the registry: key names as typed, open keys that close themselves, the values
// of a key, and the failure that ends a command with its message.
#pragma once

#include "platform/win/Registry.h"

#include <string>
#include <vector>

namespace k4reg {

// A failed step, with the text for standard error.
struct Failure {
    std::string message;
};

// Throws a Failure naming `what` unless `st` is ERROR_SUCCESS.
void check(LONG st, const std::string& what);

struct KeyName {
    HKEY root = nullptr;
    std::string rootName; // long form
    std::string sub;      // below the root, may be empty
    std::string full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

// "HKLM\A\B" and its long forms; empty parts are dropped. Throws a Failure for another root.
KeyName parseKey(const std::string& text);

// An open key that closes itself.
class Key {
public:
    static Key open(const KeyName& k) {
        Key key;
        if (k.sub.empty()) {
            key.h_ = k.root;
            return key;
        }
        check(RegOpenKeyExA(k.root, k.sub.c_str(), 0, KEY_READ, &key.h_), k.full());
        key.owned_ = true;
        return key;
    }
    static Key create(const KeyName& k) {
        Key key;
        if (k.sub.empty()) {
            key.h_ = k.root;
            return key;
        }
        check(
            RegCreateKeyExA(k.root, k.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.h_, nullptr),
            k.full());
        key.owned_ = true;
        return key;
    }
    Key(Key&& o) noexcept : h_(o.h_), owned_(o.owned_) { o.owned_ = false; }
    Key& operator=(Key&&) = delete;
    ~Key() {
        if (owned_)
            RegCloseKey(h_);
    }
    HKEY get() const { return h_; }

private:
    Key() = default;
    HKEY h_ = nullptr;
    bool owned_ = false;
};

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // raw; text without its terminator
};

std::vector<std::string> subkeys(HKEY h, const std::string& where);
std::vector<Value> values(HKEY h, const std::string& where);
// Writes one value; text gets its terminator.
void setValue(const Key& key, const std::string& name, DWORD type, const std::string& data,
              const std::string& where);

} // namespace k4reg
