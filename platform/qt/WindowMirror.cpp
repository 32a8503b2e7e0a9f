// WindowMirror: builds a widget for each window the model creates, places the program's windows
// and hands the model's events on (the copy of a window's state into its widget is in
// WindowMirrorSync.cpp, the input side in WindowMirrorInput.cpp, the sheets' tab row and the tab
// order in WindowMirrorSheet.cpp).
#include "platform/qt/WindowMirror.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QWindow>

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CPropertySheet.h"
#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"
#include "platform/qt/AnimationView.h"
#include "platform/qt/ModelDialog.h"
#include "platform/qt/ModelInputGate.h"
#include "platform/qt/ModelPushButton.h"
#include "platform/qt/SheetFrame.h"
#include "platform/qt/SpinArrows.h"
#include "platform/qt/WindowMirrorParts.h"

namespace qthost {

using mirror::model;
using mirror::qs;
using namespace mirror::style;

WindowMirror::WindowMirror() : m_font(QApplication::font()) {
    // The desktop's font at the desktop's size, as the program's own windows use it. The templates
    // are laid out in dialog units; as the platform does, a dialog unit follows the dialog font:
    // a quarter of its average character width across, an eighth of its height down. The model
    // keeps its rectangles in its own fixed units, so they are scaled here.
    const QFontMetrics fm(m_font);
    const int letters = fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (letters / 26 + 1) / 2; // the platform's rounding of the average width
    const int baseY = fm.height();
    if (baseX > 0 && baseY > 0) {
        m_scaleX = static_cast<double>(baseX) / afx::kBaseUnitX;
        m_scaleY = static_cast<double>(baseY) / afx::kBaseUnitY;
    }
}

QRect WindowMirror::ToScreen(const RECT& r) const {
    // Each edge scaled on its own, so that controls that touch in the template touch here.
    const int left = static_cast<int>(std::lround(r.left * m_scaleX));
    const int top = static_cast<int>(std::lround(r.top * m_scaleY));
    const int right = static_cast<int>(std::lround(r.right * m_scaleX));
    const int bottom = static_cast<int>(std::lround(r.bottom * m_scaleY));
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

QRect WindowMirror::ScreenRect(HWND hwnd) const {
    afx::WindowState* s = model().Find(hwnd);
    return s ? ToScreen(s->rect) : QRect();
}

WindowMirror::~WindowMirror() {
    for (auto& [h, e] : m_entries) {
        if (e.kind == Kind::TopLevel && e.widget)
            delete e.widget.data();
    }
}

QWidget* WindowMirror::WidgetOf(HWND hwnd) const {
    auto it = m_entries.find(hwnd);
    return it == m_entries.end() ? nullptr : it->second.widget.data();
}

QTabBar* WindowMirror::TabsOf(HWND sheet) const {
    auto it = m_entries.find(sheet);
    return it == m_entries.end() ? nullptr : it->second.tabs.data();
}

QWidget* WindowMirror::WindowFor(HWND hwnd) const {
    for (afx::WindowState* s = model().Find(hwnd); s; s = model().Find(s->parent)) {
        if (!s->parent) {
            QWidget* w = WidgetOf(s->hwnd);
            return w ? w->window() : nullptr;
        }
    }
    return nullptr;
}

void WindowMirror::Adopt(HWND hwnd, QWidget* widget) {
    Entry& e = m_entries[hwnd];
    if (e.kind == Kind::TopLevel && e.widget && e.widget != widget)
        delete e.widget.data();
    e = Entry{};
    e.widget = widget;
    e.kind = Kind::Adopted;
    widget->winId(); // its platform window, which sees all of its input first
    if (QWindow* window = widget->windowHandle())
        window->installEventFilter(new ModelInputGate(hwnd, widget));
    sync(hwnd);
}

WindowMirror::Kind WindowMirror::kindOf(const std::string& c, DWORD style, bool topLevel) {
    if (topLevel)
        return Kind::TopLevel;
    if (c == "Button") {
        switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
            return Kind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return Kind::RadioButton;
        case BS_GROUPBOX:
            return Kind::GroupBox;
        default:
            return Kind::PushButton;
        }
    }
    if (c == "Edit")
        return (style & ES_MULTILINE) ? Kind::MultiLineEdit : Kind::Edit;
    if (c == "ComboBox")
        return Kind::ComboBox;
    if (c == "ListBox")
        return Kind::ListBox;
    if (c == "Static") {
        const DWORD type = style & kStaticTypeMask;
        if ((type >= SS_BLACKRECT && type <= 9) || type == SS_ETCHEDHORZ || type == kStaticEtchedVert ||
            type == kStaticEtchedFrame)
            return Kind::Frame;
        return Kind::Label;
    }
    if (c == "msctls_updown32")
        return Kind::Spin;
    if (c == "msctls_progress32")
        return Kind::Progress;
    if (c == "SysAnimate32")
        return Kind::Animation;
    if (c == "#32770")
        return Kind::Page;
    return Kind::Other;
}

void WindowMirror::create(HWND hwnd) {
    afx::WindowState* s = model().Find(hwnd);
    if (!s)
        return;
    QWidget* parent = nullptr;
    if (s->parent) {
        parent = WidgetOf(s->parent);
        if (!parent)
            return; // under a window that is not mirrored
    }
    Entry e;
    e.kind = kindOf(s->className, s->style, s->parent == nullptr);
    QWidget* w = nullptr;
    switch (e.kind) {
    case Kind::TopLevel: {
        // Parentless, so that disabling the owner (as a modal run does) leaves this one alone.
        auto* d = new ModelDialog(hwnd, nullptr);
        d->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
        d->setFont(m_font);
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        w = d;
        break;
    }
    case Kind::Page:
    case Kind::Other:
        w = new QWidget(parent);
        break;
    case Kind::PushButton:
        w = new ModelPushButton(parent);
        break;
    case Kind::CheckBox:
        w = new QCheckBox(parent);
        break;
    case Kind::RadioButton: {
        auto* r = new QRadioButton(parent);
        r->setAutoExclusive(false); // the model keeps the group
        w = r;
        break;
    }
    case Kind::GroupBox:
        w = new QGroupBox(parent);
        w->setAttribute(Qt::WA_TransparentForMouseEvents); // it only frames its neighbours
        break;
    case Kind::Edit:
        w = new QLineEdit(parent);
        break;
    case Kind::MultiLineEdit:
        w = new QPlainTextEdit(parent);
        break;
    case Kind::ComboBox:
        w = new QComboBox(parent);
        break;
    case Kind::ListBox:
        w = new QListWidget(parent);
        break;
    case Kind::Label: {
        auto* l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        l->setContentsMargins(0, 0, 0, 0);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = l;
        break;
    }
    case Kind::Frame:
        w = new QFrame(parent);
        break;
    case Kind::Spin:
        w = new SpinArrows(parent);
        break;
    case Kind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        w = p;
        break;
    }
    case Kind::Animation:
        w = new AnimationView(parent);
        break;
    case Kind::Adopted:
        return;
    }
    w->setObjectName(QString("hwnd-%1-id-%2").arg(reinterpret_cast<quintptr>(hwnd), 0, 16).arg(s->id));
    e.widget = w;
    auto& slot = m_entries[hwnd];
    slot = e;
    connectInput(hwnd, slot);
    sync(hwnd);
    if (s->parent)
        syncOrder(s->parent);
}

