/*
 * Drives Open and Chang on real files in a temporary folder and checks what they show, the ready
 * flag, the held image and the bytes on disk. The steps of a case share one ConversionState and
 * one ScriptedView, so each step builds on those before it: Chang writes the image that the last
 * Open left, to the path in the view's output. The view plays the user, handing out scripted picks
 * and answers and recording messages and questions as text. Failing reads and writes run in a
 * child process, whose findings come back as one string to compare.
 */
#include "conversion/actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "scripted_view.h"
#include "test_support.h"

namespace {

using Events = std::vector<std::string>;

// GoogleTest builds a new fixture for each test and each parameter row, so folder, state and view
// start fresh every time.
class ActionsTest : public testing::Test {
protected:
    TempDir dir;
    ConversionState state;
    ScriptedView view;

    std::string File(const std::string& name, const Bytes& bytes) {
        const std::string path = dir / name;
        WriteBytes(path, bytes);
        return path;
    }
    Events Open(const std::string& path) { return view.Open(state, path); }
    // The replies stay as the case scripted them in view.answers.
    Events Chang() {
        ChangAction(state, view);
        return view.TakeEvents();
    }
    // Copies the held image. It must not be called while state.Image is null, as it is after a
    // successful Chang.
    Bytes Held() const { return Bytes(state.Image->begin(), state.Image->end()); }
    // An ASSERT in here returns from this helper only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void BecomeReady() {
        ASSERT_EQ(Open(File("earlier.sav", SaveBytes(layout::Image))), Events{});
        ASSERT_EQ(state.ConvertReady, 1);
    }
};

const std::string kNoNeed = "message: no need";
const std::string kNotSave = "message: no the Zelda save";
const std::string kOK = "message: OK";
const std::string kAsk = "ask: The file already exists,replaces it? [Message]";

struct OpenCase {
    const char* name;
    // GoogleTest finds this by argument lookup and prints the row's name instead of dumping the
    // struct's bytes.
    friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
    bool startReady;
    Bytes input;
    Events events;
    int ready;
    // Whether the held image must carry the conversion block. If false, it must be the plain
    // input, brought to the image's length.
    bool converted;
};

class OpenOutcomeTest : public ActionsTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenOutcomeTest, FollowsStateTable) {
    const OpenCase& c = GetParam();
    if (c.startReady) {
        ASSERT_NO_FATAL_FAILURE(BecomeReady());
    }
    const std::string path = File("game.sav", c.input);
    EXPECT_EQ(Open(path), c.events);
    EXPECT_EQ(state.ConvertReady, c.ready);
    EXPECT_EQ(view.input, path);
    EXPECT_EQ(view.output, path + ".chang");
    Bytes loaded = c.input;
    // Pads with zeros or cuts, whichever the length calls for: a 300-byte input gets zeros from
    // byte 300 on.
    loaded.resize(layout::Image, 0);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the contents of both images on a
    // failure.
    EXPECT_TRUE(Held() == (c.converted ? ConvertedBytes(c.input) : loaded));
    EXPECT_EQ(ReadBytes(path), c.input) << "the input must never be written";
}

const Bytes kConverted = ConvertedBytes(SaveBytes(layout::Image));

// The rows cross the flag's earlier value with the kind of file. A convertible file sets it to 1
// and one that is no save sets it to 0, but an already converted one leaves it as found: 0 in the
// Idle row, 1 in the Ready row.
INSTANTIATE_TEST_SUITE_P(
    Rows, OpenOutcomeTest,
    testing::Values(OpenCase{"IdleConvertible", false, SaveBytes(layout::Image), {}, 1, true},
                    OpenCase{"IdleShortConvertible", false, SaveBytes(300), {}, 1, true},
                    OpenCase{"IdleNotGameSave", false, SaveBytes(layout::Image, false), {kNotSave}, 0, false},
                    OpenCase{"IdleEmptyFile", false, {}, {kNotSave}, 0, false},
                    OpenCase{"IdleAlreadyConverted", false, kConverted, {kNoNeed}, 0, false},
                    OpenCase{"ReadyConvertible", true, SaveBytes(layout::Image), {}, 1, true},
                    OpenCase{"ReadyNotGameSave", true, SaveBytes(layout::Image, false), {kNotSave}, 0, false},
                    OpenCase{"ReadyAlreadyConverted", true, kConverted, {kNoNeed}, 1, false}),
    CaseName());

