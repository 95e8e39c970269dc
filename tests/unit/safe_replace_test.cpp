/*
 * Runs SafeReplace on real files in a temporary folder and compares what it reports, what the
 * target then holds, who may access it and which names are left in the folder. Replace answers Yes
 * to the question, and Told turns the result into text in which "" means a confirmed write. Tables
 * cover modes, refused targets, users and interruptions. The fault hook belongs to the whole
 * process, so tests that set it here clear it again. Changes of user, size limits, mounts and
 * crashes happen in a child, whose text the parent compares. Several cases need root, for chown,
 * chattr or a mount.
 */
#include "platform/rtl/safe_replace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/rtl/fault_seam.h"
#include "test_support.h"

namespace {

const Bytes kNew = SaveBytes(300000);
// Four bytes against 300000: a target that was only partly written can equal neither kOld nor
// kNew.
const Bytes kOld = {9, 8, 7, 6};

Result Replace(const std::string& path, const Bytes& bytes = kNew) {
    return SafeReplace(FromUtf8(path), bytes.data(), bytes.size(), [] { return true; });
}

// What a replace tells the user, with its level: "" for a confirmed write.
std::string Told(const Result& r) { return (r.Failed() ? "error: " : "") + ToUtf8(r.Text); }
std::string CannotWrite(const std::string& path, const std::string& reason) {
    return "error: Cannot write \"" + path + "\": " + reason;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so the tests can tell a link that stayed from one replaced by
    // a plain file. A missing file throws instead of passing for one with mode 0.
    if (lstat(path.c_str(), &st) != 0) throw std::runtime_error("no " + path);
    return st;
}

// Holds the file type as well as the permissions: S_ISLNK needs the type, and comparisons of
// permissions mask with 07777.
mode_t ModeOf(const std::string& path) { return StatOf(path).st_mode; }

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The raw value of an extended attribute, or nullopt when the file has none.
std::optional<std::string> Attribute(const std::string& path, const char* name) {
    char value[4096];
    // Attribute values are binary and may contain NULs, as an ACL does, so the string is built
    // from the returned length.
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    if (n < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(n));
}

// The mode a file ends with, under a umask that would change it if it were not set again.
struct ModeCase {
    const char* name;
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
    mode_t umask;
    int oldMode;  // -1: no file yet
    mode_t expected;
};

class ModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, NewContentHasTheOldBitsWithoutSetId) {
    const ModeCase& c = GetParam();
    TempDir dir;
    if (c.oldMode >= 0) {
        WriteBytes(dir / "out", kOld);
        ASSERT_EQ(chmod((dir / "out").c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    // The umask is changed only around the replace, after the old file is set up, and put back
    // before the first ASSERT that could leave the test.
    const mode_t old = umask(c.umask);
    const Result r = Replace(dir / "out");
    umask(old);
    ASSERT_EQ(Told(r), "");
    EXPECT_EQ(ReadBytes(dir / "out"), kNew);
    EXPECT_EQ(ModeOf(dir / "out") & 07777, c.expected);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

// A new file gets 0666 less the umask: with 027 that is 0640. An old file's bits win over the
// umask: 0604 under 077 would shrink to 0600 if the mode were not set after creation. The set-id
// and sticky bits go, so 06755 ends as 0755 and 01644 as 0644.
INSTANTIATE_TEST_SUITE_P(Cases, ModeTest,
                         testing::Values(ModeCase{"NewFileLessUmask", 027, -1, 0640},
                                         ModeCase{"KeptAgainstUmask", 077, 0604, 0604},
                                         ModeCase{"GroupWritableKept", 077, 0660, 0660},
                                         ModeCase{"SetIdDropped", 022, 06755, 0755},
                                         ModeCase{"StickyDropped", 022, 01644, 0644}),
                         CaseName());

// Until the old file's owner, group and mode are on it, the temporary copy of a
// file that is replaced is the user's alone, whatever the umask: it already
// holds the new content when a crash leaves it behind.
TEST(SafeReplaceTest, TemporaryCopyIsTheUsersAloneUntilItHasTheOldAccess) {
    // Static, so that the hook can use them without captures. They outlive the test, hence the
    // clear before each run.
    static std::string folder;
    static std::vector<mode_t> seen;
    TempDir dir;
    folder = dir.path();
    seen.clear();
    WriteBytes(dir / "out", kOld);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0664), 0);
    SetFaultHook([](FileStep step) {
        // This step comes when the temporary copy exists but does not yet have the old file's
        // access, which is the moment to look at its mode.
        if (step == FileStep::KeepAccess)
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".tmp") seen.push_back(ModeOf(entry.path()) & 07777);
        return 0;
    });
    // With a umask of 0 nothing is masked off, so a copy created with wider bits than 0600 would
    // show them in seen.
    const mode_t old = umask(0);
    const Result r = Replace(dir / "out");
    umask(old);
    SetFaultHook(nullptr);
    ASSERT_EQ(Told(r), "");
    EXPECT_EQ(seen, std::vector<mode_t>{0600}) << "the one temporary copy, right after it was made";
    EXPECT_EQ(ModeOf(dir / "out") & 07777, 0664u) << "and the old mode once it is in place";
}

TEST(SafeReplaceTest, LinksStayAndTheirTargetsAreReplaced) {
    TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    WriteBytes(dir / "real/save", kOld);
    ASSERT_EQ(symlink("real/save", (dir / "relative").c_str()), 0);
    // chain leads to relative, which leads to real/save. The relative target counts from the
    // folder its link is in, not from the current folder, so both kinds of link are followed in
    // one replace.
    ASSERT_EQ(symlink((dir / "relative").c_str(), (dir / "chain").c_str()), 0);
    // Taken from inside real, "../real" is real itself, so real/up/save is another path to
    // real/save.
    ASSERT_EQ(symlink("../real", (dir / "real/up").c_str()), 0);

    ASSERT_EQ(Told(Replace(dir / "chain")), "");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "chain")));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir / "relative")));
    EXPECT_EQ(ReadBytes(dir / "real/save"), kNew);
    // A link among the folders on the way, too.
    ASSERT_EQ(Told(Replace(dir / "real/up/save", kOld)), "");
    // The second replace writes kOld over the kNew of the first, so the change of content shows
    // that it reached the same file.
    EXPECT_EQ(ReadBytes(dir / "real/save"), kOld);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"chain", "real", "real/save", "real/up", "relative"}));
}

