// HelpWindow: a text browser over the help folder. The help file itself is an address: its name
// (K4EPATDB.CHM) tells the language by the letter before the extension, and the topics of that
// language are files in a help folder beside the program or in the source tree.
#include "platform/qt/HelpWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include <QDir>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/win/Locale.h"

namespace fs = std::filesystem;

namespace {

// The help folder of a language letter.
std::string languageFolder(char letter) {
    return K4LanguageCodeOfLetter(letter);
}

bool numeric(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

} // namespace

HelpWindow::HelpWindow() : m_browser(new QTextBrowser(this)) {
    setWindowTitle("Help");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->setOpenLinks(true);
    resize(560, 480);
}

std::vector<std::string> HelpWindow::FoldersFor(const std::string& file) {
    const fs::path path(file);
    const std::string stem = path.stem().string();
    const std::string lang = languageFolder(stem.empty() ? 'B' : stem.back());
    std::vector<std::string> out;
    // The module's help "file" is a folder of topics beside it.
    std::error_code ec;
    if (fs::is_directory(path, ec))
        out.push_back(path.string());
    auto add = [&](const fs::path& base) {
        out.push_back((base / lang).string());
        if (lang != "en")
            out.push_back((base / "en").string());
    };
    if (const char* dir = std::getenv("K4_HELP_DIR"))
        add(dir);
    const fs::path dir = path.parent_path();
    add(dir / "help");
    add(dir / ".." / ".." / "share" / "k4epmpix" / "help"); // installed: lib/k4epmpix/../../share
    add(dir / ".." / "share" / "k4epmpix" / "help");
#ifdef K4_INSTALLED_HELP_DIR
    add(K4_INSTALLED_HELP_DIR);
#endif
#ifdef K4_SOURCE_HELP_DIR
    add(K4_SOURCE_HELP_DIR);
#endif
    return out;
}

void HelpWindow::ShowTopic(const std::string& file, const std::string& topic) {
    m_shown.clear();
    std::string name = fs::path(topic).filename().string(); // never leaves the help folder
    if (numeric(name))
        name.clear(); // a context number has no topic file of its own: the contents
    for (const std::string& folder : FoldersFor(file)) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            continue;
        fs::path hit;
        if (!name.empty() && fs::is_regular_file(fs::path(folder) / name, ec)) {
            hit = fs::path(folder) / name;
        } else if (name.empty()) {
            // The contents: the first topic in name order.
            std::vector<fs::path> all;
            for (const auto& e : fs::directory_iterator(folder, ec))
                if (e.path().extension() == ".htm" || e.path().extension() == ".html")
                    all.push_back(e.path());
            std::sort(all.begin(), all.end());
            if (!all.empty())
                hit = all.front();
        }
        if (!hit.empty()) {
            m_shown = hit.string();
            m_browser->setSearchPaths({QString::fromStdString(folder)});
            m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(m_shown)));
            setWindowTitle(m_browser->documentTitle().isEmpty() ? QString("Help")
                                                                : m_browser->documentTitle());
            break;
        }
    }
    if (m_shown.empty()) {
        m_browser->setPlainText(QString("The help topic \"%1\" of %2 was not found.")
                                    .arg(QString::fromStdString(topic), QString::fromStdString(file)));
        setWindowTitle("Help");
    }
    show();
    raise();
}