// The parameter is the input's length. The smallest, 256, ends exactly with the identification, 16
// bytes at 0xF0: 240 + 16 = 256.
class ChangWriteTest : public ActionsTest, public testing::WithParamInterface<std::size_t> {};

TEST_P(ChangWriteTest, WritesWholeImageThenGoesIdle) {
    const Bytes input = SaveBytes(GetParam());
    const std::string path = File("game.sav", input);
    ASSERT_EQ(Open(path), Events{});
    EXPECT_EQ(Chang(), Events{kOK});
    EXPECT_EQ(ReadBytes(path + ".chang"), ConvertedBytes(input));
    EXPECT_EQ(ReadBytes(path), input);
    EXPECT_EQ(state.ConvertReady, 0);
    EXPECT_EQ(state.Image, nullptr);
    EXPECT_EQ(Chang(), Events{}) << "a second Chang has nothing to write";
    // An exact list of the folder, so a temporary file left behind would fail here too.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"game.sav", "game.sav.chang"}));
    EXPECT_EQ(Open(path + ".chang"), Events{kNoNeed}) << "our own output is already converted";
}

// Shorter inputs come out padded with zeros, longer ones cut to the image.
INSTANTIATE_TEST_SUITE_P(InputSizes, ChangWriteTest,
                         testing::Values(std::size_t{256}, std::size_t{300}, layout::Block, layout::Image,
                                         layout::Image + 5000));

// After a refused file an image is still held, so it is the flag, not a missing image, that must
// stop Chang. Starting from idle matters: with the flag already at 1, done.sav would leave it
// there and Chang would write.
TEST_F(ActionsTest, ChangWithNothingReadyDoesNothing) {
    EXPECT_EQ(Chang(), Events{}) << "fresh window";
    EXPECT_EQ(Open(File("other.bin", SaveBytes(4096, false))), Events{kNotSave});
    EXPECT_EQ(Chang(), Events{});
    EXPECT_EQ(Open(File("done.sav", kConverted)), Events{kNoNeed});
    EXPECT_EQ(Chang(), Events{});
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"done.sav", "other.bin"}));
}

TEST_F(ActionsTest, CancelledDialogChangesNothing) {
    const Bytes input = SaveBytes(layout::Image);
    const std::string path = File("game.sav", input);
    ASSERT_EQ(Open(path), Events{});
    // An edited path differs from the one Open filled in, so the write below shows that cancelling
    // did not reset the box.
    view.output = dir / "edited.out";
    // An empty pick is the cancelled dialog. OpenAction is called directly because the fixture's
    // Open needs a path.
    view.picks.push_back(std::nullopt);
    OpenAction(state, view);
    EXPECT_EQ(view.TakeEvents(), Events{});
    EXPECT_EQ(view.input, path);
    EXPECT_EQ(state.ConvertReady, 1);
    EXPECT_EQ(Chang(), Events{kOK});
    EXPECT_EQ(ReadBytes(dir / "edited.out"), ConvertedBytes(input));
    EXPECT_FALSE(PathExists(path + ".chang"));
}

TEST_F(ActionsTest, ExistingOutputIsReplacedOnlyOnYes) {
    const Bytes input = SaveBytes(layout::Image);
    const std::string path = File("game.sav", input);
    const std::string out = File("game.sav.chang", {1, 2, 3});
    ASSERT_EQ(Open(path), Events{});
    // One answer for each Chang below: No twice in the loop, then Yes.
    view.answers = {false, false, true};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Chang(), Events{kAsk}) << "the question comes again after No";
        EXPECT_EQ(ReadBytes(out), (Bytes{1, 2, 3}));
        EXPECT_EQ(state.ConvertReady, 1);
    }
    EXPECT_EQ(Chang(), (Events{kAsk, kOK}));
    EXPECT_EQ(ReadBytes(out), ConvertedBytes(input));
}

TEST_F(ActionsTest, OutputSetToInputReplacesInputWithConvertedImage) {
    const Bytes input = SaveBytes(2000);
    const std::string path = File("game.sav", input);
    ASSERT_EQ(Open(path), Events{});
    // The image has been in memory since Open, so its own source file can be overwritten. The 2000
    // bytes grow to a whole image.
    view.output = path;
    view.answers = {true};
    EXPECT_EQ(Chang(), (Events{kAsk, kOK}));
    EXPECT_EQ(ReadBytes(path), ConvertedBytes(input));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"game.sav"});
}