// Where the file a link points to is not there, a write through it would make
// a file at a place the user never named: refused, as cp refuses it.
TEST(SafeReplaceTest, LinkToNothingIsRefused) {
    TempDir dir;
    ASSERT_EQ(symlink("absent", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", (dir / "chain").c_str()), 0);
    for (const char* name : {"dangling", "chain"})
        EXPECT_EQ(Told(Replace(dir / name)),
                  CannotWrite(dir / name, "it is a symbolic link to a file that does not exist, and writing through it "
                                          "would make a file where you never named one (checking the path)"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"chain", "dangling"}));
}

// Said No: nothing is made, and the old file stays; a new file is never asked about.
TEST(SafeReplaceTest, TheQuestionComesOnlyForAFileThatIsThere) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    int asked = 0;
    // Counts the call and then answers No. The same answer is given for the new file below, which
    // is written all the same because the question is never put.
    const Result no = SafeReplace(FromUtf8(dir / "out"), kNew.data(), kNew.size(), [&] { return ++asked, false; });
    EXPECT_TRUE(no.WasCancelled());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(dir / "out"), kOld);
    const Result fresh = SafeReplace(FromUtf8(dir / "new"), kNew.data(), kNew.size(), [&] { return ++asked, false; });
    EXPECT_EQ(Told(fresh), "");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"new", "out"}));
}

