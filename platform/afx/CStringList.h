// CStringList: the dialog library's list of texts, walked with POSITION values.
#pragma once

#include "platform/afx/CString.h"

// An opaque iterator position; nullptr is the end of the list.
struct __POSITION;
using POSITION = __POSITION*;

class CStringList {
public:
    CStringList() = default;
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;
    ~CStringList();

    int GetCount() const { return m_count; }
    int GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_count == 0; }

    POSITION AddHead(const char* psz);
    POSITION AddTail(const char* psz);
    void AddTail(const CStringList& other);
    CString& GetHead();
    CString& GetTail();
    CString RemoveHead();
    CString RemoveTail();
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Returns the element at pos and moves pos to the next one (nullptr after the last).
    CString& GetNext(POSITION& pos);
    const CString& GetNext(POSITION& pos) const;
    CString& GetPrev(POSITION& pos);
    CString& GetAt(POSITION pos);
    const CString& GetAt(POSITION pos) const;
    void SetAt(POSITION pos, const char* psz);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, const char* psz);
    POSITION InsertAfter(POSITION pos, const char* psz);
    // Case-sensitive search from after startAfter (nullptr: from the head).
    POSITION Find(const char* psz, POSITION startAfter = nullptr) const;
    POSITION FindIndex(int nIndex) const;

private:
    struct Node {
        CString value;
        Node* prev = nullptr;
        Node* next = nullptr;
    };
    static Node* node(POSITION pos) { return reinterpret_cast<Node*>(pos); }
    static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    POSITION link(Node* n, Node* before);

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};
