#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/file_routines.h"
#include "test_support.h"

namespace {

TEST(Utf8Test, RoundTripsEveryByteString) {
    const std::string cases[] = {"plain", "caf\xc3\xa9", "\xf0\x9f\x8e\xae", "bad\xff\xfe",
                                 "\xed\xb2\x80",  // an encoded surrogate is not UTF-8
                                 "cut\xe2\x82", "\xc0\xaf", std::string("nul\0in", 6)};
    for (const auto& bytes : cases) EXPECT_EQ(ToUtf8(FromUtf8(bytes)), bytes);
}

TEST(Utf8Test, DecodesValidTextAndEscapesTheRest) {
    EXPECT_EQ(FromUtf8("caf\xc3\xa9"), UnicodeString(u"caf\u00e9"));
    EXPECT_EQ(FromUtf8("\xf0\x9f\x8e\xae"), UnicodeString(u"\U0001F3AE"));
    EXPECT_EQ(FromUtf8("a\xff"), UnicodeString(u"a\xdcff"));
    EXPECT_EQ(ToUtf8(UnicodeString(u"\xd800x")), "\xef\xbf\xbdx") << "a lone high surrogate";
}

TEST(FileRoutinesTest, OpenReadSeekAndExists) {
    TempDir dir;
    WriteBytes(dir / "f", {1, 2, 3, 4, 5});
    mkdir((dir / "d").c_str(), 0755);

    const THandle h = FileOpen(FromUtf8(dir / "f"), fmOpenRead | fmShareDenyWrite);
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileSeek(h, 0, 2), 5);
    EXPECT_EQ(FileSeek(h, 1, 0), 1);
    unsigned char buf[8] = {};
    EXPECT_EQ(FileRead(h, buf, sizeof buf), 4);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(FileWrite(h, buf, 1), -1) << "opened for reading only";
    FileClose(h);

    EXPECT_EQ(FileOpen(FromUtf8(dir / "d"), fmOpenRead), InvalidHandle);
    EXPECT_EQ(GetLastOSError(), EISDIR);
    EXPECT_EQ(FileOpen(FromUtf8(dir / "none"), fmOpenRead), InvalidHandle);
    EXPECT_EQ(GetLastOSError(), ENOENT);

    EXPECT_TRUE(FileExists(FromUtf8(dir / "f")));
    EXPECT_FALSE(FileExists(FromUtf8(dir / "d")));
    EXPECT_FALSE(FileExists(FromUtf8(dir / "none")));
}

TEST(FileRoutinesTest, CreateEmptiesAnExistingFile) {
    TempDir dir;
    WriteBytes(dir / "f", {1, 2, 3});
    const THandle h = FileCreate(FromUtf8(dir / "f"));
    ASSERT_NE(h, InvalidHandle);
    EXPECT_EQ(FileWrite(h, "ab", 2), 2);
    FileClose(h);
    EXPECT_EQ(ReadBytes(dir / "f"), (Bytes{'a', 'b'}));
    EXPECT_EQ(FileCreate(FromUtf8(dir / "missing/f")), InvalidHandle);
}

// A bare Output name is taken from the folder of the save, never from the current folder.
TEST(FilePathTest, ExtractsTheFolderAndExpandsFromIt) {
    struct Row {
        const char* path;
        const char* folder;
    };
    for (const Row& r : {Row{"/media/card/game.sav", "/media/card/"}, Row{"/game.sav", "/"},
                         Row{"game.sav", ""}, Row{"saves/game.sav", "saves/"}, Row{"/media/card/", "/media/card/"},
                         Row{"/m\xc3\xa9" "dia/\xff/x", "/m\xc3\xa9" "dia/\xff/"}})
        EXPECT_EQ(ToUtf8(ExtractFilePath(FromUtf8(r.path))), r.folder) << r.path;

    struct Expansion {
        const char* name;
        const char* folder;
        const char* expected;
    };
    for (const Expansion& e : {Expansion{"out.chang", "/media/card/", "/media/card/out.chang"},
                               Expansion{"sub/out", "/media/card", "/media/card/sub/out"},
                               Expansion{"../out", "/media/card/", "/media/card/../out"},
                               Expansion{"/elsewhere/out", "/media/card/", "/elsewhere/out"},
                               Expansion{"", "/media/card/", ""},
                               Expansion{"out", "", "out"},
                               Expansion{"\xff.chang", "/\xfe/", "/\xfe/\xff.chang"}})
        EXPECT_EQ(ToUtf8(ExpandFileNameFrom(FromUtf8(e.name), FromUtf8(e.folder))), e.expected) << e.name;
}

// A name from the command line, made full in a child that has `folder` as its
// current folder and `pwd` as $PWD (null: unset), so that neither changes here.
std::string ExpandedIn(const std::string& folder, const char* pwd, const std::string& name, bool removeFolder = false) {
    return CaptureInChild([&] {
        if (chdir(folder.c_str()) != 0) return std::string("cannot enter ") + folder;
        if (removeFolder && rmdir(folder.c_str()) != 0) return std::string("cannot remove ") + folder;
        if (pwd) setenv("PWD", pwd, 1);
        else unsetenv("PWD");
        return ToUtf8(ExpandFileName(FromUtf8(name)));
    });
}

TEST(FilePathTest, ExpandsAgainstTheCurrentFolderAsTheShellNamesIt) {
    TempDir dir;
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
    const std::string real = std::string(resolved) + "/real", link = std::string(resolved) + "/link";
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);

    struct Row {
        const char* name;
        std::string folder;
        const char* pwd;
        std::string expected;
    };
    const Row rows[] = {
        {"game.sav", real, nullptr, real + "/game.sav"},
        {"./game.sav", real, nullptr, real + "/game.sav"},
        {"././sub/./game.sav", real, nullptr, real + "/sub/./game.sav"},
        {"./", real, nullptr, real + "/"},
        {"/media/card/./game.sav", real, nullptr, "/media/card/./game.sav"},
        {"", real, nullptr, ""},
        {"\xff.sav", real, nullptr, real + "/\xff.sav"},
        // Through the link as the shell went, and ".." from there, not from where the link points.
        {"game.sav", link, link.c_str(), link + "/game.sav"},
        {"../game.sav", link, link.c_str(), link + "/../game.sav"},
        // A $PWD that names another folder, or no folder the way a path does, is not used.
        {"game.sav", link, resolved, real + "/game.sav"},
        {"game.sav", real, "real", real + "/game.sav"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ExpandedIn(r.folder, r.pwd, r.name), r.expected) << r.name << " in " << r.folder;
}

// Where the current folder has no name any more, a name stays as given: the
// system opens it there, or says it cannot; it never names a file somewhere else.
TEST(FilePathTest, ANameStaysRelativeWhenTheCurrentFolderIsGone) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0755), 0);
    EXPECT_EQ(ExpandedIn(dir / "gone", nullptr, "./game.sav", true), "./game.sav");
}

TEST(FileRoutinesTest, DiskFullAndQuotaHaveTheirOwnWords) {
    EXPECT_EQ(ToUtf8(SysErrorMessage(ENOSPC)), "The disk is full");
    EXPECT_EQ(ToUtf8(SysErrorMessage(EDQUOT)), "Disk quota exceeded");
    EXPECT_EQ(ToUtf8(SysErrorMessage(EIO)), "Input/output error");
}

}  // namespace
