// The module's start-up in this process: loading it starts the trace with shared objects for every
// user, picks the language library by the letter and its own base name, unloading it lets the
// library go, and the sheet shows the chosen texts, help topics and owner window handling.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/afx/AfxRes.h"
#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/win/Library.h"
#include "platform/win/NamedObject.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"
#include "trace/K4otrcShared.h"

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
    // A copy of the module's file under another name in the test's folder.
    fs::path CopyOfModule(const char* fileName) {
        HMODULE original = LoadModule();
        EXPECT_NE(original, nullptr) << K4LastLoadError();
        char path[4096] = {};
        EXPECT_GT(GetModuleFileNameA(original, path, sizeof path), 0u);
        FreeLibrary(original);
        const fs::path copy = m_dir / fileName;
        fs::copy_file(path, copy);
        return copy;
    }
    // Runs the sheet of `device` through `entry` with a script; returns the transcript.
    static std::string RunSheet(DllEntryFn entry, const char* device, const std::string& script) {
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
    // The same with the entry function of a loaded module.
    static std::string RunSheet(HMODULE module, const char* device, const std::string& script) {
        return RunSheet(reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt")), device, script);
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
    const fs::path copy = CopyOfModule("K4EPMPIQ.so");
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    EXPECT_EQ(GetModuleHandleA("K4EPMPIB.DLL"), nullptr);
    // The module still shows its own texts.
    const std::string transcript = RunSheet(module, "PC Adapter(PPI)", "dump 1\n");
    EXPECT_NE(transcript.find("ctl 1 Button text=\"&Ok\""), std::string::npos) << transcript;
    // The bare base name is the module's own file: loading it must not keep the module loaded
    // after its host let it go.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA(copy.c_str()), nullptr);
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

// The trace lines the module wrote to the debug channel.
std::vector<std::string> DebugLines(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool AnyLine(const std::vector<std::string>& lines, const std::string& a, const std::string& b) {
    for (const std::string& l : lines)
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos)
            return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

TEST_F(ModuleTest, StartUpTracesTheHostProgramWithTheProcessTag) {
    SetLanguage("B");
    SetRegistryText(HKEY_LOCAL_MACHINE, trc::kSettingsKey, "Level", "0xD8");
    SetRegistryText(HKEY_LOCAL_MACHINE, trc::kSettingsKey, "Output", "DBG");
    HMODULE module = LoadModule();
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    RunSheet(module, "PC Adapter(PPI)", "ok\n");
    EXPECT_TRUE(FreeLibrary(module));

    const std::vector<std::string> lines = DebugLines(m_env.debugFile());
    ASSERT_FALSE(lines.empty());
    // Every record carries the tag made at start-up from the process and thread ids, in a column
    // of eight characters.
    char tag[32];
    std::snprintf(tag, sizeof tag, "%03x,%04x", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned>(::syscall(SYS_gettid)));
    for (const std::string& l : lines)
        EXPECT_EQ(l.substr(2, 8), std::string(tag).substr(0, 8)) << l;

    // The host program's executable, not the module, at the information level.
    const std::string exe = fs::canonical("/proc/self/exe").string();
    EXPECT_TRUE(AnyLine(lines, " FM SSP", "InitInstance:  Programm '" + exe + "'")) << Joined(lines);
    EXPECT_TRUE(AnyLine(lines, " FA SSP", "DllEntryFkt:  >> start: Besitzer (nil) Gerät 'PC Adapter(PPI)'"))
        << Joined(lines);
    EXPECT_TRUE(AnyLine(lines, " FE SSP", "DllEntryFkt:  << return: Ergebnis 1")) << Joined(lines);
    // Shut-down writes its last record before the facility stops.
    EXPECT_NE(lines.back().find("ExitInstance:  << return"), std::string::npos) << Joined(lines);

    // The trace facility made its shared objects for this user alone, whatever the module's
    // attributes grant: an object every account may write lets any of them stop every tracer.
    for (const char* object : {"Global\\K4TRACE_MUTEX", "Global\\K4TRACE_SECTION"}) {
        struct stat st {};
        const std::string path = K4SharedObjectName(object);
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << object;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << object;
        EXPECT_EQ(st.st_uid, ::geteuid()) << object;
        ::unlink(path.c_str());
    }
}

// The function filter matches the operation's own name: "dll* on*" keeps the entry function and
// the handlers of a whole sheet run and nothing else, and a TEXT line is the label, then the
// message.
TEST_F(ModuleTest, FunctionFilterSelectsOperationsOfASheetRun) {
    SetLanguage("B");
    const char* key = trc::kSettingsKey;
    SetRegistryText(HKEY_LOCAL_MACHINE, key, "Level", "0xD8");
    SetRegistryText(HKEY_LOCAL_MACHINE, key, "Output", "DBG");
    SetRegistryText(HKEY_LOCAL_MACHINE, key, "Format", "TEXT");
    SetRegistryText(HKEY_LOCAL_MACHINE, key, "FctName", "dll* on*");
    HMODULE module = LoadModule();
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    RunSheet(module, "PC Adapter(PPI)", "ok\n");
    EXPECT_TRUE(FreeLibrary(module));

    const std::vector<std::string> lines = DebugLines(m_env.debugFile());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(),
              "DllEntryFkt:  >> start: Besitzer (nil) Gerät 'PC Adapter(PPI)' Titel 'PC Adapter(PPI)' ")
        << Joined(lines);
    EXPECT_TRUE(AnyLine(lines, "OnDestroy:  << return", "")) << Joined(lines);
    EXPECT_TRUE(AnyLine(lines, "OnInitDialog:  >> start", "")) << Joined(lines);
    for (const std::string& l : lines)
        EXPECT_TRUE(l.rfind("DllEntryFkt: ", 0) == 0 || l.rfind("On", 0) == 0) << l;
}

TEST_F(ModuleTest, BackslashInTheLanguageLibraryNameLoadsNoLibrary) {
    // German asked for, from a module whose base name holds a backslash (a legal file name here).
    SetLanguage("A");
    SetRegistryText(HKEY_LOCAL_MACHINE, trc::kSettingsKey, "Level", "0x10");
    SetRegistryText(HKEY_LOCAL_MACHINE, trc::kSettingsKey, "Output", "DBG");
    const fs::path copy = CopyOfModule("K4EP\\MPIX.so");

    // The loader maps backslashes in the names it is given, so this load is done as it does it:
    // open the library and run its attach routine.
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    using AttachFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);
    auto attach = reinterpret_cast<AttachFn>(::dlsym(handle, "K4DllMain"));
    auto entry = reinterpret_cast<DllEntryFn>(::dlsym(handle, "DllEntryFkt"));
    ASSERT_NE(attach, nullptr);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(attach(reinterpret_cast<HINSTANCE>(handle), DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(GetModuleHandleA("K4EPMPIA.DLL"), nullptr);

    const std::string transcript = RunSheet(entry, "PC Adapter(PPI)", "dump 1\n");
    // The module's own, English texts.
    EXPECT_NE(transcript.find("ctl 1 Button text=\"&Ok\""), std::string::npos) << transcript;
    attach(reinterpret_cast<HINSTANCE>(handle), DLL_PROCESS_DETACH, nullptr);
    ::dlclose(handle);

    const std::vector<std::string> lines = DebugLines(m_env.debugFile());
    EXPECT_TRUE(AnyLine(lines, " FR SSP", "GetAppLanguage:  DLL name suspicious")) << Joined(lines);
}

// Drives one sheet of the loaded module on a headless host: `look` runs once when the sheet's loop
// is first idle, then the sheet is cancelled. Returns DllEntryFkt's result.
template <class Look> int WithSheet(HMODULE module, HWND hOwner, const char* device, Look look) {
    auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
    if (entry == nullptr)
        return -100;
    afx::HeadlessHost host;
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    bool looked = false;
    host.SetIdleHandler([&](afx::HeadlessHost& h) {
        if (looked)
            return false;
        looked = true;
        if (CPropertySheet* sheet = afx::Driver::TopSheet())
            look(*sheet, h);
        afx::Driver::Cancel();
        return true;
    });
    const int result = entry(hOwner, device, device);
    AfxSetUiHost(previous);
    return looked ? result : -101;
}

TEST_F(ModuleTest, OwnerIsDisabledWhileTheSheetRunsAndEnabledAfter) {
    SetLanguage("B");
    HMODULE module = LoadModule();
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, "#32770", "host", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    int enabledWhileOpen = -1;
    EXPECT_EQ(
        WithSheet(module, owner.GetSafeHwnd(), "PC Adapter(MPI)",
                  [&](CPropertySheet&, afx::HeadlessHost&) { enabledWhileOpen = owner.IsWindowEnabled(); }),
        IDCANCEL);
    EXPECT_EQ(enabledWhileOpen, FALSE);
    EXPECT_TRUE(owner.IsWindowEnabled());

    // Without an owner no window changes, and the result is the same.
    EXPECT_EQ(WithSheet(module, nullptr, "PC Adapter(MPI)", [](CPropertySheet&, afx::HeadlessHost&) {}),
              IDCANCEL);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
    FreeLibrary(module);
}

TEST_F(ModuleTest, HelpRequestsOpenTheTopicOfTheirDialogInTheLanguagesHelpFile) {
    struct Case {
        DWORD context;
        UINT command;
        const char* topic; // empty: the help file itself
    };
    const Case cases[] = {
        {0x20000 + 145, HELP_CONTEXT, "HIDD_PAGE_AUTO.htm"},
        {0x20000 + 148, HELP_CONTEXT, "HIDD_DIALOG_AUTO_RESULTS.htm"},
        {0x20000 + 200, HELP_CONTEXT, "HIDD_PAGE_L2_OPTION.htm"},
        {0x20000 + 202, HELP_CONTEXT, "HIDD_PAGE_MPI_CABLE.htm"},
        {0x20000 + 204, HELP_CONTEXT, "HIDD_PAGE_MPI_QUENSERVICE.htm"},
        {0x20000 + 206, HELP_CONTEXT, "HIDD_PAGE_L2.htm"},
        {0x20000 + 208, HELP_CONTEXT, "HIDD_PAGE_MPI_QUEN_NETZ.htm"},
        {0x20000 + 210, HELP_CONTEXT, "HIDD_PAGE_MPI.htm"},
        {0x20000 + 211, HELP_CONTEXT, "HIDD_PAGE_PPI.htm"},
        {0x20000 + 212, HELP_CONTEXT, "HIDD_PAGE_PPI_CABLE.htm"},
        {0x20000 + 61, HELP_CONTEXT, "IDH_CONTENTS.htm"}, // a message box's string id
        {0x20000 + 210, HELP_QUIT, ""},
    };
    for (const char* letter : {"A", "B"}) {
        SCOPED_TRACE(letter);
        SetLanguage(letter);
        HMODULE module = LoadModule();
        ASSERT_NE(module, nullptr) << K4LastLoadError();
        std::vector<afx::HelpRecord> shown;
        WithSheet(module, nullptr, "PC Adapter(MPI)", [&](CPropertySheet& sheet, afx::HeadlessHost& host) {
            for (const Case& c : cases)
                sheet.WinHelp(c.context, c.command);
            shown = host.HelpShown();
        });
        FreeLibrary(module);

        ASSERT_EQ(shown.size(), std::size(cases));
        const fs::path file = fs::path(K4_MODULE_DIR) / (std::string("K4EPATD") + letter + ".CHM");
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].file, file.string()) << cases[i].context;
            EXPECT_EQ(shown[i].topic, cases[i].topic) << cases[i].context;
            // The topic is there for the help window to show.
            EXPECT_TRUE(fs::exists(fs::path(shown[i].file) / shown[i].topic)) << shown[i].topic;
        }
    }
}

TEST_F(ModuleTest, GermanLibraryCarriesEveryIdAndControlOfTheModule) {
    HMODULE module = LoadLibraryA(K4_MODULE_DIR "/K4EPMPIX.DLL");
    HMODULE german = LoadLibraryA(K4_MODULE_DIR "/K4EPMPIA.DLL");
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    ASSERT_NE(german, nullptr) << K4LastLoadError();
    const K4ResourceTable* own = K4GetModuleResourceTable(module);
    const K4ResourceTable* de = K4GetModuleResourceTable(german);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(de, nullptr);
    ASSERT_GT(own->stringCount, 0u);
    for (std::size_t i = 0; i < own->stringCount; ++i) {
        const char* text = K4FindStringResource(german, own->strings[i].id);
        EXPECT_TRUE(text != nullptr && *text != '\0') << "string " << own->strings[i].id;
    }
    EXPECT_EQ(de->stringCount, own->stringCount);
    // A translation changes texts only: the same controls with the same ids, classes and styles in
    // the same order, so that the code finds what it binds.
    ASSERT_GT(own->dialogCount, 0u);
    for (std::size_t i = 0; i < own->dialogCount; ++i) {
        const K4DlgTemplate& a = own->dialogs[i];
        SCOPED_TRACE("dialog " + std::to_string(a.id));
        const K4DlgTemplate* b = K4FindDialogTemplate(german, a.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->style, a.style);
        ASSERT_EQ(b->itemCount, a.itemCount);
        for (std::size_t n = 0; n < a.itemCount; ++n) {
            EXPECT_EQ(b->items[n].id, a.items[n].id) << n;
            EXPECT_STREQ(b->items[n].cls, a.items[n].cls) << n;
            EXPECT_EQ(b->items[n].style, a.items[n].style) << n;
        }
    }
    EXPECT_EQ(de->dialogCount, own->dialogCount);
    FreeLibrary(german);
    FreeLibrary(module);
}

TEST_F(ModuleTest, ExportedHelpersServeOtherModulesInTheModulesLanguage) {
    // Other modules of the framework call the helpers by their C++ names; the texts come from the
    // language the module loaded, whoever calls.
    using LoadResStringFn = CString (*)(UINT);
    using KeyConcatFn = CString (*)(CString, CString, CString);
    const std::pair<const char*, const char*> cases[] = {{"A", "&Standard"}, {"B", "&Default"}};
    for (auto [letter, defaultText] : cases) {
        SCOPED_TRACE(letter);
        SetLanguage(letter);
        HMODULE module = LoadModule();
        ASSERT_NE(module, nullptr) << K4LastLoadError();
        auto load = reinterpret_cast<LoadResStringFn>(GetProcAddress(module, "_Z14sLoadResStringj"));
        auto concat = reinterpret_cast<KeyConcatFn>(GetProcAddress(module, "_Z10sKeyConcat7CStringS_S_"));
        ASSERT_NE(load, nullptr);
        ASSERT_NE(concat, nullptr);
        EXPECT_STREQ(load(73), defaultText);
        EXPECT_STREQ(load(105), "<keine>");
        EXPECT_STREQ(load(9999), "");
        EXPECT_STREQ(concat("SOFTWARE", "", "Ndi"), "SOFTWARE\\Ndi");
        EXPECT_TRUE(FreeLibrary(module));
    }
}

} // namespace
