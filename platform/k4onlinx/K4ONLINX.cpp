// K4ONLINX: the handle table, the error number of the calling thread, the request log, the choice
// of backend and the library's attach routine, which withholds the asynchronous open when set so.
#include "platform/k4onlinx/K4ONLINX.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/k4onlinx/DriverSettings.h"
#include "platform/k4onlinx/ListenerDriver.h"
#include "platform/k4onlinx/OnlineHandle.h"
#include "platform/k4onlinx/SimDriver.h"
#include "platform/k4onlinx/SimScenario.h"
#include "platform/win/Library.h"

namespace {

// Implements the driver's C entry points on top of one process-wide table of open handles. An open
// call builds an OnlineHandle, which asks MakeBackend for its driver, and enters it in the table
// only once the open has succeeded. Later calls look the number up under the table's lock and then
// work on the object without it, so a slow driver call on one handle does not hold up the others.
// Failures go through fail(), which stores the error number for the calling thread and returns -1.
constexpr std::int32_t kFailed = -1;
constexpr int kMaxHandles = 64;

// The mutex guards every other member. Handles are shared pointers so that a call still running on
// one thread keeps its object alive while another thread closes the handle and removes it from the
// map.
struct Table {
    std::mutex mutex;
    std::map<std::int32_t, std::shared_ptr<k4onlinx::OnlineHandle>> handles;
    std::int32_t next = 0;
    std::vector<K4OnlinxRequest> log;
};

Table& table() {
    static Table t;
    return t;
}

// Set on failure only; a successful call leaves the old number standing. It therefore means
// something only right after a negative result, on the same thread.
thread_local std::int32_t t_errno = K4ONLINX_ERR_NONE;

std::int32_t fail(std::int32_t error) {
    t_errno = error;
    return kFailed;
}

std::shared_ptr<k4onlinx::OnlineHandle> find(std::int32_t handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.handles.find(handle);
    return it == t.handles.end() ? nullptr : it->second;
}

// The file is written under the table's lock too, so lines of different threads do not mix, and it
// is closed after each request, so the line is there even if the process dies later. The bytes 01
// 0a ff sent to device X give the line "X 3 010aff".
void logRequest(const std::string& device, const std::uint8_t* block, std::size_t length) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.log.push_back(K4OnlinxRequest{device, std::vector<std::uint8_t>(block, block + length)});
    const char* path = std::getenv(k4onlinx::kEnvLog);
    if (path == nullptr || *path == '\0')
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %zu", device.c_str(), length);
        for (std::size_t i = 0; i < length; ++i)
            std::fprintf(f, i == 0 ? " %02x" : "%02x", block[i]);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

std::int32_t openHandle(const char* logDevice, bool async) {
    if (logDevice == nullptr)
        return fail(K4ONLINX_ERR_BAD_ARGUMENT);
    Table& t = table();
    std::int32_t handle = 0;
    std::shared_ptr<k4onlinx::OnlineHandle> h;
    {
        std::lock_guard lock(t.mutex);
        if (t.handles.size() >= static_cast<std::size_t>(kMaxHandles))
            return fail(K4ONLINX_ERR_OPEN_REFUSED);
        // Numbers count upwards and are not handed out again on close, so a stale handle is turned
        // down instead of reaching a device opened later. A failed open uses up its number as
        // well.
        handle = t.next;
        t.next = (t.next + 1) & 0x7FFFFFFF;
        h = std::make_shared<k4onlinx::OnlineHandle>(handle, logDevice);
    }
    // Runs without the table's lock, since opening reads the registry and possibly a scenario
    // file. Until the entry is made below, find() does not know the handle.
    const std::int32_t error = h->Open(async);
    if (error != K4ONLINX_ERR_NONE) {
        h->Close();
        return fail(error);
    }
    std::lock_guard lock(t.mutex);
    t.handles[handle] = h;
    return handle;
}

// The asynchronous open is withheld for every device by the setting AsyncEntry "false", or by a
// scenario for all devices that says so: the entry is looked up before any device is named.
bool asyncEntryWithheld() {
    const std::string setting = k4onlinx::Setting("AsyncEntry");
    // The setting may be text or a DWORD: a number 0 arrives here as "0".
    if (setting == "false" || setting == "0")
        return true;
    const std::string path = k4onlinx::ScenarioForAll();
    if (path.empty())
        return false;
    k4onlinx::SimScenario s;
    std::string error;
    // A scenario that cannot be loaded withholds nothing, and its message is dropped here. It
    // shows up when a device that uses this scenario is opened, because MakeBackend loads the file
    // again.
    return k4onlinx::LoadScenario(path, s, error) && !s.asyncEntry;
}

} // namespace