// Targets refused before anything is made, even for root: the folder is left exactly as it was.
struct Refusal {
    const char* name;
    friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
    // Builds the target inside the test's folder. These functions return a string, so they check
    // with EXPECT: a gtest ASSERT returns without a value and compiles only in a void function.
    std::function<std::string(const TempDir&)> make;  // returns the path to write
    std::string reason;
};

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, NothingIsWritten) {
    TempDir dir;
    const std::string path = GetParam().make(dir);
    // Taken after make, so the target, links and folders it set up count as the state to keep.
    const auto before = dir.Entries();
    EXPECT_EQ(Told(Replace(path)), CannotWrite(path, GetParam().reason));
    EXPECT_EQ(dir.Entries(), before);
    struct stat st {};
    // Only regular files are read back, and those rows all start with kOld. Reading the FIFO would
    // block, as nothing has it open for writing.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        EXPECT_EQ(ReadBytes(path), kOld);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusalTest,
    testing::Values(
        Refusal{"Folder",
                [](const TempDir& d) {
                    mkdir((d / "folder").c_str(), 0755);
                    return d / "folder";
                },
                "Is a directory (checking the path)"},
        Refusal{"Fifo",
                [](const TempDir& d) {
                    mkfifo((d / "fifo").c_str(), 0644);
                    return d / "fifo";
                },
                "Invalid argument (checking the path)"},
        Refusal{"ReadOnly",
                [](const TempDir& d) {
                    WriteBytes(d / "out", kOld);
                    chmod((d / "out").c_str(), 0444);
                    return d / "out";
                },
                "the file is read-only (checking the path)"},
        Refusal{"ReadOnlyThroughLink",
                [](const TempDir& d) {
                    WriteBytes(d / "out", kOld);
                    // The link's own mode does not matter: the file it leads to has no write bit,
                    // and that decides.
                    chmod((d / "out").c_str(), 0400);
                    EXPECT_EQ(symlink("out", (d / "link").c_str()), 0);
                    return d / "link";
                },
                "the file is read-only (checking the path)"},
        Refusal{"HardLinks",
                [](const TempDir& d) {
                    WriteBytes(d / "out", kOld);
                    // A replace puts a new file under the name "out" alone; "other name" would go
                    // on showing the old content.
                    EXPECT_EQ(link((d / "out").c_str(), (d / "other name").c_str()), 0);
                    return d / "out";
                },
                "the file has other hard links, and replacing it would split them (checking the path)"},
        Refusal{"ImmutableFile",
                [](const TempDir& d) {
                    WriteBytes(d / "out", kOld);
                    Shell("chattr +i '" + (d / "out") + "'");  // TempDir takes it off again
                    return d / "out";
                },
                "Operation not permitted (checking the path)"},
        Refusal{"ImmutableFolder",
                [](const TempDir& d) {
                    mkdir((d / "locked").c_str(), 0755);
                    WriteBytes(d / "locked/out", kOld);
                    // The flag is on the folder only, so the look at the target passes and the
                    // refusal comes one step later, when a temporary file cannot be created there.
                    Shell("chattr +i '" + (d / "locked") + "'");
                    return d / "locked/out";
                },
                "Operation not permitted (creating a temporary file in the folder)"}),
    CaseName());

// Who may read the file after a replace by a user who is not root. Root makes
// the fixture; the replace runs in a child with real numeric ids.
struct Access {
    const char* name;
    friend void PrintTo(const Access& c, std::ostream* os) { *os << c.name; }
    mode_t folderMode;
    unsigned owner, group;
    mode_t mode;
    std::vector<unsigned> childGroups;  // the child runs as uid 65534, gid 65534 and these
    std::string acl;                    // setfacl -m argument, or empty
    std::string reason;                 // empty: the replace succeeds and keeps everything
};

class AccessTest : public testing::TestWithParam<Access> {};

