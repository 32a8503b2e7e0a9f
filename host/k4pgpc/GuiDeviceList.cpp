// GuiDeviceList: reads the logical devices from the store, names their boards by the catalog's
// alias, and changes the list through the same commands the command line offers. The list follows
// the registry: another program's change shows without a click.
#include "host/k4pgpc/GuiDeviceList.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/k4pgpc/GuiAddDialog.h"
#include "host/k4pgpc/GuiBusMonitor.h"
#include "host/k4pgpc/GuiReportActions.h"
#include "host/k4pgpc/GuiTransferActions.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/afx/WindowModel.h"
#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/SystemKeys.h"

namespace {

constexpr char kContentsTopic[] = "IDH_CONTENTS.htm";
constexpr char kSettingsOrganization[] = "korvant";
constexpr char kSettingsApplication[] = "k4pgpc";
// The limit counts bytes, since names are held as UTF-8 in a std::string: 128 letters of two bytes
// each make 256 and are refused.
constexpr std::size_t kMaxNameLength = 255;
constexpr int kPollMs = 1000;
// Added to each measured column width, and doubled it is also the least width (32 pixels) that
// fitColumns leaves a column.
constexpr int kColumnGap = 16; // the columns' texts do not run into each other
// Has to agree with the header labels in retranslate and the texts given to each row in Refresh,
// in number and in order.
constexpr int kColumns = 7;    // name, network, board, address, rate, profile, read-only reason
constexpr int kAddressColumn = 3;

// The catalog as the store reads it, for the names of network types and boards.
const k4store::Catalog* TheCatalog() {
    static k4store::Catalog catalog;
    // Loaded once, on the first call, and the outcome is kept for the life of the process: a
    // failed load is not tried again. An empty K4_CATALOG counts as unset and leads to the default
    // path.
    static bool loaded = [] {
        const char* env = std::getenv("K4_CATALOG");
        std::string error;
        return catalog.load(env != nullptr && *env != '\0' ? env : K4StoreDefaultCatalogPath(), error);
    }();
    // Callers have to expect null: Refresh then shows the bare codes and addFromTemplate reports
    // that there are no templates.
    return loaded ? &catalog : nullptr;
}

// Runs a command in this process as if it had been typed. The arguments are taken by value because
// argv points into these strings, which have to be writable and outlive the call.
int RunCli(std::vector<std::string> args) {
    // Goes in before any pointer is taken: inserting moves the strings, and short ones keep their
    // text inside the object.
    args.insert(args.begin(), "k4pgpc");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The closing null that a main function may rely on; the count passed below leaves it out.
    argv.push_back(nullptr);
    return K4PgpcCliMain(static_cast<int>(args.size()), argv.data());
}

// What changes when any process writes the registry: the database file and its write-ahead log.
std::string RegistryStamp() {
    std::string stamp;
    const std::string path = K4RegistryFilePath();
    // A commit can sit in the log while the database file stays unchanged, so both files are
    // looked at.
    for (const std::string& file : {path, path + "-wal"}) {
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0)
            stamp += std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                     std::to_string(st.st_size) + ";";
        else
            stamp += "-;";
    }
    // Gives for instance "1700.25:4096;-;" for a database without a log. The "-" marks a missing
    // file, so the appearing or vanishing of the log changes the stamp as well.
    return stamp;
}

// One device as the list shows it: network type and board as stored codes, which Refresh turns
// into names, rate and profile already as display text. A new field belongs in Signature too, or
// pollRegistry will not notice when it changes.
struct Row {
    std::string device, cpType, board, address, rate, profile;
    GuiText readOnly = GuiText::Ok; // Ok: the device can be edited
};

// A value by the name the page gives its choice (in the store's language), else as stored.
std::string ChoiceText(const std::string& device, const char* parameter) {
    // Success with an empty text falls through to the stored value too, so the cell is not left
    // blank when there is something to show.
    std::string text;
    if (KVCF_LogDeviceGetEnumStringLang(device.c_str(), parameter, text) == K4_STORE_OK && !text.empty())
        return text;
    return K4PgpcValueOf(device, parameter);
}

