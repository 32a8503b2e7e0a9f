// The event log in its Win32 shape, written to syslog(3) with the event source as ident.
// K4_EVENT_LOG names a file that takes the events instead ("SOURCE: message" lines), for tests.
#pragma once

#include "win32.h"

HANDLE RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
// The message is the event id in hex followed by the strings, separated by blanks.
BOOL ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, void* lpUserSid,
                  WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData);
BOOL DeregisterEventSource(HANDLE hEventLog);
