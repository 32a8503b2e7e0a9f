// The online link to the bus driver: the request block, the synchronous and asynchronous opens
// through K4ONLINX, sending requests and closing.
#include "__src/flc.h"

#include <cstring>

#include "platform/k4onlinx/K4ONLINX.h"
#include "platform/win/Library.h"
#include "trace/K4otrc.h"

namespace {

// Keeps one driver handle and one reusable request block. The constructor writes the header fields
// that stay the same; Send fills in the three that change and hands the block to the driver. An
// open must have stored a handle before Send or Receive can reach the driver, and Close sets it
// back to -1. An asynchronous open has only begun when it returns 1: its outcome comes later, as
// the answer to the start-result request, and is taken with Receive.
constexpr char kDriverLibrary[] = "K4ONLINX.DLL";
constexpr char kAsyncEntry[] = "SCP_open_async";
using ScpOpenAsyncFn = std::int32_t (*)(const char*);

// The asynchronous open is an entry of newer drivers only: looked up at every open, with the
// library held just for the look-up (the module's own link keeps it loaded).
ScpOpenAsyncFn LookUpAsyncOpen() {
    HMODULE hLib = LoadLibraryA(kDriverLibrary);
    if (hLib == nullptr)
        return nullptr;
    auto fn = reinterpret_cast<ScpOpenAsyncFn>(GetProcAddress(hLib, kAsyncEntry));
    FreeLibrary(hLib);
    return fn;
}

} // namespace

FLC theFlc;

// m_pRequest points into this same object, so a memberwise copy would send the other object's
// block; the class forbids copying.
FLC::FLC() : m_pRequest(m_abRequest) {
    std::memset(m_abRequest, 0, sizeof m_abRequest);
    m_abRequest[scp::kOffHeaderLength] = static_cast<BYTE>(scp::kHeaderLength);
    scp::Put16(m_abRequest, scp::kOffStatusTag, scp::kFirstStatusTag);
    m_abRequest[scp::kOffVersion] = scp::kVersion;
    m_abRequest[scp::kOffPriority] = scp::kPriority;
    m_abRequest[scp::kOffSubsystem] = scp::kSubsystem;
    m_abRequest[scp::kOffOpcode] = scp::kOpcodeRequest;
    scp::Put16(m_abRequest, scp::kOffResponse, scp::kResponseNone);
    // Request data starts right behind the header, and Send counts its nLength bytes from there.
    scp::Put16(m_abRequest, scp::kOffDataOffset, static_cast<std::uint16_t>(scp::kHeaderLength));
}

FLC::~FLC() {
    Close();
}

LONG FLC::Open(int nMode, LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus) {
    K4TRACE(TRC_START, "Open: ", ">> start: Modus %d Gerät '%s' Meldung 0x%X Status %u", nMode,
            lpszLogDevice ? lpszLogDevice : "", wMessage, wStatus);
    LONG nResult = FLC_ERR_OPEN_MODE;
    switch (nMode) {
    case FLC_OPEN_ANY:
        nResult = OpenAsync(lpszLogDevice, hWnd, wMessage, wStatus);
        // Every failure code from OpenAsync leads to the second attempt, not just a missing entry;
        // the caller then sees the result of the synchronous open alone.
        if (nResult != OPEN_ASYNC)
            nResult = OpenSync(lpszLogDevice, hWnd, wMessage, wStatus);
        break;
    case FLC_OPEN_SYNC:
        nResult = OpenSync(lpszLogDevice, hWnd, wMessage, wStatus);
        break;
    case FLC_OPEN_ASYNC:
        nResult = OpenAsync(lpszLogDevice, hWnd, wMessage, wStatus);
        break;
    default:
        K4TRACE(TRC_ANOMALY, "Open: ", "unbekannter Modus %d", nMode);
        break;
    }
    K4TRACE(TRC_RETURN, "Open: ", "<< return: %ld", static_cast<long>(nResult));
    return nResult;
}

