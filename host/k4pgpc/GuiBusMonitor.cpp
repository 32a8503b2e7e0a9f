// The bus monitor window: a thread listens (rate search, then at the rate found until closed), a
// timer shows the table twice a second; closing stops the thread and closes the port.
#include "host/k4pgpc/GuiBusMonitor.h"

#include <cctype>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/K4pgpcBusTable.h"
#include "host/k4pgpc/K4pgpcDetection.h"

namespace {

using Text = GuiBusMonitor::Text;

// Runs the bus monitor on two threads. The constructor opens the device's port and starts Listen()
// on a worker, which searches the rate and then keeps listening. The worker touches no widget: it
// leaves its status text and the found flag under m_mutex, and Refresh() shows them from the
// window's timer. Once a rate is found, Refresh() also fills the table from the listener, and
// TakeFindings() can write the result to the access point. Stop() ends the worker before the port
// is closed.
struct Row {
    Text id;
    const char* en;
    const char* de;
};

// %1 and %2 are filled by QString::arg, so both languages of a row need the same markers, though
// their order may differ.
constexpr Row kRows[] = {
    {Text::Title, "Bus monitor: %1", "Busmonitor: %1"},
    {Text::Searching, "Searching the rate on %1 (nothing is sent)...",
     "Suche die Übertragungsgeschwindigkeit an %1 (es wird nichts gesendet)..."},
    {Text::Listening, "Listening on %1 at %2 (nothing is sent).",
     "Höre an %1 mit %2 mit (es wird nichts gesendet)."},
    {Text::NoTraffic, "No traffic on %1 at any rate.",
     "Kein Verkehr an %1 bei keiner Übertragungsgeschwindigkeit."},
    {Text::NoRate, "Traffic on %1, but at no rate of the network.",
     "Verkehr an %1, aber bei keiner Übertragungsgeschwindigkeit des Netzes."},
    {Text::Failed, "The port cannot be used: %1", "Die Schnittstelle ist nicht verwendbar: %1"},
    {Text::Take, "&Take rate and highest address", "Rate und höchste Adresse &übernehmen"},
    {Text::Taken, "Written to \"%1\": %2.", "In \"%1\" geschrieben: %2."},
    {Text::NotTaken, "Nothing was written to \"%1\": %2", "In \"%1\" wurde nichts geschrieben: %2"},
    {Text::Nothing, "\"%1\" already holds what was found.", "\"%1\" enthält bereits, was gefunden wurde."},
};

constexpr int kRefreshMs = 500;

QString Of(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

QString GuiBusMonitor::Get(Text id, char letter) {
    // The letter A in either case selects German, any other letter English. The cast is needed
    // because toupper is undefined for negative char values.
    const bool german = std::toupper(static_cast<unsigned char>(letter)) == 'A';
    for (const Row& row : kRows)
        if (row.id == id)
            return QString::fromUtf8(german ? row.de : row.en);
    // Reached only by an id that has no row in the table.
    return QString();
}

void GuiBusMonitor::Add(GuiDeviceList& window) {
    // The action keeps this pointer, so the window must still exist whenever the action runs.
    GuiDeviceList* w = &window;
    window.AddDeviceAction({GuiText::BusMonitor, QKeySequence(), true, false, [w] {
                                const std::string device = w->Selected();
                                if (device.empty())
                                    return;
                                auto* monitor = new GuiBusMonitor(w, device, w->Language());
                                // Nobody else holds the monitor: closing it deletes it, and the
                                // destructor stops its thread.
                                monitor->setAttribute(Qt::WA_DeleteOnClose);
                                monitor->show();
                            }});
}

GuiBusMonitor::GuiBusMonitor(QWidget* parent, const std::string& device, char language,
                             k4onlinx::BusListener::Settings settings)
    : QDialog(parent), m_device(device), m_language(language), m_listener(settings), m_status(new QLabel),
      m_header(new QLabel), m_summary(new QLabel), m_table(new QTreeWidget), m_take(new QPushButton),
      m_timer(new QTimer(this)) {
    setWindowTitle(Get(Text::Title, language).arg(Of(device)));
    setWindowIcon(GuiProgramIcon());
    m_table->setColumnCount(4);
    m_table->setHeaderLabels({"station", "type", "frames/s", "last seen"});
    m_table->setRootIsDecorated(false);
    m_table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_header->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setWordWrap(true);
    m_take->setText(Get(Text::Take, language));
    // Stays disabled until Refresh() sees a known rate among the findings.
    m_take->setEnabled(false);
    auto* close = new QPushButton(GuiTexts::Get(GuiText::Close, language));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_take);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_header);
    layout->addWidget(m_summary);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(640, 420);
    GuiMakeRoomForTitle(this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_take, &QPushButton::clicked, this, [this] { TakeFindings(); });
    connect(m_timer, &QTimer::timeout, this, [this] { Refresh(); });