TEST_F(ActionsTest, ReadyThenAlreadyConvertedWritesNewImageUnchanged) {
    ASSERT_NO_FATAL_FAILURE(BecomeReady());
    const std::string done = File("done.sav", kConverted);
    EXPECT_EQ(Open(done), Events{kNoNeed});
    // The flag is still 1 from earlier.sav, but the held image is now that of done.sav. Chang
    // therefore writes those bytes, next to done.sav, and they must not be altered.
    EXPECT_EQ(Chang(), Events{kOK});
    EXPECT_EQ(ReadBytes(done + ".chang"), kConverted);
}

TEST_F(ActionsTest, ReadOnlyInputConvertsAndStaysUntouched) {
    const Bytes input = SaveBytes(layout::Image);
    const std::string path = File("game.sav", input);
    chmod(path.c_str(), 0444);
    // Must come after File has written the input. The mode 0444 alone would not stop root. The
    // lock ends with the test body, before the fixture's folder is destroyed.
    Immutable locked(path);  // refuses even root any write access
    EXPECT_EQ(Open(path), Events{});
    EXPECT_EQ(state.ConvertReady, 1);
    EXPECT_EQ(Chang(), Events{kOK});
    EXPECT_EQ(ReadBytes(path + ".chang"), ConvertedBytes(input));
}

TEST_F(ActionsTest, NonUtf8FileNameOpensAndGetsItsSibling) {
    const Bytes input = SaveBytes(layout::Image);
    // The bytes FF and FE never occur in UTF-8, and C3 lacks its second byte, so a name that went
    // through a strict conversion would no longer match the file.
    const std::string path = File("save-\xff\xfe-\xc3.sav", input);
    EXPECT_EQ(Open(path), Events{});
    EXPECT_EQ(Chang(), Events{kOK});
    EXPECT_EQ(ReadBytes(path + ".chang"), ConvertedBytes(input));
}

// Unreadable inputs are told as such, never as "not a save".
const std::string kNotAFile = "it is not a regular file (a device or a pipe)";

struct ReadFailure {
    const char* name;
    friend void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.name; }
    // Sets the case up in the folder and returns the path to open. It is a function because the
    // folder exists only once the test runs, and it is called before the child starts.
    std::function<std::string(const TempDir&)> makePath;
    bool asNobody;
    std::string reason;
};

class ReadFailureTest : public ActionsTest, public testing::WithParamInterface<ReadFailure> {};

TEST_P(ReadFailureTest, ReportsFileAndReason) {
    const ReadFailure& c = GetParam();
    const std::string path = c.makePath(dir);
    // The child tells the parent what it saw, the Ready state before the failing Open included.
    const std::string result = CaptureInChild([&] {
        alarm(10);  // an Open that hangs fails here, not at the suite's time limit
        // Failed expectations in a child process would not count in the parent, so whatever goes
        // wrong is put into the returned text.
        std::string out = Open(File("earlier.sav", SaveBytes(layout::Image))) == Events{} ? "" : "first open showed something\n";
        out += "ready=" + std::to_string(state.ConvertReady) + "\n";
        // Rights are dropped only after earlier.sav is written and opened, and only in the child,
        // so the parent keeps its own.
        if (c.asNobody) BecomeNobody();
        for (const auto& e : Open(path)) out += e + "\n";
        return out + "ready=" + std::to_string(state.ConvertReady);
    });
    // The whole text is compared: one error, nothing else shown, and the flag falling from 1 to 0.
    EXPECT_EQ(result, "ready=1\nerror: Cannot read \"" + path + "\": " + c.reason + "\nready=0");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReadFailureTest,
    testing::Values(ReadFailure{"Missing", [](const TempDir& d) { return d / "missing.sav"; }, false,
                                std::strerror(ENOENT)},
                    ReadFailure{"Folder",
                                [](const TempDir& d) {
                                    mkdir((d / "folder").c_str(), 0755);
                                    return d / "folder";
                                },
                                false, std::strerror(EISDIR)},
                    ReadFailure{"NoRights",
                                [](const TempDir& d) {
                                    WriteBytes(d / "private.sav", SaveBytes(layout::Image));
                                    // Only the owner may read the file, so opening it fails once
                                    // the child has become another user.
                                    chmod((d / "private.sav").c_str(), 0600);
                                    return d / "private.sav";
                                },
                                true, std::strerror(EACCES)},
                    // Neither may hang the window: a pipe nobody writes to, a device that never ends.
                    ReadFailure{"FifoWithNoWriter",
                                [](const TempDir& d) {
                                    // A plain open of a pipe for reading blocks until a writer
                                    // comes; the alarm in the test ends such a wait.
                                    mkfifo((d / "fifo.sav").c_str(), 0644);
                                    return d / "fifo.sav";
                                },
                                false, kNotAFile},
                    ReadFailure{"EndlessDevice", [](const TempDir&) { return std::string("/dev/zero"); }, false,
                                kNotAFile},
                    ReadFailure{"LinkToADevice",
                                [](const TempDir& d) {
                                    // Reading /dev/null gives no bytes, so if the link's target
                                    // were not checked, this would pass for an empty file and be
                                    // reported as not a save.
                                    EXPECT_EQ(symlink("/dev/null", (d / "game.sav").c_str()), 0);
                                    return d / "game.sav";
                                },
                                false, kNotAFile}),
    CaseName());