// Why the device's sheet only shows it, the first reason of several.
GuiText ReadOnlyReason(const std::string& device) {
    // The order of the checks decides which reason is shown: a connection mark comes before the
    // XDB configuration, and that before write protection.
    const K4ReadOnlyState state = K4StoreReadOnlyState(device.c_str());
    switch (state.mark) {
    case K4ConnectionMark::Held:
    case K4ConnectionMark::Foreign:
        return GuiText::ReadOnlyConnection;
    case K4ConnectionMark::Stale:
        return GuiText::ReadOnlyStaleConnection;
    case K4ConnectionMark::None:
        break;
    }
    if (state.configuredByXdb)
        return GuiText::ReadOnlyXdb;
    if (state.storeWriteProtected)
        return GuiText::ReadOnlyWriteProtected;
    return GuiText::Ok;
}

// Reads each device afresh from the store, in the order K4PgpcDeviceNames gives. The braces fill
// Row by position, so their order has to follow the order of its fields.
std::vector<Row> ReadRows() {
    std::vector<Row> rows;
    for (const std::string& device : K4PgpcDeviceNames())
        rows.push_back({device, K4PgpcValueOf(device, K4PGPC_CP_TYPE),
                        K4PgpcValueOf(device, K4PGPC_DEVICE_ID), K4PgpcValueOf(device, "ts_adr"),
                        ChoiceText(device, "baudrate"), ChoiceText(device, "busparam"),
                        ReadOnlyReason(device)});
    return rows;
}

// Flattens the rows into one string, so that two readings can be compared at once. The tabs keep
// neighbouring fields apart: without them address "1" with rate "23" would look the same as
// address "12" with rate "3".
std::string Signature(const std::vector<Row>& rows) {
    std::string s;
    for (const Row& r : rows)
        s += r.device + '\t' + r.cpType + '\t' + r.board + '\t' + r.address + '\t' + r.rate + '\t' +
             r.profile + '\t' + std::to_string(static_cast<int>(r.readOnly)) + '\n';
    return s;
}

// Why a name cannot be a logical device (the store's rule for one key name), empty when it can.
GuiText RefusedName(const std::string& name) {
    if (name.empty())
        return GuiText::AddNameEmpty;
    if (name.size() > kMaxNameLength)
        return GuiText::AddNameTooLong;
    // The bytes are read as unsigned so that UTF-8 letters pass: where char is signed, a byte such
    // as 0xC3 would be negative and be refused as below 0x20. The backslash is refused because it
    // separates keys in a registry path.
    for (unsigned char c : name)
        if (c == '\\' || c < 0x20 || c == 0x7f)
            return GuiText::AddNameRefused;
    return GuiText::Ok;
}

} // namespace

