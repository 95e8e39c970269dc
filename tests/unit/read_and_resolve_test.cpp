// The read side of Open (an input that changes while it is read, the input
// closed before any message) and where Chang puts its output: a bare name goes
// beside the save, and a read-only output is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/actions.h"
#include "platform/rtl/fault_seam.h"
#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

const std::string kAsk = "ask: The file already exists,replaces it? [Message]";

// True when this process holds a descriptor on the file.
bool HeldOpen(const std::string& path) {
    // The entries in /proc/self/fd are symbolic links to what each descriptor has open, so
    // comparing their targets finds the file whoever opened it. The match is on exact text: the
    // path must be absolute and free of links, as the kernel names it.
    DIR* d = opendir("/proc/self/fd");
    bool held = false;
    while (const dirent* e = readdir(d)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminating NUL, so the target is built from the returned length. "."
        // and ".." are not links and give -1, which the check on n passes over.
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) held = true;
    }
    closedir(d);
    return held;
}

// Records, with each message, whether the input was still open when it was shown.
class WatchingView : public ScriptedView {
public:
    std::string watched;
    // The extra event follows the message, so a plain comparison with the expected events also
    // fails when the input was still open at that moment.
    void Tell(const Result& result) override {
        ScriptedView::Tell(result);
        if (HeldOpen(watched)) events.push_back("input still open");
    }
};

class ReadSideTest : public testing::Test {
protected:
    TempDir dir;
    ConversionState state;
    WatchingView view;

    Events Open(const std::string& path) {
        // Set before the view runs, because Tell looks for this path while Open is still going on.
        view.watched = path;
        return view.Open(state, path);
    }
    Events Chang(std::deque<bool> answers = {}) { return view.Chang(state, std::move(answers)); }
    // Runs after a failed ASSERT too, so a hook set by one test cannot fire in the next.
    void TearDown() override { SetFaultHook(nullptr); }
};

// What another program does to the input while it is read (at the first read call).
std::string changing;
// Kept at namespace scope with the path, because the hook is a lambda without captures and has no
// other way to reach them.
void (*change)(const std::string& path);

struct ChangeRow {
    const char* name;
    friend void PrintTo(const ChangeRow& c, std::ostream* os) { *os << c.name; }
    std::size_t size;
    void (*change)(const std::string& path);
    std::string reason;
};

class InputChangesTest : public ReadSideTest, public testing::WithParamInterface<ChangeRow> {};

TEST_P(InputChangesTest, IsAReadErrorNeverZeros) {
    const ChangeRow& row = GetParam();
    const std::string first = dir / "earlier.sav";
    // A good save is opened first so that ConvertReady is 1; otherwise the 0 expected after the
    // failed read could just be the starting value.
    WriteBytes(first, SaveBytes(ImageSize));
    ASSERT_EQ(Open(first), Events{});
    ASSERT_EQ(state.ConvertReady, 1);

    const std::string path = dir / "game.sav";
    WriteBytes(path, SaveBytes(row.size));
    changing = path;
    change = row.change;
    SetFaultHook([](FileStep step) {
        // std::exchange clears the pointer before the call, so the change happens once however
        // many reads follow. The hook then returns 0, which injects no error: the read goes on for
        // real, against the changed file.
        if (step == FileStep::Read && change) std::exchange(change, nullptr)(changing);
        return 0;
    });
    EXPECT_EQ(Open(path), (Events{"error: Cannot read \"" + path + "\": " + row.reason}));
    EXPECT_EQ(state.ConvertReady, 0) << "nothing half-read may be written";
    EXPECT_EQ(Chang(), Events{});
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"earlier.sav", "game.sav"}));
}

