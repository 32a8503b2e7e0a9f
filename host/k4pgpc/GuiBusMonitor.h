// GuiBusMonitor: "Bus monitor…" of the k4pgpc window: the bus listener on the selected access
// point's serial port, never sending, with the same live table as `k4pgpc listen` (the rate found,
// the error counts, the stations), and the offer to take the rate and the highest address found
// into the access point through the store's checks.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <QDialog>

#include "platform/k4onlinx/BusListener.h"

class GuiDeviceList;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

class GuiBusMonitor : public QDialog {
public:
    // Adds "Bus monitor…" to the window's access point actions.
    static void Add(GuiDeviceList& window);

    // Starts listening on the device's port at once (the rate search first).
    GuiBusMonitor(QWidget* parent, const std::string& device, char language,
                  k4onlinx::BusListener::Settings settings = k4onlinx::BusListener::ConfiguredSettings());
    ~GuiBusMonitor() override;

    // Takes what was found into the access point (the button does this); the outcome is shown in
    // the window and returned.
    bool TakeFindings();

    // For tests and screenshots.
    QLabel* Status() const { return m_status; }
    QLabel* Header() const { return m_header; }
    QLabel* Summary() const { return m_summary; }
    QTreeWidget* Table() const { return m_table; }
    QPushButton* TakeButton() const { return m_take; }
    // The outcome of the last take, in words.
    QString TakeOutcome() const { return m_outcome; }

    enum class Text {
        Title,
        Searching,
        Listening,
        NoTraffic,
        NoRate,
        Failed,
        Take,
        Taken,
        NotTaken,
        Nothing
    };
    static QString Get(Text id, char letter);

protected:
    void done(int result) override;

private:
    void Listen();
    void Refresh();
    void Stop();

    std::string m_device;
    char m_language;
    k4onlinx::BusListener m_listener;
    fdl::Network m_network = fdl::Network::Profibus;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards the status from the listening thread
    QString m_state;    // what the thread says (searching, listening, the failure)
    bool m_found = false;
    std::thread m_thread;
    QString m_outcome;

    QLabel* m_status;
    QLabel* m_header;
    QLabel* m_summary;
    QTreeWidget* m_table;
    QPushButton* m_take;
    QTimer* m_timer;
};