// Builds the window in an order that matters: the actions first, then the menus made from them,
// then the texts for both, then the owner window that sheets need, and the first Refresh before
// the size is worked out from the columns it measured.
GuiDeviceList::GuiDeviceList(qthost::QtUiHost& host, std::function<int(HWND, const std::string&)> openSheet)
    : m_host(host), m_openSheet(std::move(openSheet)), m_list(new QTreeWidget), m_buttonColumn(new QWidget),
      m_close(new QPushButton), m_language(new QLabel), m_filter(new QLineEdit), m_filterLabel(new QLabel),
      m_context(new QMenu(this)), m_languages(new QActionGroup(this)), m_poll(new QTimer(this)) {
    m_letter = GuiTexts::StoreLetter();
    m_host.SetUserLanguage(GuiTexts::LanguageId(m_letter));
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    auto* filterRow = new QHBoxLayout;
    m_filter->setObjectName("filter");
    m_filter->setClearButtonEnabled(true);
    m_filterLabel->setBuddy(m_filter);
    filterRow->addWidget(m_filterLabel);
    filterRow->addWidget(m_filter, 1);
    outer->addLayout(filterRow);
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout, 1);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    m_list->setObjectName("devices");
    m_list->setColumnCount(kColumns);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->setSortingEnabled(true);
    m_list->sortByColumn(0, Qt::AscendingOrder);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);
    // The viewport is watched rather than the window, because its width also changes when the
    // vertical scroll bar comes or goes.
    m_list->viewport()->installEventFilter(this);
    auto* buttons = new QVBoxLayout(m_buttonColumn);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The stretch and Close have to stay the last two items of this column: AddDeviceAction counts
    // back from the end to place its buttons.
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    m_close->setAutoDefault(true);
    layout->addWidget(m_buttonColumn);
    setCentralWidget(central);
    statusBar()->addWidget(m_language);

    // These three depend on each other: buildMenus goes through the actions once, and retranslate
    // gives actions, buttons and menus their first texts, as all are made without one.
    addActions();
    buildMenus();
    retranslate();

    // Return on the list (and a double click) opens the properties.
    connect(m_list, &QTreeWidget::itemActivated, this, [this] { OpenProperties(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });
    // The row under the pointer becomes current before the menu opens, since the actions work on
    // the current row and not on a position. A click beside the rows leaves the current row as it
    // was.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = m_list->itemAt(at))
            m_list->setCurrentItem(item);
        updateActions();
        m_context->exec(m_list->viewport()->mapToGlobal(at));
    });
    // From the keyboard, as on every desktop: Shift+F10 and the Menu key open the same menu at the
    // selected row.
    for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        // Bound to the list and its children, so the keys open this menu only while the focus is
        // there and not from the filter field.
        auto* shortcut = new QShortcut(keys, m_list, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Without a current row the menu opens at the top left corner of the list.
            QPoint at(0, 0);
            if (QTreeWidgetItem* item = m_list->currentItem())
                at = m_list->visualItemRect(item).bottomLeft();
            updateActions();
            m_context->popup(m_list->viewport()->mapToGlobal(at));
        });
    }
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_poll, &QTimer::timeout, this, [this] { pollRegistry(); });
    m_poll->start(kPollMs);

    // The window stands in the window model too, so that a sheet has a real owner to disable.
    m_owner = afx::WindowModel::Instance().Create("#32770", "k4pgpc", WS_OVERLAPPED, RECT{0, 0, 840, 380},
                                                  nullptr, 0);
    m_host.Adopt(m_owner, this);
    // Has to come before the size below, which adds up the column widths measured here.
    Refresh();

    // The size the user left it at, else one that fits the columns; never more than the screen.
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    // False when nothing usable is stored, as on the first start; the size is then computed from
    // the columns.
    const bool restored = restoreGeometry(settings.value("window/geometry").toByteArray());
    // Where no screen is reported, a plain 1024 by 768 stands in, so the limits below still have
    // something to work with.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    QSize want = size();
    if (!restored) {
        // Wide enough for the columns beside the buttons, so the list needs no horizontal bar.
        int columns = 0;
        for (int w : m_contentWidths)
            columns += w;
        const QMargins margins = layout->contentsMargins();
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_list);
        // All that takes width beside the columns: the layout's margins and spacing, the buttons,
        // the list's frame on both sides and a vertical scroll bar, plus one gap to spare.
        const int around = margins.left() + margins.right() + layout->spacing() +
                           m_buttonColumn->sizeHint().width() + 2 * m_list->frameWidth() + bar + kColumnGap;
        want = QSize(columns + around, fontMetrics().height() * 24);
    }
    // Applies to a restored size as well, which may come from a larger screen: a width of 2000 on
    // a screen 1920 wide becomes 1728.
    resize(std::min(want.width(), screen.width() * 9 / 10),
           std::min(want.height(), screen.height() * 9 / 10));
}

// The owner was created by hand in the window model, so it is taken out by hand, unless the model
// has already dropped it.
GuiDeviceList::~GuiDeviceList() {
    if (afx::WindowModel::Instance().Exists(m_owner))
        afx::WindowModel::Instance().Destroy(m_owner);
}

// Makes one action with its shortcut and, if asked for, its button. It has to be called before
// buildMenus: an action added later would be in no menu and would have no text until the next
// retranslate.
QAction* GuiDeviceList::AddDeviceAction(DeviceAction action) {
    auto* qa = new QAction(this);
    qa->setShortcut(action.shortcut);
    qa->setShortcutContext(Qt::WindowShortcut);
    addAction(qa); // the shortcut works without the menu being open
    QPushButton* button = nullptr;
    if (action.button) {
        button = new QPushButton(m_buttonColumn);
        button->setAutoDefault(true); // Return on the focused button presses it
        auto* column = static_cast<QVBoxLayout*>(m_buttonColumn->layout());
        // Buttons stand in the order they are added: with the stretch and Close alone the count is
        // 2 and the first goes to index 0, the next finds 3 and goes to index 1.
        column->insertWidget(column->count() - 2, button); // above the stretch and Close
        // The button goes through the action instead of calling the code itself, so menu, shortcut
        // and button take one path and a disabled action blocks them all.
        connect(button, &QPushButton::clicked, qa, &QAction::trigger);
    }
    // The lambda keeps its own copy of the function, as the action is moved into m_actions just
    // below.
    connect(qa, &QAction::triggered, this, [run = action.run] {
        if (run)
            run();
    });
    m_actions.push_back(Entry{std::move(action), qa, button});
    return qa;
}