LONG FLC::OpenAsync(LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus) {
    K4TRACE(TRC_START, "OpenAsync: ", ">> start: Gerät '%s' Status %u", lpszLogDevice ? lpszLogDevice : "",
            wStatus);
    ScpOpenAsyncFn pOpenAsync = LookUpAsyncOpen();
    if (pOpenAsync == nullptr) {
        K4TRACE(TRC_ANOMALY, "OpenAsync: ", "%s oder %s nicht gefunden", kDriverLibrary, kAsyncEntry);
        return FLC_ERR_ASYNC_OPEN;
    }
    m_hPbDriver = pOpenAsync(lpszLogDevice);
    if (m_hPbDriver < 0) {
        K4TRACE(TRC_ANOMALY, "OpenAsync: ", "SCP_open_async abgelehnt, Fehler 0x%X", SCP_get_errno());
        return FLC_ERR_ASYNC_OPEN;
    }
    // Registered before the request below goes out, so that the driver has the window by the time
    // an answer can arrive.
    if (SetNorixHWndMsg(m_hPbDriver, hWnd, wMessage) < 0) {
        K4TRACE(TRC_ANOMALY, "OpenAsync: ", "SetNorixHWndMsg fehlgeschlagen, Fehler 0x%X", SCP_get_errno());
        return FLC_ERR_REGISTER;
    }
    // The driver's error numbers are positive: a start-result request that was not sent must not
    // count as an open in progress, or the page waits for an answer that never comes.
    const LONG nSend = Send(scp::FDL_GET_START_RESULT, wStatus, 0);
    if (nSend != 0) {
        K4TRACE(TRC_ANOMALY, "OpenAsync: ", "Anfrage Startergebnis nicht gesendet: %ld",
                static_cast<long>(nSend));
        // Send's positive error numbers would clash with the open results: an error 1 returned as
        // it is would read as OPEN_ASYNC. So 1 becomes -7, while a negative number passes through.
        return nSend < 0 ? nSend : FLC_ERR_START_SEND;
    }
    K4TRACE(TRC_RETURN, "OpenAsync: ", "<< return: OPEN_ASYNC Handle %ld", static_cast<long>(m_hPbDriver));
    return OPEN_ASYNC;
}

// Here the return of SCP_open is itself the outcome, so no start-result request follows as in
// OpenAsync.
LONG FLC::OpenSync(LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus) {
    K4TRACE(TRC_START, "OpenSync: ", ">> start: Gerät '%s'", lpszLogDevice ? lpszLogDevice : "");
    m_hPbDriver = SCP_open(lpszLogDevice);
    if (m_hPbDriver < 0) {
        K4TRACE(TRC_ANOMALY, "OpenSync: ", "SCP_open abgelehnt, Fehler 0x%X", SCP_get_errno());
        return FLC_ERR_SYNC_OPEN;
    }
    if (hWnd != nullptr && SetNorixHWndMsg(m_hPbDriver, hWnd, wMessage) < 0) {
        K4TRACE(TRC_ANOMALY, "OpenSync: ", "SetNorixHWndMsg fehlgeschlagen, Fehler 0x%X", SCP_get_errno());
        return FLC_ERR_REGISTER;
    }
    K4TRACE(TRC_RETURN, "OpenSync: ", "<< return: OPEN_SYNC Handle %ld", static_cast<long>(m_hPbDriver));
    return OPEN_SYNC;
}

// nLength counts the data bytes behind the header, which the caller puts into m_abRequest
// beforehand; header and data together must fit scp::kBlockSize. With nLength 0, as OpenAsync
// calls it, the header goes out alone.
LONG FLC::Send(WORD nServiceCode, WORD nStatus, WORD nLength) {
    K4TRACE(TRC_START, "Send: ", ">> start: Dienst 0x%X Status %u Länge %u", nServiceCode, nStatus, nLength);
    scp::Put16(m_abRequest, scp::kOffStatusTag, nStatus);
    scp::Put16(m_abRequest, scp::kOffDataLength, nLength);
    scp::Put16(m_abRequest, scp::kOffService, nServiceCode);
    const auto nTotal = static_cast<std::uint16_t>(nLength + scp::kHeaderLength);
    if (SCP_send(m_hPbDriver, nTotal, m_pRequest) < 0) {
        // Fetched once, so that the trace and the caller get the same number.
        const LONG nError = SCP_get_errno();
        K4TRACE(TRC_ANOMALY, "Send: ", "SCP_send fehlgeschlagen, Fehler 0x%lX", static_cast<long>(nError));
        return nError;
    }
    K4TRACE(TRC_RETURN, "Send: ", "<< return: 0");
    return 0;
}

void FLC::Close() {
    K4TRACE(TRC_START, "Close: ", ">> start: Handle %ld", static_cast<long>(m_hPbDriver));
    // Handle 0 counts as open, only negative ones as closed. With -1 stored afterwards, the
    // destructor's Close does not close the handle again after an explicit one.
    if (m_hPbDriver >= 0)
        SCP_close(m_hPbDriver);
    m_hPbDriver = -1;
    K4TRACE(TRC_RETURN, "Close: ", "<< return");
}

LONG FLC::Receive(BYTE* pBuffer, WORD* pwLength) {
    K4TRACE(TRC_START, "Receive: ", ">> start: Handle %ld", static_cast<long>(m_hPbDriver));
    const LONG nResult =
        SCP_receive(m_hPbDriver, 0, pwLength, static_cast<std::uint16_t>(scp::kBlockSize), pBuffer);
    if (nResult < 0)
        K4TRACE(TRC_ANOMALY, "Receive: ", "SCP_receive fehlgeschlagen, Fehler 0x%X", SCP_get_errno());
    // *pwLength is read here after a failure too, so pwLength must not be null.
    K4TRACE(TRC_RETURN, "Receive: ", "<< return: %ld, Länge %u", static_cast<long>(nResult), *pwLength);
    return nResult;
}
