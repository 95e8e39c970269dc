// A save named on the command line or dropped on the window, on the display-less
// backend: opened as if picked in the dialog, or refused with an error box.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/vcl/null/null_backend.h"
#include "platform/vcl/program.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace {

using null_backend::shown;

const UnicodeString kTitle = u"Sorvanta";
// Refusals and failures are told apart from plain verdicts by the icon: "no the Zelda save" comes
// with the same Ok button but MessageIcon::None.
constexpr MessageFlags kErrorBox{MessageButtons::Ok, MessageIcon::Error};

// A main window of its own, read from the stored description as CreateForm reads it.
std::unique_ptr<TForm1> NewMainWindow() {
    auto form = std::make_unique<TForm1>(nullptr);
    // The handlers must be published before the description is read, because reading it binds
    // events to handlers by name and refuses a name it does not find.
    PublishHandlers(*form, TForm1::Handlers);
    form->ReadDescription(TForm1::ClassName);
    return form;
}

// Runs in `dir` as the current folder, and goes back afterwards.
class InFolder {
public:
    // The initializer list runs before the body, so before_ holds the old folder by the time the
    // current one changes.
    explicit InFolder(const std::string& dir) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Runs on an early return from a failed ASSERT too, so later tests never inherit the folder. A
    // local InFolder also goes before the fixture's dir_, so the process has left that folder by
    // then.
    ~InFolder() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// The null backend's lists are shared by the whole process, so each test starts by emptying them
// and building a fresh window. The folder then holds one file for each outcome: game.sav still
// needs converting, done.sav is already converted, and notes.txt is 300 bytes that are no save.
class OutsideTest : public testing::Test {
protected:
    void SetUp() override {
        Application->Title = "Sorvanta";
        shown.clear();
        null_backend::answers.clear();
        null_backend::picks.clear();
        null_backend::arguments.clear();
        form_ = NewMainWindow();
        WriteBytes(dir_ / "game.sav", SaveBytes(ImageSize));
        WriteBytes(dir_ / "done.sav", ConvertedBytes(SaveBytes(ImageSize)));
        WriteBytes(dir_ / "notes.txt", SaveBytes(300, false));
    }
    void TearDown() override { null_backend::arguments.clear(); }

    UnicodeString Path(const std::string& name) const { return FromUtf8(dir_ / name); }
    // Checks the input path and the output path together. Both are empty while nothing has been
    // opened.
    void ExpectBoxes(const UnicodeString& input, const UnicodeString& output) const {
        EXPECT_EQ(form_->Edit1->Text(), input);
        EXPECT_EQ(form_->Edit2->Text(), output);
    }
    // Leaves the form Ready with game.sav's converted image.
    void OpenGame() {
        shown.clear();
        // The pick has to be queued before the click, which takes it as the dialog's answer.
        null_backend::picks = {Path("game.sav")};
        form_->Open->Click();
        ASSERT_TRUE(shown.empty());
    }
    // Exactly one box is allowed, so the output file must not exist beforehand: Chang would first
    // ask whether to replace it.
    void ExpectWritten(const std::string& name, const Bytes& bytes) {
        shown.clear();
        form_->Chang->Click();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, UnicodeString(u"OK"));
        EXPECT_EQ(ReadBytes(dir_ / name), bytes);
    }

    TempDir dir_;
    std::unique_ptr<TForm1> form_;
};

struct Refused {
    const char* name;
    std::vector<UnicodeString> words;  // the arguments after the program's name
    const char16_t* text;
    // Lets a failing case print its name instead of the raw bytes of the struct.
    friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class RefusedArgumentsTest : public OutsideTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedArgumentsTest, ShowAnErrorAndChangNothing) {
    // A save is opened first so that the refusal has something to lose: with an empty window, a
    // refusal that wrongly cleared the state would look the same as a right one.
    OpenGame();
    null_backend::arguments = {u"sorvanta"};
    for (const UnicodeString& w : GetParam().words) null_backend::arguments.push_back(w);
    form_->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(GetParam().text));
    EXPECT_EQ(shown[0].caption, kTitle);
    EXPECT_EQ(shown[0].flags, kErrorBox);
    // The save opened before is still the one held, and still Ready.
    ExpectBoxes(Path("game.sav"), Path("game.sav.chang"));
    // The boxes alone would not show that the image survived; writing it out and comparing the
    // bytes does.
    ExpectWritten("game.sav.chang", ConvertedBytes(SaveBytes(ImageSize)));
}