void GuiDeviceList::addActions() {
    // The one place where the window's actions are made; menus, buttons and the context menu
    // follow this list.
    AddDeviceAction({GuiText::Properties, QKeySequence(), true, true, [this] { OpenProperties(); }});
    AddDeviceAction(
        {GuiText::AddFromTemplate, QKeySequence(Qt::Key_Insert), false, true, [this] { addFromTemplate(); }});
    AddDeviceAction(
        {GuiText::Remove, QKeySequence(QKeySequence::Delete), true, true, [this] { removeSelected(); }});
    // The helpers add their entries through the same list, so the order of these calls is the
    // order in the menu and in the button column.
    GuiTransferActions::Add(*this);
    GuiBusMonitor::Add(*this);
    GuiReportActions::Add(*this);
}

// Titles stay empty here; each menu and fixed action is noted with its text id in m_menus or
// m_fixed, and retranslate fills them in. An entry missing from those lists would stay blank.
void GuiDeviceList::buildMenus() {
    QMenu* file = menuBar()->addMenu(QString());
    QAction* refresh = file->addAction(QString(), this, [this] { Refresh(); });
    refresh->setShortcut(QKeySequence::Refresh);
    file->addSeparator();
    QAction* quit = file->addAction(QString(), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    m_menus.emplace_back(file, GuiText::MenuFile);
    m_fixed.emplace_back(refresh, GuiText::Refresh);
    m_fixed.emplace_back(quit, GuiText::Quit);

    QMenu* device = menuBar()->addMenu(QString());
    m_menus.emplace_back(device, GuiText::MenuAccessPoint);
    // Both menus share the same action objects, so one change of text or enabled state reaches
    // them together.
    for (const Entry& e : m_actions) {
        device->addAction(e.qaction);
        m_context->addAction(e.qaction);
    }

    QMenu* options = menuBar()->addMenu(QString());
    m_menus.emplace_back(options, GuiText::MenuOptions);
    QMenu* language = options->addMenu(QString());
    m_menus.emplace_back(language, GuiText::MenuLanguage);
    for (const char* l = GuiTexts::Letters(); *l != '\0'; ++l) {
        const char letter = *l;
        QAction* a = language->addAction(GuiTexts::LanguageName(letter));
        a->setCheckable(true);
        // The letter is stored with the action because retranslate finds the language to tick by
        // it, not by the shown name.
        a->setData(QChar(letter));
        // The group is exclusive, so ticking one language clears the others.
        m_languages->addAction(a);
        connect(a, &QAction::triggered, this, [this, letter] { SetLanguage(letter); });
    }

    QMenu* help = menuBar()->addMenu(QString());
    m_menus.emplace_back(help, GuiText::MenuHelp);
    QAction* contents = help->addAction(QString(), this, [this] { ShowContents(); });
    contents->setShortcut(QKeySequence::HelpContents);
    m_fixed.emplace_back(contents, GuiText::HelpContents);
}

// Sets the texts of the window's fixed parts and can be run again for each change of language. The
// rows are not touched: their texts come from Refresh.
void GuiDeviceList::retranslate() {
    setWindowTitle(text(GuiText::WindowTitle));
    m_list->setHeaderLabels({text(GuiText::ColumnName), text(GuiText::ColumnNetwork),
                             text(GuiText::ColumnBoard), text(GuiText::ColumnAddress),
                             text(GuiText::ColumnRate), text(GuiText::ColumnProfile),
                             text(GuiText::ColumnReadOnly)});
    m_filterLabel->setText(text(GuiText::Filter));
    m_filter->setPlaceholderText(text(GuiText::FilterHint));
    for (Entry& e : m_actions) {
        e.qaction->setText(text(e.action.text));
        if (e.button)
            e.button->setText(text(e.action.text));
    }
    for (auto& [action, id] : m_fixed)
        action->setText(text(id));
    for (auto& [menu, id] : m_menus)
        menu->setTitle(text(id));
    // Setting the tick from code does not fire triggered, so this does not lead back into
    // SetLanguage.
    for (QAction* a : m_languages->actions())
        a->setChecked(a->data().toChar() == QChar(m_letter));
    m_close->setText(text(GuiText::Close));
    m_language->setText(text(GuiText::LanguageStatus).arg(GuiTexts::LanguageName(m_letter)));
}

// Looks among the device actions first, then among the fixed menu entries; null when the id
// belongs to neither.
QAction* GuiDeviceList::Action(GuiText id) const {
    for (const Entry& e : m_actions)
        if (e.action.text == id)
            return e.qaction;
    for (const auto& [action, fixed] : m_fixed)
        if (fixed == id)
            return action;
    return nullptr;
}

// Null both for an unknown id and for an action that was made without a button.
QPushButton* GuiDeviceList::Button(GuiText id) const {
    if (id == GuiText::Close)
        return m_close;
    for (const Entry& e : m_actions)
        if (e.action.text == id)
            return e.button;
    return nullptr;
}

// Stores the letter, then shows what the store reports back instead of trusting the argument. If
// the write fails, retranslate puts the tick back on the language still in force.
void GuiDeviceList::SetLanguage(char letter) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kUserSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        const char value[2] = {letter, '\0'};
        // The size of 2 bytes takes in the closing zero, which belongs to the data of a REG_SZ
        // value.
        RegSetValueExA(key, kLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
        RegCloseKey(key);
    }
    m_letter = GuiTexts::StoreLetter();
    m_host.SetUserLanguage(GuiTexts::LanguageId(m_letter));
    retranslate();
    Refresh(); // the catalog's names of networks and boards in the new language
}

