#include "Unit1.h"

#include "conversion/actions.h"

TForm1* Form1 = nullptr;

namespace {

// The one conversion state of the program: the held image and the ready flag.
ConversionState State;

// The actions' view of this window.
class FormView : public ActionView {
public:
    explicit FormView(TForm1& form) : form_(form) {}

    bool PickInputFile(UnicodeString& path) override {
        if (!form_.OpenDialog1->Execute()) return false;
        path = form_.OpenDialog1->FileName;
        return true;
    }
    void SetInputText(const UnicodeString& text) override { form_.Edit1->Text = text; }
    void SetOutputText(const UnicodeString& text) override { form_.Edit2->Text = text; }
    UnicodeString OutputText() override { return form_.Edit2->Text; }
    void ShowMessage(const UnicodeString& text) override { ::ShowMessage(text); }
    bool AskYesNo(const UnicodeString& text, const UnicodeString& caption) override {
        return Application->MessageBox(text, caption, MB_YESNO) == IDYES;
    }
    void ShowError(const UnicodeString& text) override {
        Application->MessageBox(text, Application->Title, MB_OK | MB_ICONERROR);
    }

private:
    TForm1& form_;
};

UnicodeString Quoted(const UnicodeString& text) { return u"\"" + text + u"\""; }

// "http://...", "smb://..." name something a file routine cannot open; a
// one-letter scheme would be a Windows drive ("C://x" is still a path).
bool IsUrl(const UnicodeString& name) {
    const std::u16string& s = name.str();
    const std::size_t colon = s.find(u"://");
    if (colon == std::u16string::npos || colon < 2) return false;
    auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(s[0])) return false;
    for (std::size_t i = 1; i < colon; ++i)
        if (!letter(s[i]) && !(s[i] >= u'0' && s[i] <= u'9') && s[i] != u'+' && s[i] != u'-' && s[i] != u'.')
            return false;
    return true;
}

void Refuse(const UnicodeString& text) { Application->MessageBox(text, Application->Title, MB_OK | MB_ICONERROR); }

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

FormBindings TForm1::Published(TForm1& form) {
    return {{PublishedMember(form, "Edit1", &TForm1::Edit1), PublishedMember(form, "Edit2", &TForm1::Edit2),
             PublishedMember(form, "Open", &TForm1::Open), PublishedMember(form, "Chang", &TForm1::Chang),
             PublishedMember(form, "Label1", &TForm1::Label1), PublishedMember(form, "Label2", &TForm1::Label2),
             PublishedMember(form, "OpenDialog1", &TForm1::OpenDialog1),
             PublishedMember(form, "Label3", &TForm1::Label3), PublishedMember(form, "Label4", &TForm1::Label4),
             PublishedMember(form, "Label5", &TForm1::Label5), PublishedMember(form, "Label6", &TForm1::Label6),
             PublishedMember(form, "Label7", &TForm1::Label7), PublishedMember(form, "Label8", &TForm1::Label8),
             PublishedMember(form, "Image1", &TForm1::Image1), PublishedMember(form, "Label9", &TForm1::Label9)},
            {PublishedHandler(form, "OpenClick", &TForm1::OpenClick),
             PublishedHandler(form, "ChangClick", &TForm1::ChangClick),
             PublishedHandler(form, "FormShow", &TForm1::FormShow)},
            {PublishedHandler(form, "FormDropFiles", &TForm1::FormDropFiles)}};
}

void TForm1::OpenClick(TObject*) {
    FormView view(*this);
    OpenAction(State, view);
}

void TForm1::ChangClick(TObject*) {
    FormView view(*this);
    ChangAction(State, view);
}

// The save named on the command line is opened once, over the window that has just come up.
void TForm1::FormShow(TObject*) {
    if (commandLineTaken_) return;
    commandLineTaken_ = true;
    const int count = ParamCount();
    if (count == 0) return;
    if (count > 1) {
        UnicodeString given;
        for (int i = 1; i <= count; ++i) given += (i > 1 ? u" " : u"") + Quoted(ParamStr(i));
        Refuse(u"Cannot open " + given + u": name one save only (a path with spaces goes in quotes)");
        return;
    }
    OpenNamed(ParamStr(1));
}

// Several files dropped at once: the first is the one opened.
void TForm1::FormDropFiles(TObject*, const std::vector<UnicodeString>& Files) {
    if (!Files.empty()) OpenNamed(Files.front());
}

void TForm1::OpenNamed(const UnicodeString& name) {
    if (name.IsEmpty() || IsUrl(name)) {
        Refuse(u"Cannot open " + Quoted(name) + u": it is not the path of a local file");
        return;
    }
    FormView view(*this);
    OpenPickedFile(State, view, ExpandFileName(name));
}
