// GuiWindowLook: the icon of the desktop entry, found where the package or the source tree has it,
// and a dialog's width for its title.
#include "host/k4pgpc/GuiWindowLook.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontMetrics>
#include <QWidget>

namespace {
constexpr char kIconName[] = "k4pgpc";
// Title bars draw in a larger, often bold font, beside the icon and three buttons.
constexpr double kTitleFontFactor = 1.3;
constexpr int kTitleBarDecoration = 160;
} // namespace

void GuiMakeRoomForTitle(QWidget* dialog) {
    const int title = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
    const int need = static_cast<int>(title * kTitleFontFactor) + kTitleBarDecoration;
    dialog->setMinimumWidth(std::max(dialog->minimumWidth(), need));
}

QIcon GuiProgramIcon() {
    for (const char* path : {K4_INSTALLED_ICON, K4_SOURCE_ICON}) {
        if (QFileInfo::exists(path)) {
            QIcon icon(path);
            if (!icon.pixmap(32, 32).isNull())
                return QIcon::fromTheme(kIconName, icon);
        }
    }
    return QIcon::fromTheme(kIconName);
}