// Several words are refused by their count, and each is quoted in the message, even an empty one.
// A single word is refused when it is empty or starts with a scheme of two or more characters and
// "://".
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArgumentsTest,
    testing::Values(
        Refused{"TwoWords", {u"a.sav", u"b.sav"},
                u"Cannot open \"a.sav\" \"b.sav\": name one save only (a path with spaces goes in quotes)"},
        Refused{"ThreeWordsOneEmpty", {u"my", u"", u"save"},
                u"Cannot open \"my\" \"\" \"save\": name one save only (a path with spaces goes in quotes)"},
        Refused{"Empty", {u""}, u"Cannot open \"\": it is not the path of a local file"},
        Refused{"Http", {u"http://example.invalid/game.sav"},
                u"Cannot open \"http://example.invalid/game.sav\": it is not the path of a local file"},
        Refused{"FileUri", {u"file:///tmp/game.sav"},
                u"Cannot open \"file:///tmp/game.sav\": it is not the path of a local file"},
        Refused{"SchemeWithPlusAndDigits", {u"svn+ssh2://host/game.sav"},
                u"Cannot open \"svn+ssh2://host/game.sav\": it is not the path of a local file"}),
    CaseName());

// "./game.sav" is the file beside, by the name a pick would give it.
TEST_F(OutsideTest, ACommandLineSaveOpensAsAPickWouldWithAFullPath) {
    // Relative words are completed from the current folder, so it must be the one that holds
    // game.sav.
    const InFolder here(dir_.path());
    for (const char16_t* word : {u"game.sav", u"./game.sav", u"././game.sav"}) {
        SCOPED_TRACE(ToUtf8(word));
        // The round before has written this file, and leaving it would bring up the replace
        // question. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove(dir_ / "game.sav.chang");
        // Each word needs a new window, because a window takes the command line only the first
        // time it shows.
        form_ = NewMainWindow();
        shown.clear();
        null_backend::arguments = {u"sorvanta", word};
        form_->Shown();
        EXPECT_TRUE(shown.empty()) << "a convertible save shows no message";
        ExpectBoxes(Path("game.sav"), Path("game.sav.chang"));
        ExpectWritten("game.sav.chang", ConvertedBytes(SaveBytes(ImageSize)));
    }
}

// Words that look a little like URLs but name files: a drive letter, one slash,
// "://" inside a folder name. They are opened (and, missing, cannot be read).
TEST_F(OutsideTest, NamesThatAreNotUrlsAreOpenedAsFiles) {
    const InFolder here(dir_.path());
    // The last word starts with a dash, yet it is taken as a file name and not as an option.
    for (const char16_t* word : {u"C://saves/x.sav", u"ab:/x.sav", u"a/b://c.sav", u"-x.sav"}) {
        SCOPED_TRACE(ToUtf8(word));
        auto form = NewMainWindow();
        shown.clear();
        null_backend::arguments = {u"sorvanta", word};
        form->Shown();
        // The word is appended to the folder as it stands, double slash included, and the input
        // box shows it even though the read fails.
        EXPECT_EQ(form->Edit1->Text(), FromUtf8(dir_.path() + "/" + ToUtf8(word)));
        ASSERT_EQ(shown.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the reason after the path open.
        EXPECT_EQ(ToUtf8(shown[0].text).rfind("Cannot read \"" + dir_.path() + "/", 0), 0u) << ToUtf8(shown[0].text);
        EXPECT_EQ(shown[0].flags, kErrorBox);
    }
}

TEST_F(OutsideTest, TheCommandLineIsTakenOnlyTheFirstTimeTheWindowShows) {
    null_backend::arguments = {u"sorvanta", Path("notes.txt")};
    form_->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"no the Zelda save"));
    EXPECT_EQ(shown[0].flags, (MessageFlags{MessageButtons::Ok, MessageIcon::None}));
    // A file that is no save still fills both boxes.
    ExpectBoxes(Path("notes.txt"), Path("notes.txt.chang"));

    OpenGame();
    shown.clear();
    // The arguments still name notes.txt here, so the empty list of messages shows that they were
    // not read again.
    form_->Shown();  // shown again (restored, say): the save picked since stays
    EXPECT_TRUE(shown.empty());
    ExpectBoxes(Path("game.sav"), Path("game.sav.chang"));
}

TEST_F(OutsideTest, NoArgumentsOpenNothing) {
    null_backend::arguments = {u"sorvanta"};
    form_->Shown();
    null_backend::arguments = {};  // a system that gave not even the program's name
    form_->Shown();
    EXPECT_TRUE(shown.empty());
    ExpectBoxes(u"", u"");
}

TEST_F(OutsideTest, ADropOpensTheFirstFileOnly) {
    ASSERT_TRUE(form_->AcceptsFiles()) << "the form description asks for dropped files";
    OpenGame();
    // game.sav is held at this point, so the drop must replace it as well as ignore the second
    // file.
    form_->FilesDropped({Path("done.sav"), Path("notes.txt")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"no need"));
    ExpectBoxes(Path("done.sav"), Path("done.sav.chang"));
    // Ready stays after "no need": Chang writes the image just opened, unchanged.
    ExpectWritten("done.sav.chang", ConvertedBytes(SaveBytes(ImageSize)));
    EXPECT_FALSE(PathExists(dir_ / "notes.txt.chang"));
    EXPECT_FALSE(PathExists(dir_ / "game.sav.chang"));
}

