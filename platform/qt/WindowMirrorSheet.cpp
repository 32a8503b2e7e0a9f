// WindowMirror, its sheet and order side: a property sheet's tab row and page frame, the tab
// order of a window's children, and which field a label's mnemonic leads to.
#include "platform/qt/WindowMirror.h"

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QTabBar>

#include "platform/afx/CPropertySheet.h"
#include "platform/qt/ModelDialog.h"
#include "platform/qt/SheetFrame.h"
#include "platform/qt/WindowMirrorParts.h"

namespace qthost {

using mirror::model;
using mirror::qs;

namespace {
// The sheet's own layout in the model: margin, tab row and the gap to the button row.
constexpr int kSheetMargin = 7;
constexpr int kSheetTabHeight = 22;
constexpr int kSheetButtonRow = 7 + 23 + 7;
} // namespace

void WindowMirror::syncSheet(HWND hwnd) {
    auto it = m_entries.find(hwnd);
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
    if (it == m_entries.end() || !sheet || !it->second.widget)
        return;
    Entry& e = it->second;
    QWidget* w = e.widget;
    SyncScope syncing(m_syncing);
    if (!e.tabs) {
        e.frame = new SheetFrame(w);
        e.frame->setObjectName("sheet-frame");
        e.tabs = new QTabBar(w);
        e.tabs->setObjectName("sheet-tabs");
        e.tabs->setDrawBase(false);
        e.tabs->setExpanding(false);
        e.tabs->setUsesScrollButtons(true);
        QObject::connect(e.tabs.data(), &QTabBar::currentChanged, w, [this, hwnd, w](int index) {
            if (m_syncing)
                return;
            if (auto* dialog = dynamic_cast<ModelDialog*>(w))
                dialog->ShowPage(index);
            syncSheet(hwnd);
        });
    }
    const int width = w->width();
    const int height = w->height();
    // The sheet's own layout, in the same units as its pages.
    const int marginX = static_cast<int>(std::lround(kSheetMargin * m_scaleX));
    const int marginY = static_cast<int>(std::lround(kSheetMargin * m_scaleY));
    const int tabHeight = static_cast<int>(std::lround(kSheetTabHeight * m_scaleY));
    const int buttonRow = static_cast<int>(std::lround(kSheetButtonRow * m_scaleY));
    e.frame->setGeometry(marginX, marginY + tabHeight - 1, width - 2 * marginX,
                         height - buttonRow - marginY - tabHeight + 1);
    e.frame->lower();
    e.frame->show();
    QTabBar* tabs = e.tabs;
    const int n = sheet->GetPageCount();
    while (tabs->count() > n)
        tabs->removeTab(tabs->count() - 1);
    for (int i = 0; i < n; ++i) {
        CPropertyPage* page = sheet->GetPage(i);
        const QString title = qs(page ? page->GetTitle().GetString() : "");
        if (i < tabs->count()) {
            if (tabs->tabText(i) != title)
                tabs->setTabText(i, title);
        } else {
            tabs->addTab(title);
        }
    }
    tabs->setCurrentIndex(sheet->GetActiveIndex());
    tabs->setGeometry(marginX + 2, marginY, width - 2 * marginX - 4, tabHeight);
    tabs->setEnabled(!(model().Find(hwnd)->style & WS_DISABLED));
    tabs->raise();
    tabs->show();
}

void WindowMirror::syncOrder(HWND parent) {
    afx::WindowState* p = model().Find(parent);
    if (!p)
        return;
    // Tab order follows the model's child order; group boxes stay behind what they frame.
    QWidget* prev = nullptr;
    for (HWND c : p->children) {
        QWidget* w = WidgetOf(c);
        if (!w)
            continue;
        auto it = m_entries.find(c);
        if (it->second.kind == Kind::GroupBox || it->second.kind == Kind::Frame)
            w->lower();
        if (prev && w->focusPolicy() != Qt::NoFocus)
            QWidget::setTabOrder(prev, w);
        if (w->focusPolicy() != Qt::NoFocus)
            prev = w;
    }
    auto it = m_entries.find(parent);
    if (it != m_entries.end() && it->second.frame)
        it->second.frame->lower();
    setBuddies(parent);
}

void WindowMirror::setBuddies(HWND parent) {
    // A label's mnemonic moves to the next control after it that takes the focus, as the
    // platform's dialog manager finds it.
    afx::WindowState* p = model().Find(parent);
    if (!p)
        return;
    for (std::size_t i = 0; i < p->children.size(); ++i) {
        auto it = m_entries.find(p->children[i]);
        if (it == m_entries.end() || it->second.kind != Kind::Label || !it->second.widget)
            continue;
        QWidget* buddy = nullptr;
        for (std::size_t j = i + 1; j < p->children.size() && !buddy; ++j) {
            auto next = m_entries.find(p->children[j]);
            if (next == m_entries.end() || !next->second.widget)
                continue;
            const Kind k = next->second.kind;
            if (k == Kind::Label || k == Kind::GroupBox || k == Kind::Frame)
                continue;
            buddy = next->second.widget;
        }
        auto* label = static_cast<QLabel*>(it->second.widget.data());
        if (label->buddy() != buddy) {
            label->setBuddy(buddy);
            sync(p->children[i]);
        }
    }
}

} // namespace qthost
