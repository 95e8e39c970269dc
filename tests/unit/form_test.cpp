// The main window built from its stored description, on the display-less backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "platform/vcl/null/null_backend.h"
#include "platform/vcl/program.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace {

using null_backend::shown;

// The kinds of box, written out.
constexpr MessageFlags kOkBox{MessageButtons::Ok, MessageIcon::None};
constexpr MessageFlags kYesNoBox{MessageButtons::YesNo, MessageIcon::None};
// MessageBoxTest also chooses its comparison by this value: a box with these flags is matched by
// the start of its text, any other by the whole text.
constexpr MessageFlags kErrorBox{MessageButtons::Ok, MessageIcon::Error};

// Every case that needs the program starts it afresh in a child process: the
// program's one window and its conversion state live for the whole process, so
// cases that share a process would see each other's window. A failed
// expectation in the child prints there and fails the case here.
void InFreshProgram(const std::function<void()>& body, bool withoutResources = false) {
    // What body changes in memory stays in the child. The parent learns only the returned status,
    // so the expectations have to run inside body.
    const int status = InChild([&] {
        // These are globals the child may inherit with old contents. They are reset before
        // ProgramMain, because a failure during start-up already adds a box to shown, and
        // withoutResources must be set by the time the form description is looked up.
        shown.clear();
        null_backend::answers.clear();
        null_backend::picks.clear();
        null_backend::runs = 0;
        null_backend::withoutResources = withoutResources;
        // A window made earlier in this process would carry old conversion state into the case, so
        // body is not run on it. ADD_FAILURE does not return, which lets the flush and the status
        // below still happen.
        if (Form1 != nullptr) {
            ADD_FAILURE() << "the program was already started in this process";
        } else {
            // ProgramMain comes back with the window still standing, and body then works on Form1.
            // Zero is expected even when start-up fails: StartUpTest passes through this line too.
            EXPECT_EQ(ProgramMain(), 0);
            body();
        }
        // Failure messages may still sit in stdio buffers; flushing all output streams gets them
        // out before the child ends.
        std::fflush(nullptr);
        // A failed ASSERT in body leaves only that lambda, so control still gets here, and
        // HasFailure counts fatal and non-fatal failures alike.
        return testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the child found faults (see above)";
}

TEST(MainWindowTest, StartsAsTheApplicationsMainForm) {
    InFreshProgram([] {
        ASSERT_NE(Form1, nullptr);
        EXPECT_EQ(Application->MainForm, Form1);
        EXPECT_EQ(Application->Title(), UnicodeString(u"Sorvanta"));
        EXPECT_EQ(null_backend::runs, 1);
        EXPECT_EQ(Form1->Caption(), UnicodeString(u"Sorvanta - " SORVANTA_VERSION));
        EXPECT_EQ(Form1->BorderStyle, TFormBorderStyle::bsDialog);
        EXPECT_EQ(Form1->Position, TPosition::poDesigned);
        // Compared as one vector, so that a mismatch prints left, top, width and height together.
        EXPECT_EQ((std::vector<int>{Form1->Left, Form1->Top, Form1->ClientWidth, Form1->ClientHeight}),
                  (std::vector<int>{550, 312, 571, 279}));
        EXPECT_EQ(Form1->Font.Name, UnicodeString(u"Tahoma"));
        EXPECT_EQ(Form1->Font.Height, -11);
        // At 96 pixels per inch, a height of 11 pixels is 11 * 72 / 96 = 8.25 points, which gives
        // 8.
        EXPECT_EQ(Form1->Font.PointSize(), 8);
        EXPECT_TRUE(shown.empty()) << "a box at start";
    });
}

TEST(MainWindowTest, BoxesStartEmptyAndChangDoesNothing) {
    InFreshProgram([] {
        EXPECT_EQ(Form1->Edit1->Text(), UnicodeString());
        EXPECT_EQ(Form1->Edit2->Text(), UnicodeString());
        TempDir dir;
        // The output path is a usable one, so the missing input is what keeps Chang from writing,
        // not a bad destination.
        Form1->Edit2->Text = FromUtf8(dir / "typed.chang");
        Form1->Chang->Click();
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(dir.Entries().empty()) << "Chang in a fresh window wrote something";
    });
}

// What a person reads and uses, in the order they meet it: the labels' words
// from the top, the boxes each named by its label, the buttons, the tab order;
// and a window that holds every control whole, none over another. (Where each
// control stands on the screen is checked end to end, against the form description.)
TEST(MainWindowTest, ReadsAndTabsAsDesigned) {
    InFreshProgram([] {
        std::vector<TLabel*> labels;
        for (TControl* c : Form1->Controls())
            if (auto* label = dynamic_cast<TLabel*>(c)) labels.push_back(label);
        // Sorted by top edge and then by left edge, so the expected words follow the screen and
        // not the order in which the description lists the labels.
        std::sort(labels.begin(), labels.end(),
                  [](TLabel* a, TLabel* b) { return std::tie(a->Top, a->Left) < std::tie(b->Top, b->Left); });
        std::vector<UnicodeString> words;
        for (TLabel* label : labels) words.push_back(label->GetText());
        // The leading space of the second notice line belongs to the stored caption; the
        // comparison is exact, odd spacing and spelling included.
        EXPECT_EQ(words, (std::vector<UnicodeString>{
                             u"Input:", u"Output:",
                             u"Notice : This tool is provided to helps you to convert your Zelda ST save so  it will be",
                             u" compatible with new kernel 2.0 RC9 or better.", u"How to use :",
                             u"1. press open and choose your zelda ST USA save", u"2. press chang to convert your save",
                             u"3. use the converted save under k2.0 RC9 or better (don't forget to rename it correctly)",
                             u"4.compatible another flashcart"}));
        EXPECT_EQ(Form1->Label1->FocusControl, Form1->Edit1);
        EXPECT_EQ(Form1->Label2->FocusControl, Form1->Edit2);
        EXPECT_EQ(Form1->Open->GetText(), UnicodeString(u"Open"));
        EXPECT_EQ(Form1->Chang->GetText(), UnicodeString(u"Chang"));
        EXPECT_EQ(Form1->TabList(),
                  (std::vector<TWinControl*>{Form1->Edit1, Form1->Edit2, Form1->Open, Form1->Chang}));
        EXPECT_NE(Form1->OpenDialog1, nullptr);

        const std::vector<TControl*> controls = Form1->Controls();
        // Nine labels, two boxes, two buttons and the picture make 14. The open-file dialog is a
        // component without a place in the window, so it is not counted.
        EXPECT_EQ(controls.size(), 14u);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const TControl* a = controls[i];
            SCOPED_TRACE(ToUtf8(a->Name));
            EXPECT_EQ(a->GetParent(), Form1);
            EXPECT_TRUE(a->Left >= 0 && a->Top >= 0 && a->Left + a->Width <= Form1->ClientWidth &&
                        a->Top + a->Height <= Form1->ClientHeight)
                << "reaches out of the window";
            // Starting at i + 1 compares each pair once and no control with itself.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const TControl* b = controls[j];
                // Two rectangles overlap when they do so on both axes. The strict comparisons let
                // edges touch: a control ending at x = 10 and another starting at 10 give 10 < 10,
                // which is false.
                EXPECT_FALSE(a->Left < b->Left + b->Width && b->Left < a->Left + a->Width &&
                             a->Top < b->Top + b->Height && b->Top < a->Top + a->Height)
                    << "overlaps " << ToUtf8(b->Name);
            }
        }
    });
}

