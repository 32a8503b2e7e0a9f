// k4reg's view of the registry: key names, the subkeys and values of a key, writing a value, and
// the texts of the registry's status codes.
#include "host/k4reg/K4regKeys.h"

#include "platform/win/RegistryFile.h"

#include <algorithm>

namespace k4reg {

namespace {

// Wraps the registry calls for the commands: it parses key names, collects the subkeys and values
// of an open key, writes single values and turns status codes into messages. Failures go through
// check, which joins the caller's place text with the wording from statusText and throws. Text is
// held in memory without its terminating zero: values removes it after reading and setValue puts
// it back before writing.
std::string statusText(LONG st) {
    switch (st) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_BUSY:
        return "the registry file is locked by another process";
    case ERROR_BADDB:
        return "the registry file " + K4RegistryFilePath() + " is not a registry database";
    case ERROR_KEY_DELETED:
        return "the key was deleted";
    case ERROR_CANTWRITE:
        return "cannot write the registry file " + K4RegistryFilePath();
    case ERROR_CANTREAD:
        return "cannot read the registry file " + K4RegistryFilePath();
    default:
        return "error " + std::to_string(st);
    }
}

// Changes only ASCII letters and does not depend on the locale, which is enough to compare the
// root names.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

// Throws instead of returning, so the callers need no error branches of their own and their owning
// objects clean up on the way out.
void check(LONG st, const std::string& what) {
    if (st != ERROR_SUCCESS)
        throw Failure{what + ": " + statusText(st)};
}

KeyName parseKey(const std::string& text) {
    const auto slash = text.find('\\');
    // Without a backslash slash is npos, and substr then takes the whole text, so a root alone is
    // accepted. Only this head is upper-cased; the rest keeps its spelling.
    const std::string head = upper(text.substr(0, slash));
    KeyName k;
    if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") {
        k.root = HKEY_LOCAL_MACHINE;
        k.rootName = "HKEY_LOCAL_MACHINE";
    } else if (head == "HKCU" || head == "HKEY_CURRENT_USER") {
        k.root = HKEY_CURRENT_USER;
        k.rootName = "HKEY_CURRENT_USER";
    } else {
        throw Failure{"'" + text +
                      "' is not a key: it must start with HKLM\\, HKEY_LOCAL_MACHINE\\, HKCU\\ or "
                      "HKEY_CURRENT_USER\\"};
    }
    if (slash != std::string::npos) {
        // Empty parts (a trailing or doubled backslash) carry no name.
        std::string part;
        // Runs one step past the last character so that the final part is stored too. "hklm\A\\B\"
        // yields A, an empty part, B and an empty part, which gives "A\B".
        for (std::size_t i = slash + 1; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\\') {
                if (!part.empty())
                    k.sub += (k.sub.empty() ? "" : "\\") + part;
                part.clear();
            } else {
                part += text[i];
            }
        }
    }
    return k;
}

// Asks for index 0, 1, 2 and so on until the registry reports no more items, so a key without
// subkeys gives an empty list.
std::vector<std::string> subkeys(HKEY h, const std::string& where) {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(256);
        // Goes in as the buffer size and comes back as the name's length, so it must be set anew
        // for each index.
        DWORD len = static_cast<DWORD>(name.size());
        LONG st = RegEnumKeyExA(h, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_MORE_DATA) {
            // One more than the length, for the terminating zero.
            name.resize(len + 1);
            len = static_cast<DWORD>(name.size());
            st = RegEnumKeyExA(h, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        }
        if (st == ERROR_NO_MORE_ITEMS)
            return out;
        check(st, where);
        out.emplace_back(name.data(), len);
    }
}

// Enumerates by index as subkeys does, but a name or its data may be too big for the first
// buffers, and then both are enlarged for a second try.
std::vector<Value> values(HKEY h, const std::string& where) {
    std::vector<Value> out;
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(256);
        std::vector<BYTE> data(1024);
        DWORD len = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG st = RegEnumValueA(h, i, name.data(), &len, nullptr, &type, data.data(), &size);
        if (st == ERROR_MORE_DATA) {
            // Ask for the sizes, then read again with room for both.
            DWORD needName = static_cast<DWORD>(name.size());
            DWORD needData = 0;
            // The status is not looked at here; that of the second read below decides.
            RegEnumValueA(h, i, name.data(), &needName, nullptr, nullptr, nullptr, &needData);
            // Buffers only grow, with spare room for the name: a short name with 5000 bytes of
            // data leads to buffers of 1280 and 5001.
            name.resize(std::max<std::size_t>(name.size(), needName) + 1024);
            data.resize(std::max<std::size_t>(data.size(), needData) + 1);
            len = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            st = RegEnumValueA(h, i, name.data(), &len, nullptr, &type, data.data(), &size);
        }
        // The end of the list is no failure, so it must be tested before check, which would throw
        // on it.
        if (st == ERROR_NO_MORE_ITEMS)
            return out;
        check(st, where);
        Value v{std::string(name.data(), len), type,
                std::string(reinterpret_cast<const char*>(data.data()), size)};
        // Removes one zero at most; further zeros belong to the data and stay.
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0')
            v.data.pop_back();
        out.push_back(std::move(v));
    }
}

void setValue(const Key& key, const std::string& name, DWORD type, const std::string& data,
              const std::string& where) {
    std::string bytes = data;
    // The terminator counts in the stored size: "ab" is written as three bytes and an empty text
    // as one. Other types are written exactly as given.
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        bytes.push_back('\0');
    check(RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size())),
          where);
}

} // namespace k4reg