TEST_P(AccessTest, ReplaceNeverChangesWhoMayReadTheFile) {
    const Access& c = GetParam();
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);
    const std::string out = dir / "out";
    WriteBytes(out, kOld);
    // Owner first, mode second: chown can clear the set-id bits, and the 02770 row needs its bit
    // still there when the replace starts.
    ASSERT_EQ(chown(out.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    ASSERT_EQ(setxattr(out.c_str(), "user.origin", "card", 4, 0), 0);
    // Done after chmod, which would alter the ACL's mask. For u:4244:rw- on 0660 the mask works
    // out as rw-, so the mode still reads 0660 in the checks below.
    if (!c.acl.empty()) Shell("setfacl -m '" + c.acl + "' '" + out + "'");
    const auto acl = Attribute(out, "system.posix_acl_access");
    // Stops the test if the ACL was not stored, or if the file has one that the row did not ask
    // for; either would make the later comparison meaningless.
    ASSERT_EQ(acl.has_value(), !c.acl.empty());

    const std::string result = CaptureInChild([&] {
        // Giving up root cannot be undone in the process, so it happens in the child; the parent
        // stays root for the checks and for clearing the folder.
        BecomeUser(65534, 65534, c.childGroups);
        return Told(Replace(out));
    });
    EXPECT_EQ(result, c.reason.empty() ? "" : CannotWrite(out, c.reason));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"}) << "no temporary file is left";
    const struct stat st = StatOf(out);
    EXPECT_EQ(ReadBytes(out), c.reason.empty() ? kNew : kOld);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    // Holds for both outcomes: a successful replace drops the set-group-id bit, 02770 to 0770, and
    // the refused rows have no bits above 0777 to lose.
    EXPECT_EQ(st.st_mode & 07777, c.mode & 0777);
    EXPECT_EQ(Attribute(out, "system.posix_acl_access"), acl);
    EXPECT_EQ(Attribute(out, "user.origin"), std::optional<std::string>("card"));
}

constexpr const char* kOtherOwner =
    "the file belongs to another user, and replacing it would change who may read it (keeping the file's owner "
    "and access)";

// A user may give his own file only to a group he is in: 4242 works for a member of 4242, 4243
// does not. The 0666 files of user 0 pass the read-only check, since anyone may write them, and
// are refused later because the owner cannot be kept. With 0644 the child has no write access, so
// that row stops at the first check.
INSTANTIATE_TEST_SUITE_P(
    Users, AccessTest,
    testing::Values(
        Access{"OwnFile", 0777, 65534, 65534, 0640, {}, "", ""},
        Access{"MemberOfTheOldGroup", 0777, 65534, 4242, 0640, {4242}, "", ""},
        Access{"NotMemberOfTheGroup", 0777, 65534, 4243, 0640, {4242}, "",
               "the file's group is not one of yours, and replacing it would change who may read it (keeping the "
               "file's owner and access)"},
        Access{"AnotherOwner", 0777, 0, 0, 0666, {}, "", kOtherOwner},
        Access{"AnotherOwnerInStickyFolder", 01777, 0, 4242, 0666, {4242}, "", kOtherOwner},
        Access{"NotWritableForTheUser", 0777, 0, 0, 0644, {}, "", "the file is read-only (checking the path)"},
        Access{"AclKept", 0777, 65534, 4242, 0660, {4242}, "u:4244:rw-", ""},
        Access{"SetGroupIdDropped", 0777, 65534, 4242, 02770, {4242}, "", ""}),
    CaseName());

TEST(SafeReplaceTest, RootKeepsAnotherOwnersFile) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    // Root may give the new file to any owner and group, so the case that is refused for an
    // ordinary user succeeds here and both ids must be kept.
    ASSERT_EQ(chown((dir / "out").c_str(), 65534, 4242), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0600), 0);
    ASSERT_EQ(Told(Replace(dir / "out")), "");
    const struct stat st = StatOf(dir / "out");
    EXPECT_EQ(ReadBytes(dir / "out"), kNew);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A folder's default ACL would give a new file more readers than the file it replaces.
TEST(SafeReplaceTest, InheritedAclDoesNotWidenAReplacedFile) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0600), 0);
    // Set after "out" was made, so the old file has no ACL of its own, while a temporary file
    // created from now on inherits the entry for user 4244. The replace has to take it off again.
    Shell("setfacl -d -m u:4244:rw- '" + dir.path() + "'");
    ASSERT_EQ(Told(Replace(dir / "out")), "");
    EXPECT_EQ(Attribute(dir / "out", "system.posix_acl_access"), std::nullopt);
    EXPECT_EQ(ModeOf(dir / "out") & 07777, 0600u);
    ASSERT_EQ(Told(Replace(dir / "new")), "");
    EXPECT_NE(Attribute(dir / "new", "system.posix_acl_access"), std::nullopt) << "a new file inherits it";
}

