#include "Unit1.h"

#include "platform/rtl/file_routines.h"

TForm1* Form1 = nullptr;

namespace {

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
    bool AskYesNo(const UnicodeString& text, const UnicodeString& caption) override {
        return Application->MessageBox(text, caption, MB_YESNO) == IDYES;
    }
    // Where a level becomes a message box: an error gets the error icon, the rest none.
    void Tell(const Result& result) override {
        if (!result.Failed() && result.Text.IsEmpty()) return;  // done: nothing to tell
        if (result.Failed()) Application->MessageBox(result.Text, Application->Title, MB_OK | MB_ICONERROR);
        else ::ShowMessage(result.Text);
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

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

const FormHandlers<TForm1> TForm1::Handlers = {{"OpenClick", &TForm1::OpenClick},
                                                {"ChangClick", &TForm1::ChangClick},
                                                {"FormShow", &TForm1::FormShow},
                                                {"FormDropFiles", &TForm1::FormDropFiles}};

void TForm1::OpenClick(TObject*) {
    FormView view(*this);
    OpenAction(state_, view);
}

void TForm1::ChangClick(TObject*) {
    FormView view(*this);
    ChangAction(state_, view);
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
        FormView(*this).Tell(
            Result::Error(u"Cannot open " + given + u": name one save only (a path with spaces goes in quotes)"));
        return;
    }
    OpenNamed(ParamStr(1));
}

// Several files dropped at once: the first is the one opened.
void TForm1::FormDropFiles(TObject*, const std::vector<UnicodeString>& Files) {
    if (!Files.empty()) OpenNamed(Files.front());
}

void TForm1::OpenNamed(const UnicodeString& name) {
    FormView view(*this);
    if (name.IsEmpty() || IsUrl(name)) {
        view.Tell(Result::Error(u"Cannot open " + Quoted(name) + u": it is not the path of a local file"));
        return;
    }
    OpenPickedFile(state_, view, ExpandFileName(name));
}
