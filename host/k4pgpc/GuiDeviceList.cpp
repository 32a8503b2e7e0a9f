// GuiDeviceList: reads the logical devices from the store, names their boards by the catalog's
// alias, and changes the list through the same commands the command line offers.
#include "host/k4pgpc/GuiDeviceList.h"

#include <cstdlib>
#include <strings.h>
#include <vector>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/k4pgpc/K4pgpcCli.h"
#include "platform/afx/WindowModel.h"
#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "host/k4pgpc/K4pgpcDevices.h"

namespace {

constexpr char kTemplateCollection[] = "DefaultLogDevices";

// The catalog as the store reads it, for the names of network types and boards.
const k4store::Catalog* TheCatalog() {
    static k4store::Catalog catalog;
    static bool loaded = [] {
        const char* env = std::getenv("K4_CATALOG");
        std::string error;
        return catalog.load(env != nullptr && *env != '\0' ? env : K4StoreDefaultCatalogPath(), error);
    }();
    return loaded ? &catalog : nullptr;
}

struct Language {
    char letter;
    const char* code;
    const char* name;
};
constexpr Language kLanguages[] = {
    {'A', "de", "Deutsch"}, {'B', "en", "English"},  {'C', "fr", "Français"},
    {'D', "es", "Español"}, {'E', "it", "Italiano"},
};

const Language& CurrentLanguage() {
    char letter = 'B';
    GetLanguage(letter);
    for (const Language& l : kLanguages)
        if (l.letter == letter)
            return l;
    return kLanguages[1];
}

int RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), "k4pgpc");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return K4PgpcCliMain(static_cast<int>(args.size()), argv.data());
}

} // namespace

GuiDeviceList::GuiDeviceList(qthost::QtUiHost& host, std::function<int(HWND, const std::string&)> openSheet)
    : m_host(host), m_openSheet(std::move(openSheet)), m_list(new QTreeWidget),
      m_properties(new QPushButton("&Properties...")), m_add(new QPushButton("&Add from template...")),
      m_remove(new QPushButton("&Remove")), m_language(new QLabel) {
    setWindowTitle("k4pgpc - Access points");
    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    m_list->setObjectName("devices");
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({"Access point", "Network type", "Board"});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSortingEnabled(false);
    layout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_properties, m_add, m_remove})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto* close = new QPushButton("&Close");
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setCentralWidget(central);
    statusBar()->addWidget(m_language);
    resize(840, 380);

    connect(m_properties, &QPushButton::clicked, this, [this] { OpenProperties(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OpenProperties(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addFromTemplate(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });

    // The window stands in the window model too, so that a sheet has a real owner to disable.
    m_owner = afx::WindowModel::Instance().Create("#32770", "k4pgpc", WS_OVERLAPPED, RECT{0, 0, 840, 380},
                                                  nullptr, 0);
    m_host.Adopt(m_owner, this);
    Refresh();
}

GuiDeviceList::~GuiDeviceList() {
    if (afx::WindowModel::Instance().Exists(m_owner))
        afx::WindowModel::Instance().Destroy(m_owner);
}

void GuiDeviceList::Refresh() {
    const std::string keep = Selected();
    const Language& lang = CurrentLanguage();
    const k4store::Catalog* catalog = TheCatalog();
    m_list->clear();
    for (const std::string& device : K4PgpcDeviceNames()) {
        const std::string cpType = K4PgpcValueOf(device, "CP_TYPE");
        const std::string board = K4PgpcValueOf(device, "DeviceID");
        QString network = QString::fromStdString(cpType);
        QString boardText = QString::fromStdString(board);
        if (catalog) {
            if (const k4store::Network* n = catalog->network(cpType); n && !n->text.empty())
                network = QString("%1 (%2)").arg(QString::fromStdString(n->text.get(lang.code)), network);
            if (const k4store::Board* b = catalog->board(board)) {
                auto alias = b->attributes.find("Alias");
                const std::string name =
                    alias != b->attributes.end() ? alias->second : b->text.get(lang.code);
                if (!name.empty())
                    boardText = QString("%1 (%2)").arg(QString::fromStdString(name), boardText);
            }
        }
        auto* item = new QTreeWidgetItem({QString::fromStdString(device), network, boardText});
        m_list->addTopLevelItem(item);
    }
    constexpr int kColumnGap = 16; // the columns' texts do not run into each other
    for (int c = 0; c < 3; ++c) {
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, m_list->columnWidth(c) + kColumnGap);
    }
    m_language->setText(
        QString("Interface language: %1 (%2)").arg(QString::fromUtf8(lang.name)).arg(lang.letter));
    Select(keep);
    if (!m_list->currentItem() && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    updateButtons();
}

std::string GuiDeviceList::Selected() const {
    QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->text(0).toStdString() : std::string();
}

void GuiDeviceList::Select(const std::string& device) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (strcasecmp(item->text(0).toStdString().c_str(), device.c_str()) == 0)
            m_list->setCurrentItem(item);
    }
}

void GuiDeviceList::updateButtons() {
    const bool any = m_list->currentItem() != nullptr;
    m_properties->setEnabled(any);
    m_remove->setEnabled(any);
}

void GuiDeviceList::OpenProperties() {
    const std::string device = Selected();
    if (device.empty())
        return;
    m_openSheet(m_owner, device);
    Refresh(); // the sheet may have changed the device, or Default may have reset it
}

void GuiDeviceList::addFromTemplate() {
    const k4store::Catalog* catalog = TheCatalog();
    QStringList names;
    if (catalog) {
        if (const auto* templates = catalog->templates(kTemplateCollection))
            for (const k4store::Template& t : *templates)
                names << QString::fromStdString(t.name);
    }
    if (names.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), "The catalog has no templates.");
        return;
    }
    bool ok = false;
    const QString templ = QInputDialog::getItem(this, "Add access point", "Template:", names, 0, false, &ok);
    if (!ok)
        return;
    const QString name =
        QInputDialog::getText(this, "Add access point", "Name of the new access point:", QLineEdit::Normal,
                              templ + "_2", &ok)
            .trimmed();
    if (!ok || name.isEmpty())
        return;
    if (RunCli({"add", name.toStdString(), "--template", templ.toStdString()}) != K4PGPC_OK) {
        QMessageBox::warning(
            this, windowTitle(),
            QString("\"%1\" could not be added (see the messages on the terminal).").arg(name));
        return;
    }
    Refresh();
    Select(name.toStdString());
}

void GuiDeviceList::removeSelected() {
    const std::string device = Selected();
    if (device.empty())
        return;
    if (QMessageBox::question(
            this, windowTitle(),
            QString("Remove the access point \"%1\"?").arg(QString::fromStdString(device))) !=
        QMessageBox::Yes)
        return;
    if (RunCli({"remove", device}) != K4PGPC_OK)
        QMessageBox::warning(this, windowTitle(),
                             QString("\"%1\" could not be removed.").arg(QString::fromStdString(device)));
    Refresh();
}
