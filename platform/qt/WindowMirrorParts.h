// What the parts of WindowMirror share: the model they mirror and its texts as Qt takes them.
#pragma once

#include <string>

#include <QString>

#include "platform/afx/WindowModel.h"

namespace qthost::mirror {

inline afx::WindowModel& model() {
    return afx::WindowModel::Instance();
}

// Style bits of the platform's controls that the window model's headers do not name.
namespace style {
constexpr DWORD kStaticTypeMask = 0x1F;
constexpr DWORD kStaticSimple = 0x0B;
constexpr DWORD kStaticLeftNoWordWrap = 0x0C;
constexpr DWORD kStaticEtchedVert = 0x11;
constexpr DWORD kStaticEtchedFrame = 0x12;
constexpr DWORD kStaticNoPrefix = 0x80;
constexpr DWORD kStaticCenterImage = 0x200;
constexpr DWORD kExClientEdge = 0x200;
constexpr DWORD kEditPassword = 0x0020;
} // namespace style

inline QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace qthost::mirror
