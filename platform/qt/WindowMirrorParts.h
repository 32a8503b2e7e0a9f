// What the parts of WindowMirror share: the model they mirror and its texts as Qt takes them.
#pragma once

#include <string>

#include <QString>

#include "platform/afx/WindowModel.h"

namespace qthost::mirror {

inline afx::WindowModel& model() {
    return afx::WindowModel::Instance();
}

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace qthost::mirror
