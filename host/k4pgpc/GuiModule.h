// GuiModule: the property page module as the window of k4pgpc holds it. The module picks its
// language when it is loaded, so a new language setting loads it again before the next sheet.
#pragma once

#include <functional>
#include <string>

#include "platform/win/win32.h"

class GuiModule {
public:
    // load: loads the module by whatever path the program knows it under.
    explicit GuiModule(std::function<HMODULE()> load);
    ~GuiModule();
    GuiModule(const GuiModule&) = delete;
    GuiModule& operator=(const GuiModule&) = delete;

    // Loads the module when it is not loaded, or loaded for another language than the store's
    // setting now names; false with the loader's reason when it cannot be loaded.
    bool Ready(std::string* error);
    // The module's entry for one sheet: its result, or kNotLoaded.
    int Open(HWND owner, const std::string& device, const std::string& caption);
    // The language letter the loaded module runs in (0: not loaded).
    char Language() const { return m_letter; }
    HMODULE Handle() const { return m_module; }

    static constexpr int kNotLoaded = -100;

    // Unloads the module (its application object's ExitInstance runs).
    void Unload();

private:
    std::function<HMODULE()> m_load;
    HMODULE m_module = nullptr;
    char m_letter = 0;
};