void WindowMirror::destroy(HWND hwnd) {
    auto it = m_entries.find(hwnd);
    if (it == m_entries.end())
        return;
    Entry e = it->second;
    m_entries.erase(it);
    if (e.kind == Kind::Adopted || !e.widget)
        return;
    // Later, not now: the widget may be the one whose signal led here.
    e.widget->hide();
    e.widget->deleteLater();
}

QWidget* WindowMirror::ownerWindow(HWND hwnd) const {
    // The model's owner; else, as the platform finds the owner of a dialog without one, the
    // program's window that waits for it, or the window that was active.
    afx::WindowState* s = model().Find(hwnd);
    if (QWidget* owner = s ? WindowFor(s->owner) : nullptr)
        return owner;
    for (const auto& [h, other] : m_entries) {
        afx::WindowState* o = model().Find(h);
        if (other.kind == Kind::Adopted && other.widget && other.widget->isVisible() && o &&
            (o->style & WS_DISABLED))
            return other.widget->window();
    }
    QWidget* active = QApplication::activeWindow();
    return active && active != WidgetOf(hwnd) ? active : nullptr;
}

void WindowMirror::place(HWND hwnd, Entry& e) {
    // The model's screen positions are its own; a new window stands centred over its owner.
    QWidget* w = e.widget;
    QWidget* owner = ownerWindow(hwnd);
    QRect area = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (area.isEmpty() && screen)
        area = screen->availableGeometry();
    if (!area.isEmpty()) {
        QPoint at = area.center() - QPoint(w->width() / 2, w->height() / 2);
        if (screen) {
            // Whole on the screen, the title bar first.
            const QRect room = screen->availableGeometry();
            at.setX(std::max(room.left(), std::min(at.x(), room.right() - w->width())));
            at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - w->height())));
        }
        w->move(at);
    }
    if (owner) {
        w->winId();
        if (w->windowHandle() && owner->windowHandle())
            w->windowHandle()->setTransientParent(owner->windowHandle());
    }
    e.placed = true;
}

void WindowMirror::focus(HWND hwnd) {
    QWidget* w = WidgetOf(hwnd);
    if (w && w->isVisible() && QApplication::focusWidget() != w)
        w->setFocus(Qt::OtherFocusReason);
}

void WindowMirror::OnModelEvent(const ModelEvent& ev) {
    switch (ev.kind) {
    case ModelEventKind::WindowCreated:
        create(ev.hwnd);
        break;
    case ModelEventKind::WindowDestroyed: {
        HWND parent = nullptr;
        if (afx::WindowState* s = model().Find(ev.hwnd))
            parent = s->parent;
        destroy(ev.hwnd);
        if (parent)
            syncSheet(parent);
        break;
    }
    case ModelEventKind::WindowChanged:
        sync(ev.hwnd);
        break;
    case ModelEventKind::ChildOrder:
        syncOrder(ev.hwnd);
        break;
    case ModelEventKind::FocusChanged:
        focus(ev.hwnd);
        break;
    case ModelEventKind::PageActivated:
        syncSheet(ev.hwnd);
        break;
    case ModelEventKind::ModalBegin:
        if (QWidget* w = WidgetOf(ev.hwnd); w && w->isWindow()) {
            const bool shown = w->isVisible();
            if (shown)
                w->hide();
            // Modal to its owner only: the help window beside it stays usable.
            w->setWindowModality(Qt::WindowModal);
            if (shown)
                w->show();
        }
        syncSheet(ev.hwnd);
        break;
    case ModelEventKind::ModalEnd:
        break;
    }
}

} // namespace qthost