TEST(MainWindowTest, PictureIsTheStoredGif) {
    std::ifstream in(SORVANTA_PICTURE, std::ios::binary);
    const Bytes gif{std::istreambuf_iterator<char>(in), {}};
    // Checked in the parent before the program starts: with an unreadable file gif would be empty,
    // and an empty picture in the window would then compare equal.
    ASSERT_FALSE(gif.empty());
    InFreshProgram([&] {
        EXPECT_EQ(Form1->Image1->Picture.Data, gif);
        EXPECT_TRUE(Form1->Image1->AutoSize);
    });
}

// Each kind of box the window shows: its text, caption, buttons and icon. Only
// errors carry the error icon; the question has none either.
struct BoxCase {
    const char* name;
    // GoogleTest finds this through argument-dependent lookup and prints the name where it would
    // otherwise dump the bytes of the struct.
    friend void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(const TempDir&)> act;  // clicks, picks and answers
    // Listed in the order in which the boxes must appear. An empty list means that no box may be
    // shown at all.
    std::vector<std::tuple<std::string, std::string, MessageFlags>> boxes;  // text (or its start), caption, kind
};

// Replaces the list of scripted picks instead of adding to it, so a pick left over from an earlier
// step cannot be taken first. Needs a running program, since it clicks through Form1.
void Pick(const std::string& path) {
    null_backend::picks = {FromUtf8(path)};
    Form1->Open->Click();
}

class MessageBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTheRightKindOfBox) {
    InFreshProgram([] {
        TempDir dir;
        // Inputs the cases share: a save that can be converted, one that already is, and a file
        // that is refused. They are written before act, which refers to them by name.
        WriteBytes(dir / "game.sav", SaveBytes(layout::Image));
        WriteBytes(dir / "done.sav", ConvertedBytes(SaveBytes(layout::Image)));
        WriteBytes(dir / "other.bin", SaveBytes(100, false));
        GetParam().act(dir);
        const auto& want = GetParam().boxes;
        // Must be fatal: the loop runs to the size of want and indexes shown with the same i, so a
        // missing box would be read past the end.
        ASSERT_EQ(shown.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& [text, caption, flags] = want[i];
            EXPECT_TRUE(ToUtf8(shown[i].text).starts_with(text)) << ToUtf8(shown[i].text);
            // Error texts go on with a path in the temporary folder and a reason, so their start
            // is enough. For the rest the prefix test alone would let \"OK then\" pass for \"OK\";
            // this one demands the whole text.
            if (flags != kErrorBox) {
                EXPECT_EQ(ToUtf8(shown[i].text), text);
            }
            EXPECT_EQ(ToUtf8(shown[i].caption), caption);
            EXPECT_EQ(shown[i].flags, flags);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MessageBoxTest,
    testing::Values(
        BoxCase{"NotAGameSave", [](const TempDir& d) { Pick(d / "other.bin"); },
                {{"no the Zelda save", "Sorvanta", kOkBox}}},
        BoxCase{"AlreadyConverted", [](const TempDir& d) { Pick(d / "done.sav"); }, {{"no need", "Sorvanta", kOkBox}}},
        BoxCase{"ConvertibleShowsNothing", [](const TempDir& d) { Pick(d / "game.sav"); }, {}},
        BoxCase{"Written",
                [](const TempDir& d) {
                    // The pick has to come first: it makes the conversion ready and fills in the
                    // output path. Without it Chang does nothing, as
                    // BoxesStartEmptyAndChangDoesNothing shows.
                    Pick(d / "game.sav");
                    Form1->Chang->Click();
                },
                {{"OK", "Sorvanta", kOkBox}}},
        BoxCase{"ReplaceQuestionThenWritten",
                [](const TempDir& d) {
                    // One byte under the name the window proposes, the input path plus .chang, is
                    // enough to bring up the question. That the old byte is gone is checked after
                    // the click.
                    WriteBytes(d / "game.sav.chang", {1});
                    Pick(d / "game.sav");
                    // The answer is scripted before the click, because the question is asked and
                    // answered within Click.
                    null_backend::answers = {MessageAnswer::Yes};
                    Form1->Chang->Click();
                    EXPECT_EQ(ReadBytes(d / "game.sav.chang"), ConvertedBytes(SaveBytes(layout::Image)));
                },
                {{"The file already exists,replaces it?", "Message", kYesNoBox}, {"OK", "Sorvanta", kOkBox}}},
        BoxCase{"ReadError", [](const TempDir& d) { Pick(d / "missing.sav"); },
                {{"Cannot read \"", "Sorvanta", kErrorBox}}},
        BoxCase{"WriteError",
                [](const TempDir& d) {
                    Pick(d / "game.sav");
                    // Set after the pick, which writes its own proposal into Edit2 and would
                    // overwrite this path. The folder nowhere does not exist, so the write must
                    // fail.
                    Form1->Edit2->Text = FromUtf8(d / "nowhere/game.chang");
                    Form1->Chang->Click();
                },
                {{"Cannot write \"", "Sorvanta", kErrorBox}}},
        // No scripted pick: the dialog itself fails inside OpenClick, and the window goes on.
        BoxCase{"FailureInAHandler",
                [](const TempDir& d) {
                    // InFreshProgram emptied the picks, so this click fails in the backend. The
                    // second click then proves that the handler's failure was reported without
                    // ending the program.
                    Form1->Open->Click();
                    Pick(d / "done.sav");
                },
                {{"no scripted pick for the open-file dialog", "Sorvanta", kErrorBox}, {"no need", "Sorvanta", kOkBox}}}),
    CaseName());

TEST(MainWindowTest, ButtonsRunTheActionsThroughTheWindow) {
    InFreshProgram([] {
        TempDir dir;
        WriteBytes(dir / "game.sav", SaveBytes(layout::Image));
        WriteBytes(dir / "other.bin", SaveBytes(100, false));
        // The window refuses this file with a box, yet both paths are filled in; the later pick
        // must replace them.
        Pick(dir / "other.bin");
        EXPECT_EQ(Form1->Edit1->Text(), FromUtf8(dir / "other.bin"));
        EXPECT_EQ(Form1->Edit2->Text(), FromUtf8(dir / "other.bin.chang"));
        Pick(dir / "game.sav");
        EXPECT_EQ(Form1->Edit2->Text(), FromUtf8(dir / "game.sav.chang"));
        // Chang has to read the output path from the box when clicked, not keep the one proposed
        // at the pick.
        Form1->Edit2->Text = FromUtf8(dir / "edited.bin");
        Form1->Chang->Click();
        EXPECT_EQ(ReadBytes(dir / "edited.bin"), ConvertedBytes(SaveBytes(layout::Image)));
        // The exact listing also shows that no game.sav.chang was written beside the edited path
        // and that no temporary file stayed behind.
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"edited.bin", "game.sav", "other.bin"}));
    });
}