// The first two rows lose bytes and the third goes from 300000 to 300004. The last starts at
// ImageSize + 10 and ends at ImageSize + 20, so the image's own bytes are all there before and
// after: getting a full image is not enough to accept the file.
INSTANTIATE_TEST_SUITE_P(
    Writers, InputChangesTest,
    testing::Values(ChangeRow{"Shrinks", ImageSize,
                              [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 4096), 0); },
                              "the file changed while it was read"},
                    ChangeRow{"ShrinksToNothing", 300000,
                              [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 0), 0); },
                              "the file changed while it was read"},
                    ChangeRow{"IsStillBeingWritten", 300000,
                              [](const std::string& p) {
                                  const int fd = open(p.c_str(), O_WRONLY | O_APPEND);
                                  ASSERT_EQ(write(fd, "more", 4), 4);
                                  close(fd);
                              },
                              "the file changed while it was read"},
                    ChangeRow{"GrowsPastTheImage", ImageSize + 10,
                              [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), ImageSize + 20), 0); },
                              "the file changed while it was read"}),
    CaseName());

TEST_F(ReadSideTest, ReadErrorFromTheSystemIsTold) {
    const std::string path = dir / "game.sav";
    WriteBytes(path, SaveBytes(ImageSize));
    // The hook's return value is the error the step fails with, and 0 lets the step run. The file
    // on disk is whole, so the message can only come from the injected EIO.
    SetFaultHook([](FileStep step) { return step == FileStep::Read ? EIO : 0; });
    EXPECT_EQ(Open(path), (Events{"error: Cannot read \"" + path + "\": " + std::strerror(EIO)}));
    EXPECT_EQ(state.ConvertReady, 0);
}

// The input is closed as soon as it is read, before any message is shown.
TEST_F(ReadSideTest, InputIsClosedBeforeAnyMessage) {
    Bytes converted = SaveBytes(ImageSize);
    // These two bytes are all that sets done.sav apart from game.sav, and they turn a silent Open
    // into "no need".
    converted[0xF4E00] = 0x3F;
    converted[0xF4E01] = 0x2E;
    const struct {
        const char* name;
        Bytes bytes;
        Events events;
    } rows[] = {{"other.bin", SaveBytes(5000, false), {"message: no the Zelda save"}},
                {"done.sav", converted, {"message: no need"}},
                {"game.sav", SaveBytes(ImageSize), {}}};
    // The game.sav row shows no message, so Tell never looks at the descriptors; the HeldOpen
    // check after Open covers it.
    for (const auto& row : rows) {
        const std::string path = dir / row.name;
        WriteBytes(path, row.bytes);
        EXPECT_EQ(Open(path), row.events) << row.name;
        EXPECT_FALSE(HeldOpen(path)) << row.name;
    }
    // A read error's message too.
    const std::string path = dir / "other.bin";
    SetFaultHook([](FileStep step) { return step == FileStep::Read ? EIO : 0; });
    EXPECT_EQ(Open(path), (Events{"error: Cannot read \"" + path + "\": " + std::strerror(EIO)}));
}

// Chang's output side, run from a current folder that is not the save's.
class OutputPathTest : public ReadSideTest {
protected:
    TempDir elsewhere;
    std::string savedCwd;
    const std::string card = dir / "card";
    const Bytes input = SaveBytes(ImageSize);

    // Ends with the save opened, so a test can go straight to Chang. The current folder is
    // recorded before the chdir, since TearDown has to return to it.
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        savedCwd = cwd;
        ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
        mkdir(card.c_str(), 0755);
        mkdir((card + "/sub").c_str(), 0755);
        WriteBytes(card + "/game.sav", input);
        ASSERT_EQ(Open(card + "/game.sav"), Events{});
    }
    void TearDown() override {
        // The fixture's folders are removed after TearDown, when its members are destroyed.
        // Without going back first, the process would be left in a folder that no longer exists.
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        ReadSideTest::TearDown();
    }
    std::string Cwd() const {
        char cwd[4096];
        return getcwd(cwd, sizeof cwd) ? cwd : "";
    }
};

