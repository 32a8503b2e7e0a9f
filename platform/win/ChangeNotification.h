// Change notifications for one file: a waitable handle that is signalled when something happens
// to the file's names or its owner and mode, so that a writer keeping the file open need not look
// the name up before every line.
#pragma once

#include "NamedObject.h"
#include "win32.h"

// Beyond Win32 (FindFirstChangeNotificationA watches a folder): a notification for the file the
// name stands for now. It is signalled when that file is removed, moved, replaced at its name by
// another one, given a second name, or gets another owner or mode; not when it is written or
// shortened. A caller that opened the file by the same name compares the name with its handle
// once after this call: a change made before the call is not reported. INVALID_HANDLE_VALUE when
// the system cannot watch (for example the user's limit of watches is reached).
HANDLE K4FindFileChangeNotification(LPCSTR lpFileName);
// A reported change stays reported: a caller that has looked makes a new notification.
BOOL FindCloseChangeNotification(HANDLE hChangeHandle);

// WaitForSingleObject on a notification (called by it): WAIT_OBJECT_0 while a change is
// reported. A notification made before this process was forked is signalled in the child, which
// shares the parent's record of changes and so must not rely on it.
DWORD K4WaitForChangeNotification(K4KernelObject* pObject, DWORD dwMilliseconds);