// Runs with withoutResources set, so building the main form fails inside ProgramMain. The failure
// becomes an error box, the message loop is not entered and Form1 stays null.
TEST(StartUpTest, FailureBeforeTheWindowIsReportedAndTheProgramEnds) {
    InFreshProgram(
        [] {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, UnicodeString(u"the program holds no form description for TForm1"));
            EXPECT_EQ(shown[0].caption, UnicodeString(u"Sorvanta"));
            EXPECT_EQ(shown[0].flags, kErrorBox);
            EXPECT_EQ(null_backend::runs, 0);
            EXPECT_EQ(Form1, nullptr);
        },
        true);
}

// A small form class to read hand-written descriptions into.
class TTestForm : public TForm {
public:
    // Ties the member to the component of the same name in the description. Reading fails if the
    // description leaves it out or gives it another class.
    Published<TButton> Button1{this, "Button1"};
    Published<TLabel> Label1{this, "Label1"};
    int clicks = 0;
    void Clicked(TObject*) { ++clicks; }
    // Makes the method reachable by name, so that OnClick = Clicked in a description resolves to
    // it; a name not published here is an unknown handler.
    explicit TTestForm(TComponent* owner) : TForm(owner) { PublishHandlers(*this, {{"Clicked", &TTestForm::Clicked}}); }
};

std::string Describe(const std::string& formProps, const std::string& button, const std::string& label) {
    return "object F: TTestForm\n" + formProps + "  object Button1: " + button + "\n    OnClick = Clicked\n  end\n" +
           "  object Label1: " + label + "\n  end\nend\n";
}

// The open-file dialog comes over the form that owns it, through any owner between.
TEST(FormDescriptionTest, AComponentsFormIsFoundThroughItsOwners) {
    TTestForm form(nullptr);  // owns the rest, and destroys them with itself
    auto* direct = new TOpenDialog(&form);
    // The plain component in between is no form, so the search has to go on to that component's
    // own owner.
    auto* nested = new TOpenDialog(new TComponent(&form));
    TOpenDialog alone(nullptr);
    EXPECT_EQ(FormOf(direct), &form);
    EXPECT_EQ(FormOf(nested), &form);
    EXPECT_EQ(FormOf(&form), &form);
    EXPECT_EQ(FormOf(&alone), nullptr);
    EXPECT_EQ(FormOf(Application), nullptr);
}

// A box's text lives in one place at a time: the widget while there is one
// (the user's typing is there), the control before and after.
class TEditForm : public TForm {
public:
    Published<TEdit> Edit1{this, "Edit1"};
    using TForm::TForm;
};