void GuiDeviceList::ShowContents() {
    // The language letter is part of the file name: with letter B the help file is K4EPATDB.CHM.
    m_host.ShowHelp(std::string("K4EPATD") + m_letter + ".CHM", kContentsTopic);
}

// Rebuilds the list from the store and restores what the user had: the filter and, where the
// device still exists, the selection.
void GuiDeviceList::Refresh() {
    // Taken before the rows are cleared, as it is read from the current row.
    const std::string keep = Selected();
    const char* lang = K4LanguageCodeOfLetter(m_letter);
    const k4store::Catalog* catalog = TheCatalog();
    // The stamp is taken before the rows are read. A write that lands in between then leaves an
    // old stamp and is picked up by the next poll; the other way round it would be missed.
    m_stamp = RegistryStamp();
    const std::vector<Row> rows = ReadRows();
    m_rows = Signature(rows);
    m_list->setSortingEnabled(false); // rows go in whole, then are sorted once
    m_list->clear();
    for (const Row& r : rows) {
        QString network = QString::fromStdString(r.cpType);
        QString boardText = QString::fromStdString(r.board);
        if (catalog) {
            // Both texts go in with one arg call, so a percent sign with a digit inside a catalog
            // name is not taken for a placeholder.
            if (const k4store::Network* n = catalog->network(r.cpType); n && !n->text.empty())
                network = QString("%1 (%2)").arg(QString::fromStdString(n->text.get(lang)), network);
            // The alias wins over the board's text whenever the attribute exists. If the chosen
            // name is empty, the bare code stays.
            if (const k4store::Board* b = catalog->board(r.board)) {
                auto alias = b->attributes.find("Alias");
                const std::string name = alias != b->attributes.end() ? alias->second : b->text.get(lang);
                if (!name.empty())
                    boardText = QString("%1 (%2)").arg(QString::fromStdString(name), boardText);
            }
        }
        auto* item = new QTreeWidgetItem({QString::fromStdString(r.device), network, boardText,
                                          QString::fromStdString(r.address), QString::fromStdString(r.rate),
                                          QString::fromStdString(r.profile),
                                          r.readOnly == GuiText::Ok ? QString() : text(r.readOnly)});
        item->setTextAlignment(kAddressColumn, Qt::AlignRight | Qt::AlignVCenter);
        m_list->addTopLevelItem(item);
    }
    m_list->setSortingEnabled(true);
    m_contentWidths.clear();
    // Measured on fresh rows before the filter hides any, so the widths do not depend on what is
    // typed there. fitColumns starts from these values each time.
    for (int c = 0; c < kColumns; ++c) {
        m_list->resizeColumnToContents(c);
        m_contentWidths.push_back(m_list->columnWidth(c) + kColumnGap);
    }
    fitColumns();
    applyFilter();
    Select(keep);
    if (!m_list->currentItem() && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    updateActions();
}

// Hides rows instead of removing them, so clearing the filter brings them back without reading the
// store.
void GuiDeviceList::applyFilter() {
    // A row stays when any of its texts holds the filter's words, each of them, in any case.
    const QStringList words = m_filter->text().split(' ', Qt::SkipEmptyParts);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        // The tab after each text keeps a word from matching across two columns: address "1"
        // beside rate "500" is not found by "1500".
        QString all;
        for (int c = 0; c < kColumns; ++c)
            all += item->text(c) + '\t';
        // With no words typed the loop below changes nothing and the row is shown.
        bool shown = true;
        for (const QString& w : words)
            shown = shown && all.contains(w, Qt::CaseInsensitive);
        item->setHidden(!shown);
    }
    // A hidden row must not stay current, or Remove would act on a device the user cannot see. The
    // current row is cleared first, so when no row is visible the selection ends up empty and the
    // actions that need a device are disabled.
    if (QTreeWidgetItem* current = m_list->currentItem(); current && current->isHidden()) {
        m_list->setCurrentItem(nullptr);
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            if (!m_list->topLevelItem(i)->isHidden()) {
                m_list->setCurrentItem(m_list->topLevelItem(i));
                break;
            }
    }
    updateActions();
}