TEST_F(OutsideTest, ADroppedUrlIsRefusedAndNothingDroppedIsNothing) {
    form_->FilesDropped({});
    EXPECT_TRUE(shown.empty());
    // The second entry is a good save, but it is not tried in place of the refused first one: both
    // boxes stay empty.
    form_->FilesDropped({u"https://example.invalid/game.sav", Path("game.sav")});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              UnicodeString(u"Cannot open \"https://example.invalid/game.sav\": it is not the path of a local file"));
    EXPECT_EQ(shown[0].flags, kErrorBox);
    ExpectBoxes(u"", u"");
}

TEST_F(OutsideTest, AFailureInADropIsReportedLikeAnyEvents) {
    TForm form(nullptr);
    form.OnDropFiles = [](TObject*, const std::vector<UnicodeString>&) { throw Exception(u"broken drop"); };
    EXPECT_TRUE(form.AcceptsFiles());
    // The exception must not escape from this call; its text ends up in an error box.
    form.FilesDropped({u"/x"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"broken drop"));
    EXPECT_EQ(shown[0].flags, kErrorBox);
    // Whether a form accepts files follows from the handler being set, so an empty event turns
    // dropping off again.
    form.OnDropFiles = TDropFilesEvent();
    EXPECT_FALSE(form.AcceptsFiles());
}

// The start-up as the program runs it: the save is opened once the loop runs.
TEST(OutsideStartUpTest, TheCommandLineSaveIsOpenedWhenTheWindowShows) {
    TempDir dir;
    WriteBytes(dir / "notes.txt", SaveBytes(300, false));
    shown.clear();
    null_backend::arguments = {u"sorvanta", FromUtf8(dir / "notes.txt")};
    // The arguments are set before this call because the window shows inside it. Form1 outlives
    // the loop, so its boxes can still be checked afterwards.
    ASSERT_EQ(ProgramMain(), 0);
    null_backend::arguments.clear();
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->Edit1->Text(), FromUtf8(dir / "notes.txt"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"no the Zelda save"));
    EXPECT_EQ(shown[0].caption, kTitle);
}

// The form description binds the two new events by name, and only where they exist.
class TDropForm : public TForm {
public:
    Published<TButton> Button1{this, "Button1"};
    int shows = 0;
    std::vector<UnicodeString> dropped;
    // The two handlers differ in signature on purpose: the refusal cases swap them to bind each
    // event to a handler of the wrong kind.
    void Showing(TObject*) { ++shows; }
    void Dropped(TObject*, const std::vector<UnicodeString>& files) { dropped = files; }
    explicit TDropForm(TComponent* owner) : TForm(owner) {
        PublishHandlers(*this, {{"Showing", &TDropForm::Showing}, {"Dropped", &TDropForm::Dropped}});
    }
};

std::string DropForm(const std::string& formEvents, const std::string& buttonEvents = "") {
    return "object F: TDropForm\n" + formEvents + "  object Button1: TButton\n" + buttonEvents + "  end\nend\n";
}

TEST(DropDescriptionTest, BindsOnShowAndOnDropFiles) {
    TDropForm form(nullptr);
    form.ReadDescriptionText(DropForm("  OnShow = Showing\n  OnDropFiles = Dropped\n"), "TDropForm");
    form.Shown();
    form.FilesDropped({u"/a", u"/b"});
    EXPECT_EQ(form.shows, 1);
    EXPECT_EQ(form.dropped, (std::vector<UnicodeString>{u"/a", u"/b"}));
}

TEST(DropDescriptionTest, RefusesEventsWhereTheyDoNotBelong) {
    // A handler that exists but has the wrong signature is reported as an unknown event, just like
    // an event the class lacks. Only a name that was never published is reported as an unknown
    // handler.
    const std::pair<std::string, std::string> cases[] = {
        {DropForm("", "    OnDropFiles = Dropped\n"), "form description, line 3: unknown event OnDropFiles of Button1 (TButton)"},
        {DropForm("  OnShow = Dropped\n"), "form description, line 2: unknown event OnShow of F (TDropForm)"},
        {DropForm("  OnDropFiles = Showing\n"), "form description, line 2: unknown event OnDropFiles of F (TDropForm)"},
        {DropForm("  OnDropFiles = Missing\n"),
         "form description, line 2: unknown handler Missing for OnDropFiles of F (TDropForm)"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        TDropForm form(nullptr);
        try {
            form.ReadDescriptionText(text, "TDropForm");
            // Reached only when the bad description was taken without an exception. It records the
            // failure and lets the remaining cases run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(ToUtf8(e.Message), message);
        }
    }
}

}  // namespace