TEST(FormDescriptionTest, BoxTextHasOneOwner) {
    TEditForm form(nullptr);
    form.ReadDescriptionText("object F: TEditForm\n  object Edit1: TEdit\n    Text = 'designed'\n  end\nend\n",
                             "TEditForm");
    // Reading the description has already made the widget. Fatal when it has not, because the next
    // lines go through the pointer.
    ASSERT_NE(form.Edit1->Peer(), nullptr);
    EXPECT_EQ(form.Edit1->Peer()->GetText(), UnicodeString(u"designed")) << "the widget was not given the text";
    form.Edit1->Peer()->SetText(u"typed");  // as the user would, in the widget
    EXPECT_EQ(form.Edit1->Text(), UnicodeString(u"typed"));
    form.Edit1->Text = u"set";
    EXPECT_EQ(form.Edit1->Peer()->GetText(), UnicodeString(u"set"));
    form.Edit1->Peer()->SetText(u"typed again");
    // The control must fetch the text before the widget goes. Had it kept a copy from its own last
    // change, the result would be \"set\".
    form.Edit1->DestroyPeer();
    EXPECT_EQ(form.Edit1->Text(), UnicodeString(u"typed again")) << "the box's last text was lost with its widget";
}

TEST(FormDescriptionTest, BindsMembersAndHandlers) {
    TTestForm form(nullptr);
    // The caption covers the string syntax: a doubled quote is one quote, #32 is a space and joins
    // the pieces beside it, and + carries the string on to the next line.
    form.ReadDescriptionText(Describe("  Caption = 'It''s'#32'ok' +\n   '!'\n", "TButton", "TLabel\n Caption = 'x'"),
                             "TTestForm");
    EXPECT_EQ(form.Caption(), UnicodeString(u"It's ok!"));
    ASSERT_NE(form.Button1, nullptr);
    // Goes from the button through the handler name in the description to the method of this form
    // object.
    form.Button1->Click();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.Label1->Caption(), UnicodeString(u"x"));
}

// Binary data may break its lines anywhere between bytes; a character code may
// be any UTF-16 unit.
TEST(FormDescriptionTest, ReadsBinaryLinesAndCharacterCodes) {
    // ParseDfm gets just the text, with no form to look properties up in. The hex digits mix upper
    // and lower case, and a space or a line break may stand between bytes.
    const DfmObject root = ParseDfm("object F: TTestForm\n  Data = {\n    0A0b\n    ff 10}\n"
                                    "  Caption = #65535'x'#0\nend\n");
    ASSERT_EQ(root.properties.size(), 2u);
    EXPECT_EQ(root.properties[0].value.binary, (std::vector<std::uint8_t>{0x0A, 0x0B, 0xFF, 0x10}));
    EXPECT_EQ(root.properties[0].value.line, 2);
    // The length is given because the string ends in a zero unit: measured up to the terminator it
    // would have two units, not three.
    EXPECT_EQ(root.properties[1].value.string, UnicodeString(std::u16string(u"\xFFFFx\0", 3)));
}

struct BadDescription {
    const char* name;
    std::string text;
    // The whole message, line number included; lines count from 1.
    std::string message;
    friend void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.name; }
};

class BadDescriptionTest : public testing::TestWithParam<BadDescription> {};