void GuiDeviceList::fitColumns() {
    // The columns as wide as their texts; when the window is narrower, the board and the network
    // type give up room first (their texts are elided), the names last, rather than the list
    // scrolling sideways.
    if (m_contentWidths.empty())
        return;
    // A copy, so the full widths survive and come back when the window is widened again.
    std::vector<int> widths = m_contentWidths;
    // Starts at minus the available width, so after the sum a positive value is the number of
    // pixels missing. Zero or less skips the narrowing and sets the full widths.
    int deficit = -m_list->viewport()->width();
    for (int w : widths)
        deficit += w;
    for (int pass = 0; pass < 2 && deficit > 0; ++pass) {
        // Goes from the last column towards the first; the test lowers the index before the body
        // uses it, which keeps the unsigned count from running below zero.
        for (std::size_t c = widths.size(); c-- > 0 && deficit > 0;) {
            if (pass == 0 && c == 0)
                continue; // the names only when the others are down to their least
            // A column keeps two fifths of its full width, but at least 32 pixels. With 100 pixels
            // missing and last columns of 100, 100 and 40, the 40 gives 8, the next 100 gives 60
            // down to 40, and the one before it the remaining 32.
            const int least = std::max(kColumnGap * 2, m_contentWidths[c] * 2 / 5);
            // Zero or negative when the column is already at or below its least, for instance 30
            // against 32; it is then left alone, not widened.
            const int take = std::min(deficit, widths[c] - least);
            if (take > 0) {
                widths[c] -= take;
                deficit -= take;
            }
        }
    }
    for (std::size_t c = 0; c < widths.size(); ++c)
        m_list->setColumnWidth(static_cast<int>(c), widths[c]);
}

// Refits the columns on each resize, then passes the event on so the list still handles it. A
// resize before the first Refresh does nothing, as no widths are measured yet.
bool GuiDeviceList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QMainWindow::eventFilter(watched, event);
}

// Runs on each timer tick. A tick skipped while the window is hidden or a sheet is open loses
// nothing: m_stamp keeps its old value, so a later tick still sees the difference.
void GuiDeviceList::pollRegistry() {
    // Only while the window waits for the user: a sheet's changes are read when it closes.
    if (!isVisible() || !afx::WindowModel::Instance().ModalStack().empty())
        return;
    const std::string stamp = RegistryStamp();
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    // A write elsewhere in the registry moves the stamp but not the rows; comparing them spares
    // the user a rebuilt list for it.
    if (Signature(ReadRows()) != m_rows)
        Refresh();
}

// The name is read from the first column, so that column has to hold the bare device name. Empty
// means no current row.
std::string GuiDeviceList::Selected() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->text(0).toStdString() : std::string();
}

