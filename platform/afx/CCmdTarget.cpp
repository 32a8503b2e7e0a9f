// CCmdTarget: the root message map and the table walk from the most derived class upwards.
#include "platform/afx/CCmdTarget.h"

#include "platform/afx/UiHost.h"

// Ends the chain of message maps with an empty table whose base pointer is null. FindMessageEntry
// starts at the virtual GetMessageMap and follows the base pointers up to here; OnCmdMsg uses it
// to find and run a WM_COMMAND handler.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // The inner loop stops on nSig alone, so each table needs its end entry. The first match
        // wins, which lets a derived class hide a base entry.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage == nMessage && e->nCode == nCode && e->nID <= nID && nID <= e->nLastID)
                return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e)
        return FALSE;
    // Packs id and code as WM_COMMAND does, so a range handler can read the id back from the low
    // word.
    LRESULT r = e->pfn(this, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)), 0);
    return e->nSig == AfxSig_bv ? (r ? TRUE : FALSE) : TRUE;
}

void CCmdTarget::BeginWaitCursor() {
    if (UiHost* host = AfxGetUiHost())
        host->BeginWaitCursor();
}

void CCmdTarget::EndWaitCursor() {
    if (UiHost* host = AfxGetUiHost())
        host->EndWaitCursor();
}