// A failed write keeps the image and Ready, so the user can mend the path.
struct WriteFailure {
    const char* name;
    friend void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }
    std::function<std::string(const TempDir&)> makeOutput;  // runs in the child
    bool asNobody;
    std::string reason;
};

class WriteFailureTest : public ActionsTest, public testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteFailureTest, ReportsPathAndReasonAndKeepsReady) {
    const WriteFailure& c = GetParam();
    const Bytes input = SaveBytes(layout::Image);
    const std::string path = File("game.sav", input);
    const std::string result = CaptureInChild([&] {
        // Runs before the folder is listed, so what the case itself creates does not count as a
        // change.
        const std::string out = c.makeOutput(dir);
        if (Open(path) != Events{}) return std::string("open failed");
        if (c.asNobody) BecomeNobody();
        // Has to follow Open, which fills the output box with the input's path plus ".chang".
        view.output = out;
        const auto before = dir.Entries();
        std::string text = "ready=" + std::to_string(state.ConvertReady) + " before\n";
        for (const auto& e : Chang()) text += e + "\n";
        text += "ready=" + std::to_string(state.ConvertReady) + (state.Image ? " held" : " released");
        text += before == dir.Entries() ? " untouched" : " folder changed";
        // Mending the path lets the same image be written.
        view.output = dir / "mended.chang";
        // Left out for the case without rights, which could not create the mended file in this
        // folder either.
        if (!c.asNobody) text += " retry=" + (Chang() == Events{kOK} ? std::string("ok") : "failed");
        return text;
    });
    // Only the start is fixed, since the path differs by case; the reason is looked for separately
    // below.
    EXPECT_TRUE(result.starts_with("ready=1 before\nerror: Cannot write \"")) << result;
    EXPECT_NE(result.find(c.reason), std::string::npos) << result;
    EXPECT_EQ(result.find("message: OK"), std::string::npos) << result;
    // Three findings in one phrase: the flag still set, the image still held, and the folder's
    // entries the same as before the write.
    EXPECT_NE(result.find("ready=1 held untouched"), std::string::npos) << result;
    if (!c.asNobody) {
        EXPECT_NE(result.find("retry=ok"), std::string::npos) << result;
        EXPECT_EQ(ReadBytes(dir / "mended.chang"), ConvertedBytes(input));
    }
    EXPECT_EQ(ReadBytes(path), input);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WriteFailureTest,
    testing::Values(
        WriteFailure{"EmptyPath", [](const TempDir&) { return std::string(); }, false, "no file name was given"},
        WriteFailure{"Folder",
                     [](const TempDir& d) {
                         mkdir((d / "folder").c_str(), 0755);
                         return d / "folder";
                     },
                     false, "Is a directory"},
        WriteFailure{"MissingFolder", [](const TempDir& d) { return d / "nowhere/game.chang"; }, false,
                     "No such file or directory"},
        WriteFailure{"NoRights", [](const TempDir& d) { return d / "game.chang"; }, true, "Permission denied"},
        WriteFailure{"DiskFull",
                     [](const TempDir& d) {
                         mkdir((d / "small").c_str(), 0755);
                         // 256 KiB is a quarter of the 1 MiB image, so the file can be created but
                         // the space runs out during the write.
                         MountSmallTmpfs(d / "small", "256k");
                         return d / "small/game.chang";
                     },
                     false, "The disk is full"}),
    CaseName());

}  // namespace
