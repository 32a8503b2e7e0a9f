// Print… and Export PDF… in the k4pgpc window on the offscreen platform: where they stand, the PDF
// written for the file the user chose (the file dialog's answer is given in its place), a cancel
// that writes nothing, and a file that cannot be written named in a message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiReportActions.h"
#include "host/k4pgpc/GuiTexts.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"
#include "tests/host/k4pgpc/GuiStoreFixture.h"
#include "tests/platform/qt/WhenModal.h"

namespace {

class GuiReportActionsTest : public GuiStoreFixture {
protected:
    void SetUp() override {
        Enter("k4guireport");
        m_dir = m_env.dir();
    }
    void TearDown() override {
        GuiReportActions::SetFileChooser({});
        Leave();
    }
    static std::string Show(const std::string& device) {
        std::string all;
        for (unsigned long i = 0;; ++i) {
            char name[260] = {}, data[260] = {};
            unsigned long nl = sizeof name, dl = sizeof data;
            if (KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, i, name, &nl, data, &dl) != 0)
                return all;
            all += std::string(name) + "=" + data + "\n";
        }
    }

    std::filesystem::path m_dir;
};

TEST_F(GuiReportActionsTest, PrintAndExportPdfStandInTheMenuAndTheContextMenu) {
    GuiDeviceList window(m_host, NoSheet());
    QMenu* menu = nullptr;
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == GuiTexts::Get(GuiText::MenuAccessPoint, 'B'))
            menu = a->menu();
    ASSERT_NE(menu, nullptr);
    for (GuiText id : {GuiText::Print, GuiText::ExportPdf}) {
        QAction* action = window.Action(id);
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(menu->actions().contains(action));
        EXPECT_TRUE(window.ContextMenu()->actions().contains(action));
    }
}

TEST_F(GuiReportActionsTest, ExportPdfWritesTheChosenFileAndNothingToTheStore) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(PROFIBUS)");
    const std::string before = Show("PC Adapter(PROFIBUS)");
    const std::filesystem::path pdf = m_dir / "report.pdf";
    QString proposed;
    GuiReportActions::SetFileChooser([&](QWidget*, const QString&, const QString& proposal) {
        proposed = proposal;
        return QString::fromStdString(pdf.string());
    });
    window.Action(GuiText::ExportPdf)->trigger();
    EXPECT_EQ(proposed, "PC Adapter(PROFIBUS).pdf");
    std::ifstream in(pdf, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().substr(0, 4), "%PDF");
    EXPECT_GT(bytes.str().size(), 2000u);
    EXPECT_EQ(Show("PC Adapter(PROFIBUS)"), before);

    // Cancelled: no file, no message.
    std::filesystem::remove(pdf);
    GuiReportActions::SetFileChooser([](QWidget*, const QString&, const QString&) { return QString(); });
    window.Action(GuiText::ExportPdf)->trigger();
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

// Print… lays the report out on the printer the print dialog set up; here the dialog's printer is
// pointed at a file, as "Print to file" does.
TEST_F(GuiReportActionsTest, PrintRendersOnThePrinterTheDialogAccepted) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(MPI)");
    const std::filesystem::path out = m_dir / "printed.pdf";
    QString docName;
    // The dialog takes its settings from its fields on OK; the file is set on the printer it accepted.
    WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        docName = dialog->printer()->docName();
        QObject::connect(dialog, qOverload<QPrinter*>(&QPrintDialog::accepted), [&](QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(out.string()));
        });
        dialog->accept();
    });
    window.Action(GuiText::Print)->trigger();
    EXPECT_EQ(docName, "PC Adapter(MPI)");
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_GT(std::filesystem::file_size(out), 2000u);

    // A printer that cannot take the job is named.
    QString told;
    WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        QObject::connect(dialog, qOverload<QPrinter*>(&QPrintDialog::accepted), [&](QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString((m_dir / "no/such/dir.pdf").string()));
        });
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            told = box->text();
            box->accept();
        });
        dialog->accept();
    });
    window.Action(GuiText::Print)->trigger();
    EXPECT_TRUE(told.contains("could not be printed")) << told.toStdString();
    EXPECT_TRUE(told.contains("dir.pdf")) << told.toStdString();

    // Cancelled: nothing printed.
    std::filesystem::remove(out);
    WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        dialog->printer()->setOutputFileName(QString::fromStdString(out.string()));
        dialog->reject();
    });
    window.Action(GuiText::Print)->trigger();
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(GuiReportActionsTest, AFileThatCannotBeWrittenIsNamed) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(PROFIBUS)");
    const std::string path = (m_dir / "no/such/folder/report.pdf").string();
    GuiReportActions::SetFileChooser(
        [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(path); });
    QString told;
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        told = box->text();
        box->accept();
    });
    window.Action(GuiText::ExportPdf)->trigger();
    EXPECT_TRUE(told.contains("could not be made")) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(path))) << told.toStdString();
}

} // namespace
