// HelpWindow: shows a help topic, one HTML file of the help folder that belongs to a help file.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

class QTextBrowser;

class HelpWindow : public QWidget {
public:
    HelpWindow();
    // file: the help file's path (its name carries the language letter before the extension);
    // topic: the topic file inside it, or a context number, or empty for the first topic.
    void ShowTopic(const std::string& file, const std::string& topic);
    // The folders searched for the topics of a help file, most specific first.
    static std::vector<std::string> FoldersFor(const std::string& file);
    // The topic file shown now (empty when none was found).
    const std::string& Shown() const { return m_shown; }
    QTextBrowser* Browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
    std::string m_shown;
};
