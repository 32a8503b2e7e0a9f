// Which platform k4pgpc lets Qt open: Wayland where it works, X where only X does, and one line
// (never Qt's abort) where the session names only a Wayland display that cannot be used.
#include "host/k4pgpc/GuiDisplay.h"

#include <gtest/gtest.h>

namespace {

TEST(GuiDisplay, WaylandWhereItWorksXWhereOnlyXDoesOneLineOtherwise) {
    struct Case {
        const char* wayland;
        const char* x;
        bool plugin;
        bool answers;
        GuiDisplayUse use;
    };
    const Case cases[] = {
        {"", ":0", false, false, GuiDisplayUse::AsQtChooses},
        {"wayland-0", "", true, true, GuiDisplayUse::AsQtChooses},
        {"wayland-0", ":0", true, true, GuiDisplayUse::AsQtChooses},
        {"wayland-0", ":0", false, false, GuiDisplayUse::XOnly},
        {"wayland-0", ":0", true, false, GuiDisplayUse::XOnly},
        {"wayland-0", "", false, false, GuiDisplayUse::WaylandNoPlugin},
        {"wayland-0", "", true, false, GuiDisplayUse::WaylandSilent},
    };
    for (const Case& c : cases) {
        const GuiDisplayFacts facts{c.wayland, c.x, c.plugin, c.answers};
        EXPECT_EQ(GuiChooseDisplay(facts), c.use)
            << "WAYLAND_DISPLAY=" << c.wayland << " DISPLAY=" << c.x << " plugin=" << c.plugin
            << " answers=" << c.answers;
    }
}

} // namespace
