// The module's start-up in this process: loading it picks the language library by the letter and
// its own base name, unloading it lets the library go, and the sheet shows the chosen texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/win/Library.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

// The module by its Windows name in the build's library folder (a sanitizer's dlopen wrapper hides
// this program's library path from the loader, so the folder is named).
HMODULE LoadModule() {
    return LoadLibraryA(K4_MODULE_DIR "/K4EPMPIX.DLL");
}

class ModuleTest : public ModuleFixture {
protected:
    // Runs the sheet of `device` from the loaded module with a script; returns the transcript.
    static std::string RunSheet(HMODULE module, const char* device, const std::string& script) {
        auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr)
            return std::string();
        std::istringstream in(script);
        std::ostringstream out;
        afx::scenario::ScenarioRunner runner(in, out);
        EXPECT_EQ(runner.Run([&] { return entry(nullptr, device, device); }), afx::scenario::kRunOk)
            << out.str();
        return out.str();
    }
};

TEST_F(ModuleTest, LanguageLetterPicksTheLanguageLibrary) {
    struct Case {
        const char* letter;
        const char* loaded; // the language library that must be loaded, or nullptr
        const char* okText; // the OK button's text on the sheet
        const char* page;   // the PPI cable page's title
    };
    const Case cases[] = {
        {"B", "K4EPMPIB.DLL", "&Ok", "Local Connection"},
        {"A", "K4EPMPIA.DLL", "&OK", "Lokaler Anschluss"},
        {"C", nullptr, "&Ok", "Local Connection"}, // no French library: the module's own resources
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        SetLanguage(c.letter);
        HMODULE module = LoadModule();
        ASSERT_NE(module, nullptr) << K4LastLoadError();
        for (const char* lib : {"K4EPMPIA.DLL", "K4EPMPIB.DLL", "K4EPMPIC.DLL"}) {
            const bool expected = c.loaded != nullptr && std::strcmp(lib, c.loaded) == 0;
            EXPECT_EQ(GetModuleHandleA(lib) != nullptr, expected) << lib;
        }
        const std::string transcript = RunSheet(module, "PC Adapter(PPI)", "dump 1\n");
        EXPECT_NE(transcript.find(std::string("ctl 1 Button text=\"") + c.okText + "\""), std::string::npos)
            << transcript;
        EXPECT_NE(transcript.find(std::string("\"") + c.page + "\"]"), std::string::npos) << transcript;
        EXPECT_TRUE(FreeLibrary(module));
        // Unloading the module lets its language library go as well.
        if (c.loaded != nullptr) {
            EXPECT_EQ(GetModuleHandleA(c.loaded), nullptr);
        }
    }
}

TEST_F(ModuleTest, BaseNameWithoutXLoadsNoLanguageLibrary) {
    SetLanguage("B");
    HMODULE original = LoadModule();
    ASSERT_NE(original, nullptr);
    char path[4096] = {};
    ASSERT_GT(GetModuleFileNameA(original, path, sizeof path), 0u);
    FreeLibrary(original);

    const fs::path copy = m_dir / "K4EPMPIQ.so";
    fs::copy_file(path, copy);
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    EXPECT_EQ(GetModuleHandleA("K4EPMPIB.DLL"), nullptr);
    // The module still shows its own texts.
    const std::string transcript = RunSheet(module, "PC Adapter(PPI)", "dump 1\n");
    EXPECT_NE(transcript.find("ctl 1 Button text=\"&Ok\""), std::string::npos) << transcript;
    FreeLibrary(module);
}

TEST_F(ModuleTest, ButtonRowPutsOkFirstAndDefaultBesideIt) {
    SetLanguage("B");
    HMODULE module = LoadModule();
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
    ASSERT_NE(entry, nullptr);

    afx::HeadlessHost host;
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    CRect ok, cancel, def, help;
    CWnd* pAfterOk = nullptr;
    CWnd* pDefault = nullptr;
    bool looked = false;
    host.SetIdleHandler([&](afx::HeadlessHost&) {
        if (looked)
            return false;
        looked = true;
        CPropertySheet* sheet = afx::Driver::TopSheet();
        if (sheet == nullptr)
            return false;
        const std::pair<int, CRect*> buttons[] = {
            {IDOK, &ok}, {IDCANCEL, &cancel}, {ID_APPLY_NOW, &def}, {IDHELP, &help}};
        for (auto [id, rect] : buttons) {
            CWnd* button = sheet->GetDlgItem(id);
            if (button == nullptr)
                return false;
            button->GetWindowRect(rect);
            sheet->ScreenToClient(rect);
        }
        pDefault = sheet->GetDlgItem(ID_APPLY_NOW);
        pAfterOk = sheet->GetDlgItem(IDOK)->GetWindow(GW_HWNDNEXT);
        afx::Driver::Cancel();
        return true;
    });
    EXPECT_EQ(entry(nullptr, "PC Adapter(PPI)", "Layout"), IDCANCEL);
    AfxSetUiHost(previous);
    FreeLibrary(module);

    ASSERT_TRUE(looked);
    EXPECT_EQ(ok.left, 6);
    EXPECT_EQ(def.left, ok.right + 7);
    EXPECT_EQ(def.top, ok.top);
    EXPECT_EQ(def.Width(), ok.Width());
    EXPECT_EQ(def.Height(), ok.Height());
    EXPECT_GT(cancel.left, def.right); // in Default's old place, before Help
    EXPECT_LT(cancel.right, help.left);
    EXPECT_EQ(pAfterOk, pDefault); // Default follows OK in the tab order
}

} // namespace
