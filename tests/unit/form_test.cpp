// The main window built from its stored description, on the display-less backend.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/vcl/null/null_backend.h"
#include "platform/vcl/program.h"
#include "test_support.h"
#include "ui/Unit1.h"

namespace {

using null_backend::shown;

class MainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Form1) {
            ASSERT_EQ(ProgramMain(), 0);
        }
    }
    void SetUp() override {
        shown.clear();
        null_backend::answers.clear();
        null_backend::picks.clear();
    }
};

TEST_F(MainWindowTest, StartsAsTheApplicationsMainForm) {
    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Application->MainForm, Form1);
    EXPECT_EQ(Application->Title(), UnicodeString(u"Sorvanta"));
    EXPECT_TRUE(Application->MainFormOnTaskBar());
    EXPECT_EQ(null_backend::runs, 1);
    EXPECT_EQ(Form1->Caption(), UnicodeString(u"Sorvanta - 1.01"));
    EXPECT_EQ(Form1->BorderStyle, TFormBorderStyle::bsDialog);
    EXPECT_EQ(Form1->Position, TPosition::poDesigned);
    EXPECT_EQ((std::vector<int>{Form1->Left, Form1->Top, Form1->ClientWidth, Form1->ClientHeight}),
              (std::vector<int>{550, 312, 571, 279}));
    EXPECT_EQ(Form1->Font.Name, UnicodeString(u"Tahoma"));
    EXPECT_EQ(Form1->Font.Height, -11);
    EXPECT_EQ(Form1->Font.PointSize(), 8);
}

struct ControlRow {
    const char* name;
    TControl* (*get)();
    int left, top, width, height;
    const char16_t* text;
    int tabOrder;  // -1: not in the tab order
};

const ControlRow kControls[] = {
    {"Label1", []() -> TControl* { return Form1->Label1; }, 16, 51, 30, 13, u"Input:", -1},
    {"Label2", []() -> TControl* { return Form1->Label2; }, 8, 91, 38, 13, u"Output:", -1},
    {"Label3", []() -> TControl* { return Form1->Label3; }, 16, 136, 403, 13,
     u"Notice : This tool is provided to helps you to convert your Zelda ST save so  it will be", -1},
    {"Label4", []() -> TControl* { return Form1->Label4; }, 52, 155, 224, 13,
     u" compatible with new kernel 2.0 RC9 or better.", -1},
    {"Label5", []() -> TControl* { return Form1->Label5; }, 16, 184, 61, 13, u"How to use :", -1},
    {"Label6", []() -> TControl* { return Form1->Label6; }, 16, 203, 241, 13,
     u"1. press open and choose your zelda ST USA save", -1},
    {"Label7", []() -> TControl* { return Form1->Label7; }, 16, 222, 175, 13, u"2. press chang to convert your save", -1},
    {"Label8", []() -> TControl* { return Form1->Label8; }, 16, 241, 425, 13,
     u"3. use the converted save under k2.0 RC9 or better (don't forget to rename it correctly)", -1},
    {"Image1", []() -> TControl* { return Form1->Image1; }, 458, 184, 32, 32, u"", -1},
    {"Label9", []() -> TControl* { return Form1->Label9; }, 16, 260, 147, 13, u"4.compatible another flashcart", -1},
    {"Edit1", []() -> TControl* { return Form1->Edit1; }, 52, 48, 397, 21, u"", 0},
    {"Edit2", []() -> TControl* { return Form1->Edit2; }, 52, 88, 397, 21, u"", 1},
    {"Open", []() -> TControl* { return Form1->Open; }, 472, 46, 75, 25, u"Open", 2},
    {"Chang", []() -> TControl* { return Form1->Chang; }, 472, 86, 75, 25, u"Chang", 3},
};

TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem) {
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        TControl* c = row.get();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Name, FromUtf8(row.name));
        EXPECT_EQ(c->GetParent(), Form1);
        EXPECT_EQ((std::vector<int>{c->Left, c->Top, c->Width, c->Height}),
                  (std::vector<int>{row.left, row.top, row.width, row.height}));
        if (dynamic_cast<TEdit*>(c) == nullptr) {
            EXPECT_EQ(c->GetText(), UnicodeString(row.text));
        }
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            EXPECT_EQ(w->GetTabOrder(), row.tabOrder);
        }
    }
    EXPECT_EQ(Form1->TabList(), (std::vector<TWinControl*>{Form1->Edit1, Form1->Edit2, Form1->Open, Form1->Chang}));
    EXPECT_EQ(Form1->Label1->FocusControl, Form1->Edit1);
    EXPECT_EQ(Form1->Label2->FocusControl, Form1->Edit2);
    EXPECT_EQ(Form1->OpenDialog1->Filter, UnicodeString());
}

