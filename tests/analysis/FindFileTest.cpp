/*
 * Tests of the file-search helpers. A table of mask cases is run through MatchMaskList, and
 * CombinePath is checked on its slash handling. The Finder fixture builds a folder "top" holding
 * LB1.abs, LB2.abs, readme.txt and a subfolder "sub" with LB3.abs, then runs FindFile::Search with
 * varied options. Results are compared as "folder name/file name".
 */
#include "analysis/common/FindFile.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qdx::analysiscommon;

namespace {

// masks may hold several masks separated by ';'; matches is the result MatchMaskList must give for
// name.
struct MaskCase {
    const char* masks;
    const char* name;
    bool matches;
};

const MaskCase kMaskCases[] = {
    {"LB*.abs", "LB20080101120000000.abs", true},
    {"LB*.abs", "LB20080101120000000.ABS", false}, // case matters
    {"LB*.abs", "XLB1.abs", false},
    {"LB*.abs", "LB.abs", true},
    {"a*;b*", "bx", true},
    {"a*;b*", "cx", false},
    {"", "anything", false},
    {"abc", "abc", true},
    {"a?c", "abc", true},
    {"abc", "abd", false},
    {"ab", "abab", false}, // compared through the mask's end
    {"abab", "ab", false},
    {"abb", "ab", false}, // without a star only an equal name
    {"*", "x", true},
    {"*mid*", "a middle run", true},
    {"*mid*", "no such run", false},
    {"a*x*z", "a x z", true},
    {"*.abs", "LB1.abs", true},
    {"*.abs", "LB1.abx", false},
    {"OSC*.abs", "OSC2024.abs", true},
    // The tail is compared for one character less than the name: the rest of the mask's last
    // run must occur in the name.
    {"*aab", "ab", false},
};

// Each entry of kMaskCases becomes one test through INSTANTIATE_TEST_SUITE_P.
class MaskMatching : public ::testing::TestWithParam<MaskCase> {};

// Creates an empty file; a failed ASSERT here ends only this helper.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Gives the last part of each result's folder plus its name. For a folder found with
// returnFolders, folder is its parent, so "sub" shows as "top/sub".
QStringList names(const FindFile& finder) {
    QStringList out;
    for (const FileInformation& f : finder.Files())
        out << QDir(f.folder).dirName() + "/" + f.info.fileName();
    return out;
}

} // namespace

TEST_P(MaskMatching, MatchesAsTheTableSays) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(MatchMaskList(QString::fromUtf8(c.name), QString::fromUtf8(c.masks)), c.matches)
        << c.masks << " vs " << c.name;
}

// Names each case "Case" plus its index in the table, since gtest only accepts alphanumeric test
// names.
INSTANTIATE_TEST_SUITE_P(Table, MaskMatching, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(CombinePath, PutsOneSlashBetweenFolderAndName) {
    EXPECT_EQ(CombinePath("/a/b", "c"), "/a/b/c");
    EXPECT_EQ(CombinePath("/a/b/", "c"), "/a/b/c");
    EXPECT_EQ(CombinePath("", "c"), "c");
    EXPECT_EQ(CombinePath("/a", ""), "/a");
}

class Finder : public ::testing::Test {
protected:
    void SetUp() override {
        root = QString::fromStdString(qdx::test::scratchDir("find").string());
        QDir().mkpath(root + "/top/sub");
        // LB2.abs is created before LB1.abs, so the name order in the results comes from the
        // search, not from creation.
        touch(root + "/top/LB2.abs");
        touch(root + "/top/LB1.abs");
        touch(root + "/top/readme.txt");
        touch(root + "/top/sub/LB3.abs");
    }
    FindFileOptions_t options(bool recursive) const {
        FindFileOptions_t o;
        o.folder = root + "/top";
        o.fileMasks = "LB*.abs";
        o.recursive = recursive;
        return o;
    }
    QString root;
};

TEST_F(Finder, ListsMatchingFilesInNameOrderWithoutSubfolders) {
    FindFile finder(options(false));
    finder.Search();
    EXPECT_EQ(names(finder), QStringList({"top/LB1.abs", "top/LB2.abs"}));
}

// The files of top come first, then those of sub, then the entry for the folder sub itself.
TEST_F(Finder, WalksSubfoldersDepthFirstAndListsFoldersWhenAsked) {
    FindFileOptions_t o = options(true);
    o.returnFolders = true;
    FindFile finder(o);
    finder.Search();
    EXPECT_EQ(names(finder), QStringList({"top/LB1.abs", "top/LB2.abs", "sub/LB3.abs", "top/sub"}));
    EXPECT_EQ(finder.Files().back().fullPath(), root + "/top/sub");
}

// "LB2*" drops LB2.abs and the folder mask "sub" keeps the search out of sub, which leaves only
// LB1.abs.
TEST_F(Finder, ExcludedMasksLeaveFilesAndFoldersOut) {
    FindFileOptions_t o = options(true);
    o.excludedFileMasks = "LB2*";
    o.excludedFolderMasks = "sub";
    FindFile finder(o);
    finder.Search();
    EXPECT_EQ(names(finder), QStringList({"top/LB1.abs"}));
}

// The link top/sub/loop points back at top; entering it would loop forever, so it is skipped.
TEST_F(Finder, ALinkToAnAncestorIsNotEntered) {
    ASSERT_TRUE(QFile::link(root + "/top", root + "/top/sub/loop"));
    FindFile finder(options(true));
    finder.Search();
    EXPECT_EQ(names(finder), QStringList({"top/LB1.abs", "top/LB2.abs", "sub/LB3.abs"}));
}

// The terminate flag is already true before Search, so nothing is listed. A folder that does not
// exist also gives an empty list and raises no error.
TEST_F(Finder, StopsWhenTheTerminateFlagIsSetAndAMissingFolderYieldsNothing) {
    bool stop = true;
    FindFileOptions_t o = options(true);
    o.terminate = &stop;
    FindFile stopped(o);
    stopped.Search();
    EXPECT_TRUE(stopped.Files().empty());

    FindFileOptions_t missing = options(true);
    missing.folder = root + "/none";
    FindFile none(missing);
    none.Search();
    EXPECT_TRUE(none.Files().empty());
}
