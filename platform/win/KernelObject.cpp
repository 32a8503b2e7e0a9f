// The table of open handles: every object of this layer is in it from its construction to its
// destruction, and only what is in it is used or closed.
#include "platform/win/KernelObject.h"

#include <mutex>
#include <unordered_set>

#include "platform/win/LastError.h"

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_set<const K4KernelObject*> open;
};

// Never destroyed: objects may be closed by other static destructors at exit.
HandleTable& table() {
    static auto* t = new HandleTable;
    return *t;
}

} // namespace

K4KernelObject::K4KernelObject(Kind k) : kind(k) {
    HandleTable& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.open.insert(this);
}

K4KernelObject::~K4KernelObject() {
    HandleTable& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    t.open.erase(this);
}

K4KernelObject* K4HandleObject(HANDLE handle, K4KernelObject::Kind kind) {
    auto* o = static_cast<K4KernelObject*>(handle);
    HandleTable& t = table();
    const std::lock_guard<std::mutex> lock(t.mutex);
    return t.open.count(o) != 0 && o->kind == kind ? o : nullptr;
}

BOOL CloseHandle(HANDLE hObject) {
    auto* o = static_cast<K4KernelObject*>(hObject);
    {
        // Out of the table before it is destroyed, so that two threads closing the same handle
        // destroy it once.
        HandleTable& t = table();
        const std::lock_guard<std::mutex> lock(t.mutex);
        if (t.open.erase(o) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete o;
    return TRUE;
}