// Compares without regard to case, as registry key names do. When nothing matches, the current row
// stays as it is.
void GuiDeviceList::Select(const std::string& device) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (strcasecmp(item->text(0).toStdString().c_str(), device.c_str()) == 0)
            m_list->setCurrentItem(item);
    }
}

// Keeps each action and its button in step. It has to run after anything that can change the
// current row.
void GuiDeviceList::updateActions() {
    const bool any = m_list->currentItem() != nullptr;
    for (Entry& e : m_actions) {
        const bool enabled = any || !e.action.needsDevice;
        e.qaction->setEnabled(enabled);
        if (e.button)
            e.button->setEnabled(enabled);
    }
}

void GuiDeviceList::OpenProperties() {
    const std::string device = Selected();
    if (device.empty())
        return;
    // Results equal to K4PGPC_NO_SHEET mean there are no pages for this device, lower ones a
    // failure shown with its number; higher ones need no message.
    const int result = m_openSheet(m_owner, device);
    if (result == K4PGPC_NO_SHEET)
        tell(text(GuiText::NoPages)
                 .arg(QString::fromStdString(device),
                      QString::fromStdString(K4PgpcValueOf(device, K4PGPC_CP_TYPE)),
                      QString::fromStdString(K4PgpcValueOf(device, K4PGPC_DEVICE_ID))));
    else if (result < K4PGPC_NO_SHEET)
        tell(text(GuiText::SheetFailed).arg(QString::fromStdString(device)).arg(result));
    Refresh(); // the sheet may have changed the device, or Default may have reset it
}

void GuiDeviceList::addFromTemplate() {
    const k4store::Catalog* catalog = TheCatalog();
    QStringList names;
    if (catalog) {
        if (const auto* templates = catalog->templates(K4_STORE_DEFAULT_TEMPLATES))
            for (const k4store::Template& t : *templates)
                names << QString::fromStdString(t.name);
    }
    if (names.isEmpty()) {
        tell(text(GuiText::NoTemplates));
        return;
    }
    // The dialog calls this with the chosen template and the typed name. A returned text is the
    // reason for refusal; an empty one means the device has been added.
    GuiAddDialog dialog(this, m_letter, names, [this](const QString& templ, const QString& name) -> QString {
        const std::string device = name.toStdString();
        const GuiText refused = RefusedName(device);
        // Handled apart from the other refusals because its text has a place for the limit.
        if (refused == GuiText::AddNameTooLong)
            return text(refused).arg(kMaxNameLength);
        if (refused != GuiText::Ok)
            return text(refused);
        // Names that differ only in case count as the same device; the message shows the existing
        // one as it is stored.
        for (const std::string& existing : K4PgpcDeviceNames())
            if (strcasecmp(existing.c_str(), device.c_str()) == 0)
                return text(GuiText::AddNameExists).arg(QString::fromStdString(existing));
        if (RunCli({"add", device, "--template", templ.toStdString()}) != K4PGPC_OK)
            return text(GuiText::AddFailed).arg(name, templ);
        return QString();
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new row exists only after the list is read again, so the selection has to follow.
    Refresh();
    Select(dialog.Added().toStdString());
}

void GuiDeviceList::removeSelected() {
    const std::string device = Selected();
    if (device.empty())
        return;
    if (!ask(text(GuiText::RemoveQuestion).arg(QString::fromStdString(device))))
        return;
    if (RunCli({"remove", device}) != K4PGPC_OK)
        tell(text(GuiText::RemoveFailed).arg(QString::fromStdString(device)));
    // Runs after a failure too, so the list shows what the store really holds.
    Refresh();
}

bool GuiDeviceList::ask(const QString& question) {
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.button(QMessageBox::Yes)->setText(text(GuiText::Yes));
    box.button(QMessageBox::No)->setText(text(GuiText::No));
    // Return on the open box answers No, so a device is not removed by a stray key press.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void GuiDeviceList::tell(const QString& message) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.button(QMessageBox::Ok)->setText(text(GuiText::Ok));
    box.exec();
}

void GuiDeviceList::closeEvent(QCloseEvent* event) {
    // Saved under the same key the constructor reads, and while the window still has its final
    // geometry.
    QSettings(kSettingsOrganization, kSettingsApplication).setValue("window/geometry", saveGeometry());
    m_host.CloseHelp(); // the help belongs to this window: it does not keep the program alive
    QMainWindow::closeEvent(event);
}
