// The sheet in the Qt host, offscreen: time from the Properties click in k4pgpc's list to the
// sheet's first painted picture, peak resident memory with one sheet open, and resident memory growth
// over fifty sheets opened and closed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include "host/k4pgpc/GuiDeviceList.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"

namespace {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);
constexpr char kDevice[] = "PC Adapter(PROFIBUS)";

struct Setting {
    qthost::QtUiHost host;
    HMODULE module = nullptr;
    DllEntryFn entry = nullptr;
    std::unique_ptr<GuiDeviceList> list;
    Setting() {
        AfxSetUiHost(&host);
        module = LoadLibraryA(K4EPMPIX_PATH);
        if (module)
            entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
        list = std::make_unique<GuiDeviceList>(host, [this](HWND owner, const std::string& device) {
            return entry(owner, device.c_str(), device.c_str());
        });
        list->show();
        list->Select(kDevice);
    }
    ~Setting() {
        list.reset();
        AfxSetUiHost(nullptr);
        if (module)
            FreeLibrary(module);
    }
};

// Made on first use, gone before the application object is.
std::unique_ptr<Setting> g_setting;
Setting& TheSetting() {
    if (!g_setting)
        g_setting = std::make_unique<Setting>();
    return *g_setting;
}

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Opens the sheet; when it waits for the user its window is painted, `painted` runs, and Cancel
// closes it.
void OpenOnce(const std::function<void()>& painted) {
    Setting& s = TheSetting();
    s.host.SetStepHandler([&] {
        if (QWidget* w = s.host.WidgetOf(afx::Driver::TopModal()))
            w->grab(); // the whole window drawn once, as the screen would show it
        painted();
        s.host.SetStepHandler({});
        afx::Driver::Cancel();
        return true;
    });
    s.list->OpenProperties(); // what the click on Properties does
    s.host.SetStepHandler({});
}

void BM_SheetClickToPainted(benchmark::State& state) {
    Setting& s = TheSetting();
    if (!s.entry) {
        state.SkipWithError("K4EPMPIX not loaded");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenOnce([&] {
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_SheetClickToPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SheetMemory(benchmark::State& state) {
    Setting& s = TheSetting();
    if (!s.entry) {
        state.SkipWithError("K4EPMPIX not loaded");
        return;
    }
    long openKb = 0;
    long before = 0, after = 0;
    for (auto _ : state) {
        // Warm-up: the first sheets fill the caches that stay (fonts, styles, the store's cache).
        for (int i = 0; i < 5; ++i)
            OpenOnce([] {});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        before = ResidentKb();
        for (int i = 0; i < 50; ++i) {
            OpenOnce([&] { openKb = std::max(openKb, ResidentKb()); });
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        after = ResidentKb();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["rss_open_MB"] = static_cast<double>(openKb) / 1024.0;
    state.counters["rss_growth_50_KB"] = static_cast<double>(after - before);
}
BENCHMARK(BM_SheetMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A registry of its own, so that the default access points are there and nothing is touched.
    char dir[] = "/tmp/k4qtbench_XXXXXX";
    if (::mkdtemp(dir) != nullptr) {
        ::setenv("K4_REGISTRY", (std::string(dir) + "/registry.db").c_str(), 0);
        ::setenv("K4_DEBUG_OUTPUT", (std::string(dir) + "/debug.txt").c_str(), 0);
    }
    QApplication app(argc, argv);
    if (K4StoreStart() != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_setting.reset();
    std::system((std::string("rm -rf ") + dir).c_str());
    return 0;
}
