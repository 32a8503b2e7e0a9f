// HelpWindow: a text browser over the help folder. The help file itself is an address: its name
// (K4EPATDB.CHM) tells the language by the letter before the extension, and the topics of that
// language are files in a help folder beside the program or in the source tree. Help context
// numbers (a message's string id, 0x20000 plus a dialog's template id) reach their topics through
// the folder's context map, as a compiled help file's alias table does.
#include "platform/qt/HelpWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/win/Locale.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTextColumns = 76; // a topic reads best at about this many characters a line
constexpr int kTextLines = 34;
constexpr int kLeastColumns = 34; // narrower than this a topic no longer reads well
constexpr int kLeastLines = 12;
constexpr int kButtonRoom = 60; // a sheet's button row and its margin, kept free

bool numeric(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The window's own words in the language of the help file.
struct Words {
    const char* title;
    const char* back;
    const char* forward;
    const char* contents;
    const char* close;
    const char* missing;
};
const Words& wordsFor(const std::string& lang) {
    static const Words en{"Help",     "Back",  "Forward",
                          "Contents", "Close", "The help topics of %1 are not installed."};
    static const Words de{"Hilfe",  "Zurück",    "Vorwärts",
                          "Inhalt", "Schließen", "Die Hilfethemen von %1 sind nicht installiert."};
    return lang == "de" ? de : en;
}

std::string languageOf(const std::string& file) {
    const std::string stem = fs::path(file).stem().string();
    return K4LanguageCodeOfLetter(stem.empty() ? 'B' : stem.back());
}

} // namespace

HelpWindow::HelpWindow() : m_browser(new QTextBrowser(this)) {
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_QuitOnClose, false); // the program ends with its own windows
    setObjectName("help");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back = bar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), m_browser,
                            &QTextBrowser::backward);
    m_forward = bar->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QString(), m_browser,
                               &QTextBrowser::forward);
    m_contents = bar->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QString(), this, [this] {
        if (!m_contentsFile.empty())
            m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(m_contentsFile)));
    });
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    layout->addWidget(bar);
    layout->addWidget(m_browser);
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] { followTitle(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
    escape->setContext(Qt::WindowShortcut);
    const Words& w = wordsFor("en");
    setWindowTitle(w.title);
}

void HelpWindow::followTitle() {
    const Words& w = wordsFor(m_language);
    m_back->setText(QString::fromUtf8(w.back));
    m_forward->setText(QString::fromUtf8(w.forward));
    m_contents->setText(QString::fromUtf8(w.contents));
    const QString topic = m_browser->documentTitle();
    setWindowTitle(topic.isEmpty() ? QString::fromUtf8(w.title)
                                   : QString("%1 - %2").arg(topic, QString::fromUtf8(w.title)));
}

std::vector<std::string> HelpWindow::FoldersFor(const std::string& file) {
    const fs::path path(file);
    const std::string lang = languageOf(file);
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
    // Beside the help file's folder; a bare name has none (never the current folder).
    if (const fs::path dir = path.parent_path(); dir.is_absolute()) {
        add(dir / "help");
        add(dir / ".." / ".." / "share" / "k4epmpix" / "help"); // installed: lib/k4epmpix/../../share
        add(dir / ".." / "share" / "k4epmpix" / "help");
    }
#ifdef K4_INSTALLED_HELP_DIR
    add(K4_INSTALLED_HELP_DIR);
#endif
#ifdef K4_SOURCE_HELP_DIR
    add(K4_SOURCE_HELP_DIR);
#endif
    return out;
}

std::string HelpWindow::TopicOfContext(const std::string& folder, unsigned long context) {
    // Lines "ID = TOPIC.htm"; ids in decimal or 0x hexadecimal; '#' starts a comment.
    std::ifstream in(fs::path(folder) / kContextMap);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string id = trim(line.substr(0, eq));
        const std::string topic = fs::path(trim(line.substr(eq + 1))).filename().string();
        char* end = nullptr;
        const unsigned long value = std::strtoul(id.c_str(), &end, 0);
        if (!id.empty() && end && *end == '\0' && value == context && !topic.empty())
            return topic;
    }
    return std::string();
}

