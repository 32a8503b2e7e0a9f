// The names the module derives from its base name and language letter, and the help topic of each
// dialog.
#include "panel/k4epmpix/LangNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "panel/k4epmpix/ShtProps.h"

namespace {

TEST(LanguageLibraryName, ReplacesATrailingXByTheLetter) {
    struct Case {
        const char* base;
        char letter;
        const char* expected;
    };
    const Case cases[] = {
        {"K4EPMPIX", 'B', "K4EPMPIB.DLL"},
        {"K4EPMPIX", 'A', "K4EPMPIA.DLL"},
        {"k4epmpix", 'C', "k4epmpiC.DLL"},
        {"K4EPATDx", 'B', "K4EPATDB.DLL"},
        {"K4EPMPIQ", 'B', "K4EPMPIQ"}, // no X: the bare base name
        {"", 'B', ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(LanguageLibraryName(c.base, c.letter), c.expected) << c.base << " " << c.letter;
}

TEST(ReplaceHelpFileName, OverwritesTheModuleHelpNameInPlace) {
    struct Case {
        const char* path;
        const char* helpFile;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/k4/lib/K4EPMPIX.HLP", "K4EPATDB.CHM", "/opt/k4/lib/K4EPATDB.CHM"},
        {"/opt/k4/lib/K4EPMPIX.HLP", "K4EPATDA.CHM", "/opt/k4/lib/K4EPATDA.CHM"},
        // At most as many characters as were replaced, and the text ends there.
        {"/x/K4EPMPIX.HLP.old", "K4EPATDB.CHM.LONGER", "/x/K4EPATDB.CHM"},
        {"/x/K4EPMPIX.HLP", "SHORT.CHM", "/x/SHORT.CHM"},
        {"/x/OTHER.HLP", "K4EPATDB.CHM", "/x/OTHER.HLP"},                // not found: unchanged
        {"/K4EPMPIX.HLP/K4EPMPIX.HLP", "K4EPATDB.CHM", "/K4EPATDB.CHM"}, // the first occurrence
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ReplaceHelpFileName(c.path, "K4EPMPIX", c.helpFile), c.expected) << c.path;
}

TEST(HelpTopicOf, MapsEachDialogTemplateToItsTopic) {
    const std::pair<DWORD, const char*> cases[] = {
        {0x20000 + 145, "HIDD_PAGE_AUTO.htm"},
        {0x20000 + 148, "HIDD_DIALOG_AUTO_RESULTS.htm"},
        {0x20000 + 200, "HIDD_PAGE_L2_OPTION.htm"},
        {0x20000 + 202, "HIDD_PAGE_MPI_CABLE.htm"},
        {0x20000 + 204, "HIDD_PAGE_MPI_QUENSERVICE.htm"},
        {0x20000 + 206, "HIDD_PAGE_L2.htm"},
        {0x20000 + 208, "HIDD_PAGE_MPI_QUEN_NETZ.htm"},
        {0x20000 + 210, "HIDD_PAGE_MPI.htm"},
        {0x20000 + 211, "HIDD_PAGE_PPI.htm"},
        {0x20000 + 212, "HIDD_PAGE_PPI_CABLE.htm"},
        {0x20000 + 300, "IDH_CONTENTS.htm"},
        {210, "IDH_CONTENTS.htm"}, // a bare template id is no help context
        {0, "IDH_CONTENTS.htm"},
    };
    for (auto [context, topic] : cases)
        EXPECT_STREQ(CPropSheetProperties::HelpTopicOf(context), topic) << std::hex << context;

    // Every topic the sheet can name exists in both help folders.
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (auto [context, topic] : cases)
        for (const char* lang : {"en", "de"})
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(root) / "help" / lang / topic))
                << lang << "/" << topic;
}

} // namespace
