// GuiModule: load, reload for a new language, and call the module's entry.
#include "host/k4pgpc/GuiModule.h"

#include "host/k4pgpc/GuiTexts.h"

#include <cstdint>

#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/win/Library.h"

namespace {
// Has to stay equal to the name in GuiMain.cpp, which looks up the same entry.
constexpr char kEntryName[] = "DllEntryFkt";
using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

} // namespace

GuiModule::GuiModule(std::function<HMODULE()> load) : m_load(std::move(load)) {}

GuiModule::~GuiModule() {
    Unload();
}

// May be called repeatedly; without a module it only resets the fields.
void GuiModule::Unload() {
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    m_letter = 0;
}

bool GuiModule::Ready(std::string* error) {
    const char letter = GuiTexts::StoreLetter();
    // Function pointers taken from the old module are invalid after this.
    if (m_module && letter != m_letter)
        Unload(); // its texts, templates and help file are those of the old language
    if (!m_module) {
        m_module = m_load ? m_load() : nullptr;
        if (!m_module) {
            if (error)
                *error = K4LastLoadError();
            return false;
        }
        // A module without the entry is unloaded again, so a true result promises that the lookup
        // in Open succeeds.
        if (!GetProcAddress(m_module, kEntryName)) {
            if (error)
                *error = std::string("no ") + kEntryName;
            Unload();
            return false;
        }
        m_letter = letter;
    }
    return true;
}

int GuiModule::Open(HWND owner, const std::string& device, const std::string& caption) {
    if (!Ready(nullptr))
        return kNotLoaded;
    // Looked up for each sheet, since Ready may just have loaded the module anew.
    auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(m_module, kEntryName));
    return entry(owner, device.c_str(), caption.c_str());
}
