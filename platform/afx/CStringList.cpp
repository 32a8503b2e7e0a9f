// CStringList: a doubly linked list whose node addresses are the POSITION values.
#include "platform/afx/CStringList.h"

// Keeps texts in a chain of heap nodes and hands out a node's address as its position, so a
// position stays usable until that node is removed. Insertions go through link and single removals
// through RemoveAt; between them they keep both end pointers and the count in step. Walks read the
// neighbour pointers, and a null position marks the end. The list owns its nodes and deletes the
// remaining ones here.
CStringList::~CStringList() {
    RemoveAll();
}

// A null before means append: in the list A, B the new node gets B as prev, and m_tail moves to
// it. Where a neighbour is absent, m_head or m_tail is written instead.
POSITION CStringList::link(Node* n, Node* before) {
    n->next = before;
    n->prev = before ? before->prev : m_tail;
    (n->prev ? n->prev->next : m_head) = n;
    (before ? before->prev : m_tail) = n;
    ++m_count;
    return pos(n);
}

POSITION CStringList::AddHead(const char* psz) {
    return link(new Node{CString(psz)}, m_head);
}
POSITION CStringList::AddTail(const char* psz) {
    return link(new Node{CString(psz)}, nullptr);
}

void CStringList::AddTail(const CStringList& other) {
    for (Node* n = other.m_head; n; n = n->next)
        AddTail(n->value);
}

CString& CStringList::GetHead() {
    return m_head->value;
}
CString& CStringList::GetTail() {
    return m_tail->value;
}

CString CStringList::RemoveHead() {
    // The text is copied first because RemoveAt deletes the node that holds it.
    CString v = m_head->value;
    RemoveAt(pos(m_head));
    return v;
}

CString CStringList::RemoveTail() {
    CString v = m_tail->value;
    RemoveAt(pos(m_tail));
    return v;
}

void CStringList::RemoveAll() {
    for (Node* n = m_head; n;) {
        // The successor must be read before the node is deleted.
        Node* next = n->next;
        delete n;
        n = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}

POSITION CStringList::GetHeadPosition() const {
    return pos(m_head);
}
POSITION CStringList::GetTailPosition() const {
    return pos(m_tail);
}

CString& CStringList::GetNext(POSITION& p) {
    Node* n = node(p);
    p = pos(n->next);
    return n->value;
}

const CString& CStringList::GetNext(POSITION& p) const {
    Node* n = node(p);
    p = pos(n->next);
    return n->value;
}

CString& CStringList::GetPrev(POSITION& p) {
    Node* n = node(p);
    p = pos(n->prev);
    return n->value;
}

CString& CStringList::GetAt(POSITION p) {
    return node(p)->value;
}
const CString& CStringList::GetAt(POSITION p) const {
    return node(p)->value;
}
void CStringList::SetAt(POSITION p, const char* psz) {
    node(p)->value = psz;
}

void CStringList::RemoveAt(POSITION p) {
    Node* n = node(p);
    if (!n)
        return;
    (n->prev ? n->prev->next : m_head) = n->next;
    (n->next ? n->next->prev : m_tail) = n->prev;
    delete n;
    --m_count;
}

// A null position inserts at the head; in InsertAfter it appends at the tail.
POSITION CStringList::InsertBefore(POSITION p, const char* psz) {
    return link(new Node{CString(psz)}, p ? node(p) : m_head);
}

POSITION CStringList::InsertAfter(POSITION p, const char* psz) {
    return link(new Node{CString(psz)}, p ? node(p)->next : nullptr);
}

POSITION CStringList::Find(const char* psz, POSITION startAfter) const {
    for (Node* n = startAfter ? node(startAfter)->next : m_head; n; n = n->next) {
        if (n->value == psz)
            return pos(n);
    }
    return nullptr;
}

// Index 0 is the head; an index at or past the count runs off the chain and gives null.
POSITION CStringList::FindIndex(int nIndex) const {
    if (nIndex < 0)
        return nullptr;
    Node* n = m_head;
    while (n && nIndex-- > 0)
        n = n->next;
    return pos(n);
}
