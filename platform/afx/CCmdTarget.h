// CCmdTarget and message maps: each class owns a static table from (message, notification code,
// control id) to a handler; dispatch walks the tables from the object's class up to CCmdTarget.
#pragma once

#include "platform/afx/CObject.h"

// Turns macro lines in a class into a static table of handler entries and links that table to the
// one of its base class. A lookup starts at the object's most derived table and goes upwards until
// message, code and id match; the entry's thunk then casts the target and calls the member. nSig
// tells the dispatcher what the thunk's result means. DECLARE_MESSAGE_MAP belongs in the class,
// and BEGIN_MESSAGE_MAP and END_MESSAGE_MAP enclose the entries in one source file.
class CCmdTarget;
// A forward declaration is enough here, but the scroll macros call CWnd::FromHandle, so a file
// that expands them needs the full class.
class CWnd;

// A handler entry calls the member through a small thunk generated in the class's own scope, so
// that each handler keeps its exact signature and private handlers stay private.
using AFX_THUNK = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

// Message and code must match exactly, while the id may lie anywhere from nID to nLastID, both
// included. An entry for one control has the two ids equal. The order of the fields matters
// because the macros fill them by position.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage; // WM_COMMAND, WM_TIMER, ... ; 0 ends the table
    UINT nCode;    // notification code for WM_COMMAND / reflected entries
    UINT nID;      // first control id
    UINT nLastID;  // last control id (ranges)
    int nSig;      // AfxSig_*: how the result of the thunk is used
    // Null only in the end entry, which the lookup never returns.
    AFX_THUNK pfn;
};

// One class's link in the chain. The tables are static, so pointers to them and to their entries
// stay valid between calls.
struct AFX_MSGMAP {
    // A function rather than a pointer to the map, so the base table is built when the walk first
    // reaches it, whatever the order of static initialisation. Null marks the root and ends the
    // walk.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// AfxSig_end has to differ from the signature of every real entry, since the lookup loop stops at
// it. OnCmdMsg tests only for AfxSig_bv and reports any other match as handled.
enum AfxSig : int {
    AfxSig_end = 0,
    AfxSig_vv,  // void handler: the message counts as handled
    AfxSig_bv,  // BOOL handler: its result is the handled flag (reflect _EX) or the LRESULT
    AfxSig_lwl, // LRESULT handler(WPARAM, LPARAM)
};

// Message ids used only inside message maps for notifications reflected back to the child.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Holds no data of its own; what a target handles is decided by its class's tables. Handler thunks
// receive a pointer to this type and cast it down to the class that owns the entry.
class CCmdTarget : public CObject {
public:
    CCmdTarget() = default;
    ~CCmdTarget() override = default;

    // WM_COMMAND routing by (id, code): TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    // Finds the entry for (message, code, id) in this object's maps, most derived first.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;

    // Both calls go to the UI host and do nothing when there is none.
    void BeginWaitCursor();
    void EndWaitCursor();
    // Does nothing: neither the host nor any state is touched.
    void RestoreWaitCursor() {}

protected:
    // The static function names one class's own table, which derived maps need for their base
    // link. The virtual one picks the table of the object's real class, where a lookup begins.
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

// Leaves the access level at private, so members declared after it are private unless a new access
// label follows.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                            \
    const AFX_MSGMAP* GetMessageMap() const override;                                                        \
                                                                                                             \
private:

// Opens the body of GetThisMessageMap and its entry array, so only entry macros may stand between
// this and END_MESSAGE_MAP. baseClass should be the nearest base that has a map: naming a higher
// one skips the handlers in between. The two aliases let the entry macros and the end macro work
// without being given the class names again.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetMessageMap() const {                                                      \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Adds the end entry, closes the array and links it to the base table. An empty map is valid too:
// it holds just this entry, and lookups go straight on to the base class.
#define END_MESSAGE_MAP()                                                                                    \
    { 0, 0, 0, 0, AfxSig_end, nullptr }                                                                      \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]};            \
    return &messageMap;                                                                                      \
    }

// An unchecked cast. It holds because an entry is reached only through the tables of the target's
// own class or its bases. ThisClass comes from BEGIN_MESSAGE_MAP, so the macro works only inside a
// map.
#define AFX_THIS(p) static_cast<ThisClass*>(p)

// WM_COMMAND entries. Handlers are named without the class: ON_BN_CLICKED(IDC_GO, OnGo).
#define ON_CONTROL(code, id, memberFxn)                                                                      \
    {WM_COMMAND,                                                                                             \
     static_cast<UINT>(code),                                                                                \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(id),                                                                                  \
     AfxSig_vv,                                                                                              \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                          \
         AFX_THIS(p)->memberFxn();                                                                           \
         return TRUE;                                                                                        \
     }},