// The temporary name keeps at most 200 bytes of the target's name and never
// splits a UTF-8 character (FAT and exFAT refuse such a name).
TEST(SafeReplaceTest, TemporaryNameIsCutBetweenCharacters) {
    TempDir dir;
    const std::string stem(199, 'a');
    // The two bytes of the accented letter are bytes 200 and 201 of the name. A plain cut at 200
    // would keep half of it, so the cut has to fall back to 199.
    const std::string name = stem + "\xc3\xa9" + "-save.sav";
    // The write fails so that the target is never made, and the cleanup fails so that the
    // temporary file stays and its name can be read.
    SetFaultHook([](FileStep step) { return step == FileStep::Write || step == FileStep::Cleanup ? EIO : 0; });
    const Result r = Replace(dir / name);
    SetFaultHook(nullptr);
    ASSERT_TRUE(r.Failed());
    const auto entries = dir.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const std::string temp = entries[0];
    // The dot straight after the 199 letters shows that no part of the split character was kept.
    EXPECT_TRUE(temp.starts_with("." + stem + ".")) << temp;
    EXPECT_TRUE(temp.ends_with(".tmp")) << temp;
    const std::string eio = std::strerror(EIO);
    // Both failures are told: the write's error first, then the name of the file left behind with
    // the cleanup's own error.
    EXPECT_EQ(Told(r), CannotWrite(dir / name, eio + " (writing); the temporary file \"" + (dir / temp) + "\" is left: " +
                                                   eio));
}

// Cut-short writes and crashes run in a child; the parent then checks the folder.
struct Interruption {
    const char* name;
    friend void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }
    std::function<std::string(const TempDir&)> run;  // in the child: returns what it told
    std::string told;                                // {out} stands for the output
    bool tempRemains;  // a crash cannot clean up
};

class InterruptedWriteTest : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedWriteTest, OldFileStaysWhole) {
    TempDir dir;
    WriteBytes(dir / "out", kOld);
    const std::string result = CaptureInChild([&] { return GetParam().run(dir); });
    std::string told = GetParam().told;
    // The folder's name is not known when the table is built, so the placeholder is filled in
    // here. The crash row has none and stays as it is.
    if (const auto at = told.find("{out}"); at != std::string::npos) told.replace(at, 5, dir / "out");
    EXPECT_EQ(result, told);
    EXPECT_EQ(ReadBytes(dir / "out"), kOld) << result;
    EXPECT_EQ(dir.Entries().size(), GetParam().tempRemains ? 2u : 1u) << result;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, InterruptedWriteTest,
    testing::Values(
        Interruption{"FileSizeLimit",
                     [](const TempDir& dir) {
                         // By default SIGXFSZ ends the process. Ignored, it lets the write fail
                         // with "File too large" at 100000 of the 300000 bytes, so the replace can
                         // report the error and clean up.
                         std::signal(SIGXFSZ, SIG_IGN);
                         const rlimit limit{100000, 100000};
                         setrlimit(RLIMIT_FSIZE, &limit);
                         return Told(Replace(dir / "out"));
                     },
                     "error: Cannot write \"{out}\": File too large (writing)", false},
        Interruption{"CrashBeforeReplace",
                     [](const TempDir& dir) {
                         SetFaultHook([](FileStep step) {
                             // At this step the new content is written but has not yet taken the
                             // old file's place. SIGKILL cannot be caught, so no cleanup runs and
                             // the folder holds two names.
                             if (step == FileStep::Replace) raise(SIGKILL);
                             return 0;
                         });
                         Replace(dir / "out");
                         return std::string("ok");
                     },
                     "\n(child killed by signal 9)", true}),
    CaseName());

TEST(SafeReplaceTest, FullDiskIsToldAndOldFileStays) {
    TempDir dir;
    mkdir((dir / "small").c_str(), 0755);
    const std::string result = CaptureInChild([&] {
        // 512k is 524288 bytes. The old 200000 or the new 400000 would fit alone, but the two
        // together need 600000, so the disk fills while the old file is still in place.
        MountSmallTmpfs(dir / "small", "512k");
        WriteBytes(dir / "small/out", SaveBytes(200000));
        const Result r = Replace(dir / "small/out", SaveBytes(400000, false));
        const bool intact = ReadBytes(dir / "small/out") == SaveBytes(200000);
        // The two entries are "small" and "small/out": the cut-short temporary file is gone. Both
        // checks are made in the child, which did the mount.
        return Told(r) + (intact ? " intact" : " damaged") + " entries=" + std::to_string(dir.Entries().size());
    });
    EXPECT_EQ(result, CannotWrite(dir / "small/out", "The disk is full (writing)") + " intact entries=2");
}

}  // namespace
