// Lookup in the resource tables that the build generates for each module: dialog templates,
// string resources and embedded binaries, found through the module's dlopen handle.
#include "platform/afx/AfxRes.h"

#include <dlfcn.h>
#include <cstring>
#include <strings.h>

#include "platform/afx/AfxModuleState.h"
#include "platform/win/Utf8.h"

namespace {

// The function-local static makes dlopen run once, on the first call; later calls reuse the same
// handle.
void* ProgramHandle() {
    // dlopen(nullptr) only counts a reference on the program itself; kept for the process' life.
    static void* const handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

} // namespace

const K4ResourceTable* K4GetModuleResourceTable(HINSTANCE hModule) {
    if (hModule == nullptr)
        hModule = AfxGetResourceHandle();
    // A null handle is resolved in two steps: first the current resource module, then, if that is
    // null too, the program itself.
    void* handle = hModule != nullptr ? static_cast<void*>(hModule) : ProgramHandle();
    if (handle == nullptr)
        return nullptr;
    // The name must match the extern "C" export exactly, since dlsym looks it up as plain text. A
    // module without the export yields nullptr, which callers treat as having no resources.
    auto fn = reinterpret_cast<K4GetResourceTableFn>(dlsym(handle, "K4GetResourceTable"));
    return fn != nullptr ? fn() : nullptr;
}

const K4DlgTemplate* K4FindDialogTemplate(HINSTANCE hModule, UINT id) {
    const K4ResourceTable* table = K4GetModuleResourceTable(hModule);
    if (table == nullptr)
        return nullptr;
    // A linear scan in which the first matching id wins. The result points into the module's own
    // table, so it must not be used after the module is unloaded.
    for (std::size_t i = 0; i < table->dialogCount; ++i)
        if (table->dialogs[i].id == id)
            return &table->dialogs[i];
    return nullptr;
}

const K4BinaryResource* K4FindBinaryResource(HINSTANCE hModule, UINT id, const char* type) {
    const K4ResourceTable* table = K4GetModuleResourceTable(hModule);
    if (table == nullptr || type == nullptr)
        return nullptr;
    // An id alone does not identify a binary resource: entries of different types may share one,
    // so both must match.
    for (std::size_t i = 0; i < table->binaryCount; ++i) {
        const K4BinaryResource& b = table->binaries[i];
        if (b.id == id && strcasecmp(b.type, type) == 0) // resource types compare ignoring case
            return &b;
    }
    return nullptr;
}

const char* K4FindStringResource(HINSTANCE hModule, UINT id) {
    const K4ResourceTable* table = K4GetModuleResourceTable(hModule);
    if (table == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < table->stringCount; ++i)
        if (table->strings[i].id == id)
            return table->strings[i].text;
    return nullptr;
}

int LoadStringA(HINSTANCE hModule, UINT id, LPSTR buffer, int cchBuffer) {
    if (buffer == nullptr || cchBuffer <= 0)
        return 0;
    // Terminated before the lookup, so a missing id leaves an empty string rather than the
    // buffer's old content.
    buffer[0] = '\0';
    const char* text = K4FindStringResource(hModule, id);
    if (text == nullptr)
        return 0;
    std::size_t length = std::strlen(text);
    // One byte is kept for the terminating zero: with cchBuffer 8 the room is 7, so a text of 7
    // bytes still fits whole.
    std::size_t room = static_cast<std::size_t>(cchBuffer) - 1;
    if (length > room)
        length = k4text::utf8WholePrefix(text, room);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