TEST_F(MainWindowTest, PictureIsTheStoredGif) {
    std::ifstream in(SORVANTA_PICTURE, std::ios::binary);
    const Bytes gif{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(gif.empty());
    EXPECT_EQ(Form1->Image1->Picture.GraphicClass, "TGIFImage");
    EXPECT_EQ(Form1->Image1->Picture.Data, gif);
    EXPECT_TRUE(Form1->Image1->AutoSize);
}

TEST_F(MainWindowTest, ButtonsRunTheActionsThroughTheWindow) {
    TempDir dir;
    WriteBytes(dir / "game.sav", SaveBytes(ImageSize));
    WriteBytes(dir / "game.sav.chang", {1});
    WriteBytes(dir / "other.bin", SaveBytes(100, false));

    null_backend::picks = {FromUtf8(dir / "other.bin")};
    Form1->Open->Click();
    EXPECT_EQ(Form1->Edit1->Text(), FromUtf8(dir / "other.bin"));
    EXPECT_EQ(Form1->Edit2->Text(), FromUtf8(dir / "other.bin.chang"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"no the Zelda save"));
    EXPECT_EQ(shown[0].caption, UnicodeString(u"Sorvanta"));
    EXPECT_EQ(shown[0].flags, MB_OK);

    shown.clear();
    null_backend::picks = {FromUtf8(dir / "game.sav")};
    Form1->Open->Click();
    EXPECT_TRUE(shown.empty());
    null_backend::answers = {IDYES};
    Form1->Chang->Click();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"The file already exists,replaces it?"));
    EXPECT_EQ(shown[0].caption, UnicodeString(u"Message"));
    EXPECT_EQ(shown[0].flags, MB_YESNO) << "a question with no icon";
    EXPECT_EQ(shown[1].text, UnicodeString(u"OK"));
    EXPECT_EQ(ReadBytes(dir / "game.sav.chang"), ConvertedBytes(SaveBytes(ImageSize)));

    shown.clear();
    null_backend::picks = {FromUtf8(dir / "missing.sav")};
    Form1->Open->Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(shown[0].caption, UnicodeString(u"Sorvanta"));
}

TEST_F(MainWindowTest, FailureInAHandlerIsReportedAndTheWindowGoesOn) {
    // No scripted pick: the dialog itself fails inside OpenClick.
    Form1->Open->Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"no scripted pick for the open-file dialog"));
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(shown[0].caption, UnicodeString(u"Sorvanta"));
}

TEST(StartUpTest, FailureBeforeTheWindowIsReportedAndTheProgramEnds) {
    null_backend::withoutResources = true;
    EXPECT_EQ(ProgramMain(), 0);
    null_backend::withoutResources = false;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, UnicodeString(u"the program holds no form description for TForm1"));
    EXPECT_EQ(shown[0].caption, UnicodeString(u"Sorvanta"));
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(null_backend::runs, 0);
    EXPECT_EQ(Form1, nullptr);
}

// A small form class to read hand-written descriptions into.
class TTestForm : public TForm {
public:
    TButton* Button1 = nullptr;
    TLabel* Label1 = nullptr;
    int clicks = 0;
    void Clicked(TObject*) { ++clicks; }
    using TForm::TForm;
    static FormBindings Published(TTestForm& f) {
        return {{PublishedMember(f, "Button1", &TTestForm::Button1), PublishedMember(f, "Label1", &TTestForm::Label1)},
                {PublishedHandler(f, "Clicked", &TTestForm::Clicked)}};
    }
};

std::string Describe(const std::string& formProps, const std::string& button, const std::string& label) {
    return "object F: TTestForm\n" + formProps + "  object Button1: " + button + "\n    OnClick = Clicked\n  end\n" +
           "  object Label1: " + label + "\n  end\nend\n";
}

TEST(FormDescriptionTest, BindsMembersAndHandlers) {
    TTestForm form(nullptr);
    form.ReadDescriptionText(Describe("  Caption = 'It''s'#32'ok' +\n   '!'\n", "TButton", "TLabel\n Caption = 'x'"),
                             "TTestForm", TTestForm::Published(form));
    EXPECT_EQ(form.Caption(), UnicodeString(u"It's ok!"));
    ASSERT_NE(form.Button1, nullptr);
    form.Button1->Click();
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.Label1->Caption(), UnicodeString(u"x"));
}

struct BadDescription {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const BadDescription& c, std::ostream* os) { *os << c.name; }
};

class BadDescriptionTest : public testing::TestWithParam<BadDescription> {};

TEST_P(BadDescriptionTest, FailsWithAClearMessage) {
    TTestForm form(nullptr);
    try {
        form.ReadDescriptionText(GetParam().text, "TTestForm", TTestForm::Published(form));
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
        BadDescription{"NoEnd", "object F: TTestForm\n  Left = 1\n", "form description, line 3: expected a name"}),
    CaseName());

}  // namespace
