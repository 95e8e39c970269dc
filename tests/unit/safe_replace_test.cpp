#include "platform/rtl/safe_replace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace {

const Bytes kNew = SaveBytes(300000);
const Bytes kOld = {9, 8, 7, 6};

ReplaceResult Replace(const std::string& path, const Bytes& bytes = kNew) {
    return SafeReplace(FromUtf8(path), bytes.data(), bytes.size());
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

TEST(SafeReplaceTest, NewFileGetsDefaultModeLessUmask) {
    TempDir dir;
    const mode_t old = umask(027);
    const ReplaceResult r = Replace(dir / "new.chang");
    umask(old);
    ASSERT_TRUE(r.Ok) << ToUtf8(r.Reason);
    EXPECT_EQ(ReadBytes(dir / "new.chang"), kNew);
    EXPECT_EQ(ModeOf(dir / "new.chang") & 07777, 0640u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"new.chang"});
}

TEST(SafeReplaceTest, ReplacedFileKeepsItsMode) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    chmod((dir / "out").c_str(), 0604);
    ASSERT_TRUE(Replace(dir / "out").Ok);
    EXPECT_EQ(ReadBytes(dir / "out"), kNew);
    EXPECT_EQ(ModeOf(dir / "out") & 07777, 0604u);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

TEST(SafeReplaceTest, LinksStayAndTheirTargetsAreReplaced) {
    TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    WriteBytes(dir / "real/save", kOld);
    ASSERT_EQ(symlink("real/save", (dir / "relative").c_str()), 0);
    ASSERT_EQ(symlink((dir / "relative").c_str(), (dir / "chain").c_str()), 0);
    ASSERT_EQ(symlink("real/absent", (dir / "dangling").c_str()), 0);

    ASSERT_TRUE(Replace(dir / "chain").Ok);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "chain")));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "relative")));
    EXPECT_EQ(ReadBytes(dir / "real/save"), kNew);

    ASSERT_TRUE(Replace(dir / "dangling").Ok);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "dangling")));
    EXPECT_EQ(ReadBytes(dir / "real/absent"), kNew);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"chain", "dangling", "real", "real/absent",
                                                       "real/save", "relative"}));
}

TEST(SafeReplaceTest, RefusesNonRegularTargets) {
    TempDir dir;
    mkdir((dir / "folder").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_FALSE(Replace(dir / "folder").Ok);
    EXPECT_FALSE(Replace(dir / "fifo").Ok);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "folder"}));
}

TEST(SafeReplaceTest, ImmutableFolderLeavesOldFile) {
    TempDir dir;
    mkdir((dir / "locked").c_str(), 0755);
    WriteBytes(dir / "locked/out", kOld);
    Immutable locked(dir / "locked");
    const ReplaceResult r = Replace(dir / "locked/out");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ToUtf8(r.Reason), "Operation not permitted (creating a temporary file in the folder)");
    EXPECT_EQ(ReadBytes(dir / "locked/out"), kOld);
}

// Cut-short writes and crashes run in a child; the parent then checks the folder.
struct Interruption {
    const char* name;
    friend void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }
    std::function<std::string(const TempDir&)> run;  // in the child: returns the reason or "ok"
    bool tempRemains;                                // a crash cannot clean up
};

class InterruptedWriteTest : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedWriteTest, OldFileStaysWhole) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    const std::string result = CaptureInChild([&] { return GetParam().run(dir); });
    EXPECT_NE(result, "ok");
    EXPECT_EQ(ReadBytes(dir / "out"), kOld) << result;
    const auto entries = dir.Entries();
    EXPECT_EQ(entries.size(), GetParam().tempRemains ? 2u : 1u) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InterruptedWriteTest,
    testing::Values(
        Interruption{"FileSizeLimit",
                     [](const TempDir& dir) {
                         std::signal(SIGXFSZ, SIG_IGN);
                         const rlimit limit{100000, 100000};
                         setrlimit(RLIMIT_FSIZE, &limit);
                         const auto r = Replace(dir / "out");
                         return r.Ok ? std::string("ok") : ToUtf8(r.Reason);
                     },
                     false},
        Interruption{"CrashBeforeReplace",
                     [](const TempDir& dir) {
                         SetBeforeReplaceHook([](const UnicodeString&) { raise(SIGKILL); });
                         Replace(dir / "out");
                         return std::string("ok");
                     },
                     true}),
    CaseName());

TEST(SafeReplaceTest, FullDiskIsToldAndOldFileStays) {
    TempDir dir;
    mkdir((dir / "small").c_str(), 0755);
    const std::string result = CaptureInChild([&] {
        MountSmallTmpfs(dir / "small", "512k");
        WriteBytes(dir / "small/out", SaveBytes(200000));
        const auto r = Replace(dir / "small/out", SaveBytes(400000, false));
        const bool intact = ReadBytes(dir / "small/out") == SaveBytes(200000);
        return ToUtf8(r.Reason) + (intact ? " intact" : " damaged") + " entries=" +
               std::to_string(dir.Entries().size());
    });
    EXPECT_EQ(result, "The disk is full (writing) intact entries=2");
}

}  // namespace