void HelpWindow::ShowTopic(const std::string& file, const std::string& topic) {
    m_language = languageOf(file); // the window speaks the help file's language
    m_shown.clear();
    m_contentsFile.clear();
    const std::string name = fs::path(topic).filename().string(); // never leaves the help folder
    const bool context = numeric(name);
    // The first folder that has the topic; the contents of the first folder that has topics at
    // all when none has it.
    fs::path hit, contents;
    for (const std::string& folder : FoldersFor(file)) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            continue;
        std::string wanted = name;
        if (context)
            wanted = TopicOfContext(folder, std::strtoul(name.c_str(), nullptr, 10));
        if (!wanted.empty() && fs::is_regular_file(fs::path(folder) / wanted, ec)) {
            hit = fs::path(folder) / wanted;
            if (contents.empty() && fs::is_regular_file(fs::path(folder) / kContentsTopic, ec))
                contents = fs::path(folder) / kContentsTopic;
            break;
        }
        if (contents.empty() && fs::is_regular_file(fs::path(folder) / kContentsTopic, ec))
            contents = fs::path(folder) / kContentsTopic;
    }
    if (hit.empty())
        hit = contents;
    if (!hit.empty()) {
        m_shown = hit.string();
        m_contentsFile = contents.empty() ? m_shown : contents.string();
        m_browser->setSearchPaths({QString::fromStdString(hit.parent_path().string())});
        m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(m_shown)));
        followTitle();
    } else {
        const Words& w = wordsFor(languageOf(file));
        m_browser->setPlainText(QString::fromUtf8(w.missing).arg(QString::fromStdString(file)));
        setWindowTitle(QString::fromUtf8(w.title));
    }
    if (!m_placed)
        PlaceBeside(nullptr);
    show();
    fitOnScreen();
    raise();
    activateWindow();
}

void HelpWindow::fitOnScreen() {
    // Now that the window has its frame: the frame too stays on the screen.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect room = s->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint shift(0, 0);
    if (frame.right() > room.right())
        shift.rx() = room.right() - frame.right();
    if (frame.bottom() > room.bottom())
        shift.ry() = room.bottom() - frame.bottom();
    if (frame.left() + shift.x() < room.left())
        shift.rx() = room.left() - frame.left();
    if (frame.top() + shift.y() < room.top())
        shift.ry() = room.top() - frame.top();
    if (!shift.isNull())
        move(pos() + shift);
}

QRect HelpWindow::besideWindow(const QRect& window, const QRect& room, QSize want, QSize least) {
    // The parts of the screen the window leaves free: right of it, left of it, below and above.
    // The help takes the largest that has room for a readable column, narrower or lower than it
    // would like rather than over the window's buttons (a sheet at 1024x768 leaves less than a
    // whole column on either side).
    constexpr int kGap = 8;
    const QRect sides[] = {
        QRect(QPoint(window.right() + kGap, room.top()), room.bottomRight()),
        QRect(room.topLeft(), QPoint(window.left() - kGap, room.bottom())),
        QRect(QPoint(room.left(), window.bottom() + kGap), room.bottomRight()),
        QRect(room.topLeft(), QPoint(room.right(), window.top() - kGap)),
    };
    QRect best;
    for (int i = 0; i < 4; ++i) {
        const QRect& side = sides[i];
        const QSize size = want.boundedTo(side.size());
        if (size.width() < least.width() || size.height() < least.height())
            continue;
        if (best.isValid() && size.width() * size.height() <= best.width() * best.height())
            continue;
        QPoint at = side.topLeft();
        if (i == 0 || i == 1) // level with the window, as far as the screen lets it
            at.setY(std::min(std::max(window.top(), side.top()), side.bottom() + 1 - size.height()));
        if (i == 1)
            at.setX(side.right() + 1 - size.width());
        if (i == 2 || i == 3) // under or over the window's left edge
            at.setX(std::min(std::max(window.left(), side.left()), side.right() + 1 - size.width()));
        if (i == 3)
            at.setY(side.bottom() + 1 - size.height());
        best = QRect(at, size);
    }
    if (best.isValid())
        return best;
    // No side has room: over the window's right part, above its button row.
    const int height =
        std::max(least.height(), std::min(want.height(), window.bottom() - kButtonRoom - room.top()));
    return QRect(QPoint(room.right() + 1 - want.width(), room.top()), QSize(want.width(), height));
}

void HelpWindow::PlaceBeside(QWidget* window) {
    QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics fm(font());
    // A readable column, never more than the screen has (at any scale).
    const int width = std::min(fm.averageCharWidth() * kTextColumns, room.width() * 9 / 10);
    const int height = std::min(fm.lineSpacing() * kTextLines, room.height() * 9 / 10);
    QRect placed(room.center() - QPoint(width / 2, height / 2), QSize(width, height));
    if (window && window->isVisible())
        placed = besideWindow(window->frameGeometry(), room, QSize(width, height),
                              QSize(fm.averageCharWidth() * kLeastColumns, fm.lineSpacing() * kLeastLines));
    resize(placed.size());
    QPoint at = placed.topLeft();
    at.setX(std::max(room.left(), std::min(at.x(), room.right() - placed.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() - placed.height())));
    move(at);
    m_placed = true;
}