    // Set before the thread starts, since Listen() reads it without a lock.
    m_network = k4onlinx::DeviceNetwork(device);
    std::string error;
    const std::string path = k4onlinx::DevicePortPath(device, error);
    // Either step can fail and leave its reason in error. No thread is started then, and the
    // window stays open to show the reason.
    if (path.empty() || !m_listener.Open(path, error)) {
        m_state = Get(Text::Failed, language).arg(Of(error));
    } else {
        // Written without the mutex, which is possible only because the worker does not run yet.
        m_state = Get(Text::Searching, language).arg(Of(path));
        m_thread = std::thread([this] { Listen(); });
    }
    m_timer->start(kRefreshMs);
    // Shows the first status at once instead of after the first 500 ms.
    Refresh();
}

GuiBusMonitor::~GuiBusMonitor() {
    // Covers a monitor destroyed without passing through done(); destroying a std::thread that is
    // still joinable would terminate the program.
    Stop();
}

void GuiBusMonitor::done(int result) {
    // Close button, Escape and the window's own close all arrive here through reject(), so the
    // worker has ended before the dialog goes away.
    Stop();
    QDialog::done(result);
}

void GuiBusMonitor::Stop() {
    // The order matters: the flag lets the worker return, the join waits for it, and only then is
    // the port closed that it was using. The calling thread blocks meanwhile. A second call, from
    // the destructor after done(), finds nothing to join.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_listener.Close();
}

void GuiBusMonitor::Listen() {
    const fdl::RateSearchResult r = m_listener.Search(m_network, &m_stop);
    QString state;
    const QString path = Of(m_listener.Path());
    switch (r.outcome) {
    case fdl::RateSearchResult::Outcome::Found:
        // Both values go into one arg() call, so a percent sign with a digit in the path is not
        // taken for a marker.
        state = Get(Text::Listening, m_language).arg(path, QString::fromUtf8(r.rate.text));
        break;
    case fdl::RateSearchResult::Outcome::NoTraffic:
        state = Get(Text::NoTraffic, m_language).arg(path);
        break;
    case fdl::RateSearchResult::Outcome::NoRate:
        state = Get(Text::NoRate, m_language).arg(path);
        break;
    case fdl::RateSearchResult::Outcome::Failed:
        state = Get(Text::Failed, m_language).arg(Of(r.error));
        break;
    case fdl::RateSearchResult::Outcome::Stopped:
        // Stopped means the window is closing, so no status is left for it.
        return;
    }
    {
        // Text and flag change under one lock, so Refresh() cannot see a found rate with the
        // searching text. The text was built beforehand to keep the lock short.
        std::lock_guard lock(m_mutex);
        m_state = state;
        m_found = r.outcome == fdl::RateSearchResult::Outcome::Found;
    }
    if (r.outcome != fdl::RateSearchResult::Outcome::Found)
        return;
    std::string error;
    // Keeps the worker here while the window is open. On a failure m_found stays true, so the
    // table remains visible below the error text.
    if (!m_listener.Listen(0, &m_stop, error)) {
        std::lock_guard lock(m_mutex);
        m_state = Get(Text::Failed, m_language).arg(Of(error));
    }
}

void GuiBusMonitor::Refresh() {
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        m_status->setText(m_state);
        found = m_found;
    }
    // Before a rate is found, or when the search ends without one, only the status line is
    // updated.
    if (!found)
        return;
    const K4PgpcBusView view = K4PgpcBusViewOf(m_listener.CurrentRate().text, m_listener.Picture(),
                                               m_listener.Counts(), m_listener.NowMs());
    m_header->setText(Of(view.header));
    m_summary->setText(Of(view.summary));
    // Deletes the items and builds them anew at each tick, so no pointer to an item may be kept
    // between refreshes.
    m_table->clear();
    for (const K4PgpcBusRow& r : view.rows)
        m_table->addTopLevelItem(
            new QTreeWidgetItem({Of(r.station), Of(r.type), Of(r.rate), Of(r.lastSeen)}));
    // What a search found can be taken once the rate is known.
    m_take->setEnabled(m_listener.Findings().rateKnown);
}

bool GuiBusMonitor::TakeFindings() {
    const K4PgpcApplyResult r =
        K4PgpcApplyDetection(m_device, K4PgpcDetectionOf(m_device, m_listener.Findings()));
    if (!r.ok) {
        // Joins the general message and the refusals with "; ", leaving out the separator while
        // the text is empty: no message and the refusals A and B give "A; B".
        QString why = Of(r.message);
        for (const K4PgpcRefusal& x : r.refusals)
            why += (why.isEmpty() ? "" : "; ") + Of(x.Line(m_language));
        m_outcome = Get(Text::NotTaken, m_language).arg(Of(m_device), why);
    } else if (r.written.empty()) {
        // Accepted, but no value had to change; this still returns true.
        m_outcome = Get(Text::Nothing, m_language).arg(Of(m_device));
    } else {
        QString what;
        for (const std::string& w : r.written)
            what += (what.isEmpty() ? "" : ", ") + Of(w);
        m_outcome = Get(Text::Taken, m_language).arg(Of(m_device), what);
    }
    // Blocks until the user answers, but its event loop keeps the timer and thus the table
    // running. The outcome is stored before that.
    QMessageBox::information(this, windowTitle(), m_outcome);
    return r.ok;
}