// The form is also destroyed after a reading that stopped halfway, with some of its components
// possibly made and others not.
TEST_P(BadDescriptionTest, FailsWithAClearMessage) {
    TTestForm form(nullptr);
    try {
        form.ReadDescriptionText(GetParam().text, "TTestForm");
        // Reached only when nothing was thrown. An exception of a type other than Exception passes
        // the handler below and fails the case in GoogleTest.
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(ToUtf8(e.Message), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadDescriptionTest,
    testing::Values(
        BadDescription{"UnknownClass", Describe("", "TCheckBox", "TLabel"),
                       "form description, line 2: unknown class TCheckBox of Button1"},
        BadDescription{"UnknownProperty", Describe("  Colour = clRed\n", "TButton", "TLabel"),
                       "form description, line 2: unknown property Colour of F (TTestForm)"},
        BadDescription{"UnknownHandler",
                       "object F: TTestForm\n  object Button1: TButton\n    OnClick = Missing\n  end\n"
                       "  object Label1: TLabel\n  end\nend\n",
                       "form description, line 3: unknown handler Missing for OnClick of Button1 (TButton)"},
        BadDescription{"UnknownEvent", Describe("", "TButton", "TLabel\n    OnClick = Clicked"),
                       "form description, line 6: unknown event OnClick of Label1 (TLabel)"},
        BadDescription{"UnknownMember",
                       Describe("", "TButton", "TLabel\n  end\n  object Label2: TLabel").substr(0),
                       "form description, line 7: the form declares no member Label2"},
        BadDescription{"MemberOfAnotherClass", Describe("", "TButton", "TEdit"),
                       "form description, line 5: member Label1 is not of class TEdit"},
        BadDescription{"MissingMember", "object F: TTestForm\n  object Label1: TLabel\n  end\nend\n",
                       "form description, line 1: no component for the member Button1"},
        BadDescription{"WrongValueKind", Describe("  Caption = 12\n", "TButton", "TLabel"),
                       "form description, line 2: property Caption needs a string"},
        BadDescription{"WrongFormClass", "object F: TOther\nend\n",
                       "form description, line 1: the description is of TOther, not TTestForm"},
        BadDescription{"Unterminated", "object F: TTestForm\n  Caption = 'open\nend\n",
                       "form description, line 2: unterminated string"},
        BadDescription{"NoEnd", "object F: TTestForm\n  Left = 1\n", "form description, line 3: expected a name"},
        BadDescription{"CharacterCodeCutOff", "object F: TTestForm\n  Caption = 'a'#",
                       "form description, line 2: expected a number"},
        BadDescription{"CharacterCodeAboveFFFF", "object F: TTestForm\n  Caption = 'a' +\n    #65535#65536\nend\n",
                       "form description, line 3: character code out of range"},
        // Each line holds whole bytes: two odd lines do not make an even block.
        BadDescription{"OddHexDigitsOnALine", "object F: TTestForm\n  Data = {\n    0954\n    4749464\n    6}\nend\n",
                       "form description, line 4: odd number of hexadecimal digits"},
        BadDescription{"OddHexDigitsAtTheEnd", "object F: TTestForm\n  Data = {0954 474}\nend\n",
                       "form description, line 2: odd number of hexadecimal digits"},
        BadDescription{"HexBlockCutOff", "object F: TTestForm\n  Data = {0954\n",
                       "form description, line 3: expected hexadecimal digits"},
        BadDescription{"SameNameTwice",
                       Describe("", "TButton", "TLabel\n  end\n  object Button1: TButton"),
                       "form description, line 7: a second component named Button1"},
        BadDescription{"SameNameTwiceOtherClass",
                       Describe("", "TButton", "TLabel\n  end\n  object Label1: TLabel"),
                       "form description, line 7: a second component named Label1"},
        // What the window never uses is refused, not half-read.
        BadDescription{"ListValue", "object F: TTestForm\n  Caption = ('a' 'b')\n", "form description, line 2: expected a value"},
        BadDescription{"SizeableBorder", Describe("  BorderStyle = bsSizeable\n", "TButton", "TLabel"),
                       "form description, line 2: unknown BorderStyle bsSizeable"},
        BadDescription{"CentredPosition", Describe("  Position = poScreenCenter\n", "TButton", "TLabel"),
                       "form description, line 2: unknown Position poScreenCenter"},
        BadDescription{"BoldFont", Describe("  Font.Style = [fsBold]\n", "TButton", "TLabel"),
                       "form description, line 2: Font.Style must be []"},
        BadDescription{"DefaultButton", Describe("", "TButton\n    Default = True", "TLabel"),
                       "form description, line 3: unknown property Default of Button1 (TButton)"},
        // Refused before the reader's recursion can use up the stack.
        BadDescription{"ObjectsNestedTooDeeply", [] {
                           // One object per line and no end, so the line number equals the depth:
                           // 64 levels are accepted and the 65th is refused, long before the
                           // missing ends could matter.
                           std::string text;
                           for (int i = 0; i < 100000; ++i) text += "object F: TTestForm\n";
                           return text;
                       }(),
                       "form description, line 65: nested too deeply"}),
    CaseName());

}  // namespace
