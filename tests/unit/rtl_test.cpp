#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <cstring>
#include <unistd.h>

#include "platform/rtl/file_routines.h"
#include "test_support.h"

namespace {

// Valid UTF-8 decodes to its code points; every byte of anything else becomes
// U+DC00 + byte on its own, and the bytes after it are decoded afresh. Either
// way the bytes come back exactly.
struct Utf8Row {
    const char* name;
    std::string bytes;
    std::u16string decoded;
};

TEST(Utf8Test, DecodesOrEscapesAndRoundTrips) {
    const Utf8Row rows[] = {
        {"Ascii", "plain", u"plain"},
        {"TwoBytes", "caf\xc3\xa9", u"caf\u00e9"},
        {"ThreeBytes", "\xe2\x82\xac", u"\u20ac"},
        {"FourBytes", "\xf0\x9f\x8e\xae", u"\U0001F3AE"},
        {"Highest", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        {"Nul", std::string("nul\0in", 6), std::u16string(u"nul\0in", 6)},
        {"NotUtf8", "bad\xff\xfe", u"bad\xdcff\xdcfe"},
        {"LoneContinuation", "\x80x", u"\xdc80x"},
        {"CutShortAtTheEnd", "cut\xe2\x82", u"cut\xdce2\xdc82"},
        // A lead byte, then a byte that does not continue it.
        {"LeadThenAscii", "\xc3(", u"\xdcc3("},
        {"LeadThenLead", "\xc3\xc3\xa9", u"\xdcc3\u00e9"},
        {"ThreeByteLeadThenAscii", "\xe2(\xa1", u"\xdce2(\xdca1"},
        {"ThreeByteCutByAscii", "\xe2\x82(", u"\xdce2\xdc82("},
        {"FourByteCutByAscii", "\xf0\x9f\x8e(", u"\xdcf0\xdc9f\xdc8e("},
        // Above U+10FFFF.
        {"JustAboveTheLast", "\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
        {"LeadF5", "\xf5\x80\x80\x80", u"\xdcf5\xdc80\xdc80\xdc80"},
        {"LeadF7", "\xf7\xbf\xbf\xbf", u"\xdcf7\xdcbf\xdcbf\xdcbf"},
        {"FiveByteForm", "\xf8\x88\x80\x80\x80", u"\xdcf8\xdc88\xdc80\xdc80\xdc80"},
        // Overlong forms.
        {"OverlongSlash", "\xc0\xaf", u"\xdcc0\xdcaf"},
        {"OverlongNul", "\xc0\x80", u"\xdcc0\xdc80"},
        {"OverlongThree", "\xe0\x80\xaf", u"\xdce0\xdc80\xdcaf"},
        {"OverlongFour", "\xf0\x8f\xbf\xbf", u"\xdcf0\xdc8f\xdcbf\xdcbf"},
        // Encoded surrogates, alone and as a pair.
        {"HighSurrogate", "\xed\xa0\x80", u"\xdced\xdca0\xdc80"},
        {"LowSurrogate", "\xed\xb2\x80", u"\xdced\xdcb2\xdc80"},
        {"SurrogatePair", "\xed\xa0\xbd\xed\xb8\x80", u"\xdced\xdca0\xdcbd\xdced\xdcb8\xdc80"},
    };
    for (const Utf8Row& r : rows) {
        const UnicodeString text = FromUtf8(r.bytes);
        EXPECT_EQ(text.str(), r.decoded) << r.name;
        EXPECT_EQ(ToUtf8(text), r.bytes) << r.name;
    }
}

TEST(Utf8Test, LoneHighSurrogateBecomesTheReplacementCharacter) {
    EXPECT_EQ(ToUtf8(UnicodeString(u"\xd800x")), "\xef\xbf\xbdx");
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
    EXPECT_EQ(write(static_cast<int>(h), buf, 1), -1) << "opened for reading only";
    FileClose(h);

    EXPECT_EQ(FileOpen(FromUtf8(dir / "d"), fmOpenRead), InvalidHandle);
    EXPECT_EQ(GetLastOSError(), EISDIR);
    EXPECT_EQ(FileOpen(FromUtf8(dir / "none"), fmOpenRead), InvalidHandle);
    EXPECT_EQ(GetLastOSError(), ENOENT);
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

// Our own words where the system's would puzzle a user ("No space left on device"
// for a full card); every other code keeps the system's words, a quota's among them.
TEST(FileRoutinesTest, ADiskFullHasOurWordsTheRestTheSystems) {
    EXPECT_EQ(ToUtf8(SysErrorMessage(ENOSPC)), "The disk is full");
    for (const int code : {EDQUOT, EIO, EACCES}) EXPECT_EQ(ToUtf8(SysErrorMessage(code)), std::strerror(code)) << code;
}

}  // namespace
