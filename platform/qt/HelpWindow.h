// HelpWindow: the help viewer: shows a help topic, one HTML file of the help folder that belongs
// to a help file, with Back, Forward and Contents. It is a window of its own, usable beside the
// modal sheet or message box that asked for it.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QAction;
class QTextBrowser;

class HelpWindow : public QWidget {
public:
    HelpWindow();
    // file: the help file's path (its name carries the language letter before the extension);
    // topic: the topic file inside it, or a help context number, or empty for the contents.
    // A context number is looked up in the folder's context map; a number without a topic and a
    // topic that is not there open the contents.
    void ShowTopic(const std::string& file, const std::string& topic);
    // Stands beside `window` on the part of the screen it leaves free (right of it when there is
    // room, else left, below or above), narrower than it would like rather than over the window.
    void PlaceBeside(QWidget* window);
    // Where the help of size `want` (at least `least`) goes beside `window` on `room`.
    static QRect besideWindow(const QRect& window, const QRect& room, QSize want, QSize least);
    // The folders searched for the topics of a help file, most specific first.
    static std::vector<std::string> FoldersFor(const std::string& file);
    // The topic file of a help context in a folder's context map, empty when it has none.
    static std::string TopicOfContext(const std::string& folder, unsigned long context);
    // The topic file shown now (empty when none was found).
    const std::string& Shown() const { return m_shown; }
    QTextBrowser* Browser() const { return m_browser; }
    QAction* BackAction() const { return m_back; }
    QAction* ForwardAction() const { return m_forward; }
    QAction* ContentsAction() const { return m_contents; }

    static constexpr const char* kContentsTopic = "IDH_CONTENTS.htm";
    static constexpr const char* kContextMap = "context.map";

private:
    void followTitle();
    void fitOnScreen();

    QTextBrowser* m_browser;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_contents;
    std::string m_shown;
    std::string m_contentsFile; // the contents topic of the folder shown
    std::string m_language = "en";
    bool m_placed = false;
};
