// SheetFrame: the frame around a property sheet's pages, painted as the style paints a tab
// widget's, behind the pages and transparent to the mouse.
#pragma once

#include <QWidget>

namespace qthost {

class SheetFrame : public QWidget {
public:
    explicit SheetFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace qthost