TEST_F(OutputPathTest, BareNameGoesBesideTheSave) {
    for (const std::string name : {"named.chang", "sub/deeper.chang"}) {
        view.output = name;
        EXPECT_EQ(Chang(), Events{"message: OK"}) << name;
        EXPECT_EQ(ReadBytes(card + "/" + name), ConvertedBytes(input)) << name;
        EXPECT_EQ(view.output, name) << "the box keeps what the user typed";
        // Opened again so that the next pass does not depend on what the last Chang left in the
        // state.
        ASSERT_EQ(Open(card + "/game.sav"), Events{});
    }
    EXPECT_EQ(elsewhere.Entries(), std::vector<std::string>{}) << "nothing in the current folder";
    EXPECT_EQ(Cwd(), elsewhere.path()) << "the current folder is never changed";
}

// Whether to ask is decided on the file Chang would replace, the one beside the
// save: a file of that name in the current folder is neither asked about nor touched.
TEST_F(OutputPathTest, AsksOnlyAboutTheFileBesideTheSave) {
    // The field replaced means that the file beside the save ends up converted, even if it is new:
    // OnlyInTheCurrentFolder starts with none there, is asked nothing and still gets one. Only a
    // No leaves the old two bytes.
    const struct {
        const char* name;
        bool besideTheSave, inTheCurrentFolder;
        std::deque<bool> answers;
        Events events;
        bool replaced;
    } rows[] = {{"OnlyBesideTheSaveNo", true, false, {false}, {kAsk}, false},
                {"OnlyBesideTheSaveYes", true, false, {true}, {kAsk, "message: OK"}, true},
                {"OnlyInTheCurrentFolder", false, true, {}, {"message: OK"}, true},
                {"InBoth", true, true, {true}, {kAsk, "message: OK"}, true}};
    const Bytes beside{1, 2}, current{3, 4};
    for (const auto& row : rows) {
        const std::string name = std::string(row.name) + ".chang";
        if (row.besideTheSave) WriteBytes(card + "/" + name, beside);
        if (row.inTheCurrentFolder) WriteBytes(elsewhere / name, current);
        ASSERT_EQ(Open(card + "/game.sav"), Events{}) << row.name;
        view.output = name;
        EXPECT_EQ(Chang(row.answers), row.events) << row.name;
        if (row.replaced) EXPECT_EQ(ReadBytes(card + "/" + name), ConvertedBytes(input)) << row.name;
        else EXPECT_EQ(ReadBytes(card + "/" + name), beside) << row.name;
        if (row.inTheCurrentFolder) EXPECT_EQ(ReadBytes(elsewhere / name), current) << row.name;
        else EXPECT_FALSE(PathExists(elsewhere / name)) << row.name;
    }
}

TEST_F(OutputPathTest, BareNameInAMissingFolderIsNamedInFull) {
    view.output = "missing/x.chang";
    // The message gives the full path although only "missing/x.chang" was typed, so it shows which
    // folder was tried. ConvertReady stays 1: a failed write does not lose the opened save.
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + card +
                               "/missing/x.chang\": No such file or directory (creating a temporary file in the "
                               "folder)"}));
    EXPECT_EQ(state.ConvertReady, 1);
}

TEST_F(OutputPathTest, AbsoluteNameIsKept) {
    view.output = elsewhere / "absolute.chang";
    EXPECT_EQ(Chang(), Events{"message: OK"});
    EXPECT_EQ(ReadBytes(elsewhere / "absolute.chang"), ConvertedBytes(input));
}

// Refused at the look at the name, before anyone is asked to replace it.
TEST_F(OutputPathTest, ReadOnlyOutputIsRefusedWithoutAQuestion) {
    const std::string out = card + "/game.sav.chang";
    WriteBytes(out, {5, 6, 7});
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    view.output = out;
    EXPECT_EQ(Chang(), (Events{"error: Cannot write \"" + out + "\": the file is read-only (checking the path)"}));
    EXPECT_EQ(ReadBytes(out), (Bytes{5, 6, 7}));
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(state.ConvertReady, 1);
    // Listing the whole tree also shows that the refusal left no temporary file beside the output.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"card", "card/game.sav", "card/game.sav.chang", "card/sub"}));
}

}  // namespace
