// The online link to the bus driver: the module keeps a single one, constructed when the module is
// loaded (before the application object) and destroyed when it is unloaded, which closes the driver.
#pragma once

#include "platform/k4onlinx/ScpBlock.h"
#include "platform/win/win32.h"

// Results of the opens
constexpr LONG OPEN_SYNC = 0;
constexpr LONG OPEN_ASYNC = 1;
constexpr LONG FLC_ERR_SYNC_OPEN = -1;  // SCP_open refused
constexpr LONG FLC_ERR_REGISTER = -6;   // the window message could not be registered
constexpr LONG FLC_ERR_START_SEND = -7; // the start-result request was not sent
constexpr LONG FLC_ERR_ASYNC_OPEN = -8; // no asynchronous entry, or SCP_open_async refused
constexpr LONG FLC_ERR_OPEN_MODE = -10; // an open mode other than 0, 1, 2
// Open modes
constexpr int FLC_OPEN_ANY = 0;
constexpr int FLC_OPEN_SYNC = 1;
constexpr int FLC_OPEN_ASYNC = 2;

class FLC {
public:
    FLC();
    ~FLC();
    FLC(const FLC&) = delete;
    FLC& operator=(const FLC&) = delete;

    LONG Open(int nMode, LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus);
    LONG OpenAsync(LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus);
    LONG OpenSync(LPCSTR lpszLogDevice, HWND hWnd, WORD wMessage, WORD wStatus);
    // 0 when the driver took the request, else its error number.
    LONG Send(WORD nServiceCode, WORD nStatus, WORD nLength);
    void Close();
    // Takes a waiting confirmation into pBuffer (scp::kBlockSize bytes); *pwLength = 0 when none.
    // Negative when the driver could not deliver.
    LONG Receive(BYTE* pBuffer, WORD* pwLength);

    BYTE m_abRequest[scp::kBlockSize];
    BYTE* m_pRequest;
    LONG m_hPbDriver = -1;
};

// The module's link object.
extern FLC theFlc;