namespace k4onlinx {

std::unique_ptr<DriverBackend> MakeBackend(const std::string& device, ConfirmationSink& sink,
                                           std::string* error) {
    const std::string name = BackendName(device);
    if (name == kBackendListener)
        return std::make_unique<ListenerDriver>(sink);
    if (name != kBackendSimulated) {
        *error = "no driver backend \"" + name + "\" in this installation";
        return nullptr;
    }
    SimScenario scenario; // none configured: no configuration data after a short time
    const std::string path = ScenarioFor(device);
    if (!path.empty() && !LoadScenario(path, scenario, *error))
        return nullptr;
    return std::make_unique<SimDriver>(scenario, sink);
}

} // namespace k4onlinx

extern "C" {

std::int32_t SCP_open(const char* logDevice) {
    return openHandle(logDevice, false);
}

std::int32_t SCP_open_async(const char* logDevice) {
    return openHandle(logDevice, true);
}

std::int32_t SetNorixHWndMsg(std::int32_t handle, HWND hWnd, std::uint32_t message) {
    auto h = find(handle);
    if (!h)
        return fail(K4ONLINX_ERR_BAD_HANDLE);
    h->SetNotify(hWnd, message);
    return 0;
}

std::int32_t SCP_send(std::int32_t handle, std::uint16_t length, const void* block) {
    auto h = find(handle);
    if (!h)
        return fail(K4ONLINX_ERR_BAD_HANDLE);
    if (block == nullptr)
        return fail(K4ONLINX_ERR_BAD_ARGUMENT);
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    // Logged before the backend sees the block, so a request that it then refuses is in the log
    // too.
    logRequest(h->Device(), bytes, length);
    const std::int32_t error = h->Send(bytes, length);
    return error == K4ONLINX_ERR_NONE ? 0 : fail(error);
}

// Does not wait for a confirmation: with none ready it succeeds with *received 0. When the handle
// or a pointer is bad it fails before *received is written, so the caller must check the result
// first.
std::int32_t SCP_receive(std::int32_t handle, std::uint16_t timeout, std::uint16_t* received,
                         std::uint16_t bufferSize, void* buffer) {
    auto h = find(handle);
    if (!h)
        return fail(K4ONLINX_ERR_BAD_HANDLE);
    if (received == nullptr || buffer == nullptr)
        return fail(K4ONLINX_ERR_BAD_ARGUMENT);
    const std::int32_t error = h->Receive(received, bufferSize, buffer);
    return error == K4ONLINX_ERR_NONE ? 0 : fail(error);
}

std::int32_t SCP_close(std::int32_t handle) {
    std::shared_ptr<k4onlinx::OnlineHandle> h;
    {
        // Finding and erasing under one lock lets only one of two competing closes win; the other
        // gets K4ONLINX_ERR_BAD_HANDLE.
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.handles.find(handle);
        if (it == t.handles.end())
            return fail(K4ONLINX_ERR_BAD_HANDLE);
        h = it->second;
        t.handles.erase(it);
    }
    h->Close(); // outside the table's lock: the driver's thread may be posting
    return 0;
}

std::int32_t SCP_get_errno() {
    return t_errno;
}

// The settings are consulted at process attach only, so a later change of AsyncEntry or of the
// scenario does not alter this answer.
BOOL K4DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH && asyncEntryWithheld())
        return FALSE;
    return TRUE;
}

} // extern "C"

// Returns a copy, so the caller can go through it while other threads go on sending.
std::vector<K4OnlinxRequest> K4OnlinxRequestLog() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.log;
}

void K4OnlinxClearRequestLog() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.log.clear();
}

// Counts table entries: a handle still being opened is not in yet, and one being closed is already
// out.
int K4OnlinxOpenHandles() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return static_cast<int>(t.handles.size());
}
