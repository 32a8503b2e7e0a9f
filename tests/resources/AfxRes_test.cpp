// Lookup in a generated resource table: a template, a string table and a binary make the round trip
// from the text form through the build into a loaded library; missing ids give nothing.
#include "platform/afx/AfxRes.h"

#include "platform/afx/AfxModuleState.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <cstring>
#include <string>

namespace {

class AfxResTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_lib = dlopen(K4RES_FIXTURE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_lib, nullptr) << dlerror();
    }
    void TearDown() override {
        if (m_lib != nullptr)
            dlclose(m_lib);
    }
    HINSTANCE Module() const { return static_cast<HINSTANCE>(m_lib); }
    void* m_lib = nullptr;
};

TEST_F(AfxResTest, DialogTemplateRoundTrip) {
    const K4DlgTemplate* t = K4FindDialogTemplate(Module(), 206);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "PROFIBUS");
    EXPECT_EQ(t->style, WS_CHILD | WS_CAPTION | WS_DISABLED | DS_SETFONT);
    EXPECT_EQ(t->cx, 250);
    EXPECT_STREQ(t->font, "MS Sans Serif");
    EXPECT_EQ(t->pointSize, 8);
    ASSERT_EQ(t->itemCount, 4u);
    EXPECT_EQ(t->items[0].id, 1048);
    EXPECT_STREQ(t->items[0].cls, "Button");
    EXPECT_STREQ(t->items[0].text, "Programming device / PC is the &only master on the bus");
    EXPECT_EQ(t->items[0].style, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP);
    EXPECT_EQ(t->items[2].style & WS_VISIBLE, 0u);
    EXPECT_EQ(t->items[3].x, 80);
    EXPECT_EQ(t->items[3].cy, 12);

    const K4DlgTemplate* empty = K4FindDialogTemplate(Module(), 300);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->itemCount, 0u);
}

TEST_F(AfxResTest, StringsAndTheirCut) {
    struct Case {
        UINT id;
        int room;
        const char* text; // what the buffer holds afterwards; its length is the result
    } const cases[] = {
        {8, 64, "&Close"},
        {63, 256, "The value of '%s' is too small.\n\n\tPlease \"modify\" it \\ now."},
        {8, 4, "&Cl"},
        {106, 256,
         "Ihr PG/PC verf\xC3\xBCgt \xC3\xBC"
         "ber keinen geeigneten lokalen Anschlu\xC3\x9F"},
        {106, 16, "Ihr PG/PC verf"}, // the cut does not split the two bytes of the u umlaut
        {999, 64, ""},               // no such id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        char buffer[256];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        EXPECT_EQ(LoadStringA(Module(), c.id, buffer, c.room), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    EXPECT_STREQ(K4FindStringResource(Module(), 105), "<keine>");
    EXPECT_EQ(K4FindStringResource(Module(), 7), nullptr);
    EXPECT_EQ(LoadStringA(Module(), 8, nullptr, 10), 0);
}

TEST_F(AfxResTest, BinaryByIdAndType) {
    const K4BinaryResource* b = K4FindBinaryResource(Module(), 150, "avi");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), 4), "RIFF");
    EXPECT_EQ(b->data[7], 0xFF);
    EXPECT_EQ(K4FindBinaryResource(Module(), 150, "WAVE"), nullptr);
    EXPECT_EQ(K4FindBinaryResource(Module(), 151, "AVI"), nullptr);
}

TEST_F(AfxResTest, MissingIdsAndModulesGiveNothing) {
    EXPECT_EQ(K4FindDialogTemplate(Module(), 207), nullptr);
    // A library without a table (the C library itself) is not a crash either.
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(K4GetModuleResourceTable(static_cast<HINSTANCE>(libc)), nullptr);
    EXPECT_EQ(K4FindDialogTemplate(static_cast<HINSTANCE>(libc), 206), nullptr);
    char buffer[8] = "x";
    EXPECT_EQ(LoadStringA(static_cast<HINSTANCE>(libc), 8, buffer, 8), 0);
    EXPECT_STREQ(buffer, "");
    dlclose(libc);
}

// A null handle is the current resource module: switching it (the language library) switches texts.
TEST_F(AfxResTest, NullHandleIsTheCurrentResourceModule) {
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(Module());
    char buffer[16];
    EXPECT_EQ(LoadStringA(nullptr, 8, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "&Close");
    EXPECT_NE(K4FindDialogTemplate(nullptr, 206), nullptr);
    AfxSetResourceHandle(previous);
    // The test program carries no table of its own.
    EXPECT_EQ(K4FindDialogTemplate(nullptr, 206), nullptr);
    EXPECT_EQ(LoadStringA(nullptr, 8, buffer, sizeof buffer), 0);
}

} // namespace