// Uses notification code 0, which is also the value of BN_CLICKED, so for the same id this gives
// the same entry as ON_BN_CLICKED and the earlier of the two in a table wins.
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
// One handler serves all ids from id to idLast and receives the actual one. With a range of 100 to
// 109 and a command from 103, OnCmdMsg puts 103 into the low word and the handler is called with
// 103. Ids must fit into 16 bits to survive this. Only code 0 matches, so other notifications from
// these controls pass by.
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                              \
    {WM_COMMAND,                                                                                             \
     0,                                                                                                      \
     static_cast<UINT>(id),                                                                                  \
     static_cast<UINT>(idLast),                                                                              \
     AfxSig_vv,                                                                                              \
     [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {                                                        \
         AFX_THIS(p)->memberFxn(static_cast<UINT>(LOWORD(w)));                                               \
         return TRUE;                                                                                        \
     }},
// This and the following shorthands fix the notification code and take a handler without
// arguments. The thunk drops wParam and lParam, so a handler shared by several controls cannot
// tell from its call which one sent the notification.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
// Codes are compared together with the id, so one control can have separate entries for change,
// focus gained and focus lost.
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
// Combo boxes and list boxes have code sets of their own; an entry with the wrong family's macro
// may compile and yet match a different notification or none.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)

// Notifications the parent reflects back to the control itself (handled there: the parent's own
// entry does not run; the _EX form lets the parent run too when the handler returns FALSE).
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    {WM_COMMAND + WM_REFLECT_BASE,                                                                           \
     static_cast<UINT>(code),                                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSig_vv,                                                                                              \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                                                          \
         AFX_THIS(p)->memberFxn();                                                                           \
         return TRUE;                                                                                        \
     }},
// The thunk reduces the handler's result to TRUE or FALSE, and AfxSig_bv marks it as the handled
// flag. The message number is WM_COMMAND plus the reflect base, 0x0111 + 0xBC00 = 0xBD11, which
// keeps these entries apart from the commands that the control's own class handles as a parent.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                               \
    {WM_COMMAND + WM_REFLECT_BASE,                                                                           \
     static_cast<UINT>(code),                                                                                \
     0,                                                                                                      \
     0,                                                                                                      \
     AfxSig_bv,                                                                                              \
     [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT { return AFX_THIS(p)->memberFxn() ? TRUE : FALSE; }},
// No id is given because the control handles its own notification: the entry stores id 0, so the
// lookup for a reflected message has to pass 0 as well. These shorthands build on the plain form,
// whose handler returns nothing and thus cannot hand the notification on to the parent.
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_CBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(CBN_SELCHANGE, memberFxn)
#define ON_LBN_SELCHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(LBN_SELCHANGE, memberFxn)
#define ON_EN_CHANGE_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_CHANGE, memberFxn)
#define ON_EN_KILLFOCUS_REFLECT(memberFxn) ON_CONTROL_REFLECT(EN_KILLFOCUS, memberFxn)

// Any message: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn)                                                                       \
    {static_cast<UINT>(message), 0, 0, 0, AfxSig_lwl, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {     \
         return AFX_THIS(p)->memberFxn(w, l);                                                                \
     }},

// Window messages with their cracked handlers (the names the dialog library uses).
#define ON_WM_TIMER()                                                                                        \
    {WM_TIMER, 0, 0, 0, AfxSig_vv, [](CCmdTarget* p, WPARAM w, LPARAM) -> LRESULT {                          \
         AFX_THIS(p)->OnTimer(static_cast<UINT_PTR>(w));                                                     \
         return 0;                                                                                           \
     }},
// Like the other ON_WM_ macros it takes no handler name: the class must have a member called
// exactly OnDestroy. The entry has code 0 and id 0, so a lookup for a window message must pass
// both as 0.
#define ON_WM_DESTROY()                                                                                      \
    {WM_DESTROY, 0, 0, 0, AfxSig_vv, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                          \
         AFX_THIS(p)->OnDestroy();                                                                           \
         return 0;                                                                                           \
     }},
// Marked as a void handler, so the message counts as handled whatever OnClose decides to do.
#define ON_WM_CLOSE()                                                                                        \
    {WM_CLOSE, 0, 0, 0, AfxSig_vv, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                            \
         AFX_THIS(p)->OnClose();                                                                             \
         return 0;                                                                                           \
     }},
// The answer itself matters here, hence AfxSig_bv: on the platform FALSE objects to the end of the
// session. Any non-zero result is passed on as TRUE.
#define ON_WM_QUERYENDSESSION()                                                                              \
    {WM_QUERYENDSESSION, 0, 0, 0, AfxSig_bv, [](CCmdTarget* p, WPARAM, LPARAM) -> LRESULT {                  \
         return AFX_THIS(p)->OnQueryEndSession() ? TRUE : FALSE;                                             \
     }},
// Splits wParam into the scroll code (low word) and the position (high word), so a position
// arrives with 16 bits, 0 to 65535. lParam carries the handle of the scrolling control and is
// turned into a CWnd pointer for the handler.
#define ON_WM_VSCROLL()                                                                                      \
    {WM_VSCROLL, 0, 0, 0, AfxSig_vv, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                      \
         AFX_THIS(p)->OnVScroll(LOWORD(w), HIWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)));          \
         return 0;                                                                                           \
     }},
// Unpacks its arguments just as the vertical form does; only the message and the member name
// differ.
#define ON_WM_HSCROLL()                                                                                      \
    {WM_HSCROLL, 0, 0, 0, AfxSig_vv, [](CCmdTarget* p, WPARAM w, LPARAM l) -> LRESULT {                      \
         AFX_THIS(p)->OnHScroll(LOWORD(w), HIWORD(w), CWnd::FromHandle(reinterpret_cast<HWND>(l)));          \
         return 0;                                                                                           \
     }},
// lParam is the address of the sender's HELPINFO, passed through without a copy, so the handler
// should not keep the pointer after it returns. Its BOOL result becomes the thunk's result.
#define ON_WM_HELPINFO()                                                                                     \
    {WM_HELP, 0, 0, 0, AfxSig_bv, [](CCmdTarget* p, WPARAM, LPARAM l) -> LRESULT {                           \
         return AFX_THIS(p)->OnHelpInfo(reinterpret_cast<HELPINFO*>(l)) ? TRUE : FALSE;                      \
     }},
