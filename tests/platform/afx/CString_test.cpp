// CString and CStringList: the text operations the module relies on, case by case.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "TestResources.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"

// Each row of the table builds its string in a lambda, and one loop compares the result with a
// literal, so an operation is tested together with the return of a CString by value. The two tests
// after it check positions and comparison signs on one fixed string, and a list whose nodes are
// walked, inserted and removed step by step. In the list test each step relies on the contents the
// steps before it left.
TEST(CString, OperationsTable) {
    struct Case {
        const char* name;
        std::function<CString()> op;
        const char* expected;
    } const cases[] = {
        {"Format",
         [] {
             CString s;
             // 3.25 lies exactly between two one-digit results and goes to the even one, 3.2, then
             // zeros pad it to five characters.
             s.Format("%s=%05.1f|%-3d|%x", "ttr", 3.25, 7, 255);
             return s;
         },
         "ttr=003.2|7  |ff"},
        {"Format own arg",
         [] {
             CString s("ab");
             // Both arguments point into the text of s itself, so Format must have read them
             // before it replaces that text.
             s.Format("%s%s", (LPCSTR)s, (LPCSTR)s);
             return s;
         },
         "abab"},
        {"Left over", [] { return CString("abc").Left(10); }, "abc"},
        {"Left neg", [] { return CString("abc").Left(-1); }, ""},
        {"Right", [] { return CString("abcdef").Right(2); }, "ef"},
        {"Mid", [] { return CString("abcdef").Mid(2, 3); }, "cde"},
        {"Mid past end", [] { return CString("abc").Mid(5); }, ""},
        {"Replace text",
         [] {
             CString s("a,b,,c");
             s.Replace(",", ", ");
             return s;
         },
         "a, b, , c"},
        {"Replace grows",
         [] {
             CString s("aaa");
             // Inserted text is not searched again: three matches give six letters, while a rescan
             // would never end.
             s.Replace("a", "aa");
             return s;
         },
         "aaaaaa"},
        {"Trim",
         [] {
             CString s(" \t x y \n");
             s.TrimLeft();
             s.TrimRight();
             return s;
         },
         "x y"},
        {"TrimRight set",
         [] {
             CString s("12;;,");
             // The argument is a set of characters, not a suffix, so the mixed tail is removed up
             // to the 2.
             s.TrimRight(";,");
             return s;
         },
         "12"},
        {"MakeUpper",
         [] {
             CString s("PpI2x");
             s.MakeUpper();
             return s;
         },
         "PPI2X"},
        {"Insert Delete",
         [] {
             CString s("acd");
             s.Insert(1, "b");
             // After the insert the text is "abcd"; only one character follows index 3, so the
             // count of 5 is cut to 1.
             s.Delete(3, 5);
             return s;
         },
         "abc"},
        {"SetAt out of range",
         [] {
             CString s("ab");
             s.SetAt(5, 'x');
             s.SetAt(0, 'c');
             return s;
         },
         "cb"},
        {"Buffer",
         [] {
             CString s;
             char* p = s.GetBuffer(10);
             std::strcpy(p, "xyz");
             // Without an argument the length is taken from the terminating zero that strcpy
             // wrote.
             s.ReleaseBuffer();
             return s;
         },
         "xyz"},
        {"plus", [] { return CString("a") + "b" + 'c' + CString("d"); }, "abcd"},
        {"LoadString",
         [] {
             CString s;
             s.LoadString(IDS_CAPTION);
             return s;
         },
         "Titel aus Tabelle"},
        {"LoadString missing",
         [] {
             CString s("x");
             // A failed load empties the string; the old "x" must not survive.
             s.LoadString(4711);
             return s;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.op(), c.expected);
    }
}

TEST(CString, SearchAndCompare) {
    CString s("L2;MPI;PPI");
    EXPECT_EQ(s.Find(';'), 2);
    // The search starts behind the first semicolon, but the result still counts from the start of
    // the string.
    EXPECT_EQ(s.Find(';', 3), 6);
    EXPECT_EQ(s.Find("PPI"), 7);
    EXPECT_EQ(s.Find("PPI", 8), -1);
    EXPECT_EQ(s.Find('x', 99), -1);
    EXPECT_EQ(s.ReverseFind(';'), 6);
    EXPECT_EQ(CString("auto_pro").CompareNoCase("AUTO_PRO"), 0);
    EXPECT_LT(CString("a").Compare("b"), 0);
    EXPECT_TRUE(CString("Mpi") != "MPI"); // == and != are case-sensitive
    EXPECT_TRUE(CString("MPI") == "MPI");
    EXPECT_EQ(s.GetAt(99), '\0');
}

TEST(CStringList, WalkInsertRemove) {
    CStringList list;
    list.AddTail("b");
    list.AddHead("a");
    POSITION c = list.AddTail("c");
    list.InsertBefore(c, "b2");
    std::string walk;
    // GetNext returns the item at p and moves p on; behind the tail p is null, which ends the
    // loop.
    for (POSITION p = list.GetHeadPosition(); p;)
        walk += list.GetNext(p).str() + ",";
    EXPECT_EQ(walk, "a,b,b2,c,");
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_STREQ(list.GetAt(list.FindIndex(2)), "b2");
    EXPECT_EQ(list.FindIndex(4), nullptr);
    list.RemoveAt(list.Find("b"));
    EXPECT_STREQ(list.GetAt(list.FindIndex(1)), "b2");
    EXPECT_STREQ(list.RemoveTail(), "c");
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
}
