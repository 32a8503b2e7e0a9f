// WindowMirror: one Qt widget per window of the model, kept in step with the model's state, and
// the user's input on the widgets turned into the driver's actions on the model.
#pragma once

#include <map>

#include <QFont>
#include <QPointer>
#include <QRect>

#include "platform/afx/UiHost.h"

namespace afx {
struct WindowState;
}

class QWidget;
class QTabBar;

namespace qthost {

class WindowMirror {
public:
    WindowMirror();
    ~WindowMirror();
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;

    void OnModelEvent(const ModelEvent& event);
    QWidget* WidgetOf(HWND hwnd) const;
    void Adopt(HWND hwnd, QWidget* widget);
    // The Qt window a box or dialog that belongs to hwnd stands over (nullptr: none).
    QWidget* WindowFor(HWND hwnd) const;
    // The tab row of a property sheet's window (nullptr until the sheet's window runs).
    QTabBar* TabsOf(HWND sheet) const;
    // The font of the model's windows: the desktop's.
    const QFont& DialogFont() const { return m_font; }
    // Where a rectangle of the model (its fixed dialog base units) stands on the screen, in the
    // dialog font's units.
    QRect ToScreen(const RECT& r) const;
    QRect ScreenRect(HWND hwnd) const;
    double ScaleX() const { return m_scaleX; }
    double ScaleY() const { return m_scaleY; }

private:
    enum class Kind {
        TopLevel,
        Page,
        PushButton,
        CheckBox,
        RadioButton,
        GroupBox,
        Edit,
        MultiLineEdit,
        ComboBox,
        ListBox,
        Label,
        Frame,
        Spin,
        Progress,
        Animation,
        Other,
        Adopted,
    };
    struct Entry {
        QPointer<QWidget> widget;
        Kind kind = Kind::Other;
        QPointer<QTabBar> tabs;  // a sheet's tab row
        QPointer<QWidget> frame; // a sheet's page frame
        unsigned clipId = 0;     // the clip an animation shows
        bool placed = false;     // a top-level window got its screen position
    };

    static Kind kindOf(const std::string& className, DWORD style, bool topLevel);
    void create(HWND hwnd);
    void destroy(HWND hwnd);
    void sync(HWND hwnd);
    void syncTopLevel(HWND hwnd, Entry& entry, const afx::WindowState& s);
    void syncSheet(HWND hwnd);
    void syncOrder(HWND parent);
    void setBuddies(HWND parent);
    void focus(HWND hwnd);
    void connectInput(HWND hwnd, Entry& entry);
    void place(HWND hwnd, Entry& entry);
    QWidget* ownerWindow(HWND hwnd) const;

    std::map<HWND, Entry> m_entries;
    QFont m_font;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    // While one lives, the widgets' signals come from our own changes, not from the user's input.
    class SyncScope {
    public:
        explicit SyncScope(int& depth) : m_depth(depth) { ++m_depth; }
        ~SyncScope() { --m_depth; }
        SyncScope(const SyncScope&) = delete;
        SyncScope& operator=(const SyncScope&) = delete;

    private:
        int& m_depth;
    };
    int m_syncing = 0; // the SyncScopes that live
};

} // namespace qthost
