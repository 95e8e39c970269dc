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
             PublishedHandler(form, "ChangClick", &TForm1::ChangClick)}};
}

void TForm1::OpenClick(TObject*) {
    FormView view(*this);
    OpenAction(State, view);
}

void TForm1::ChangClick(TObject*) {
    FormView view(*this);
    ChangAction(State, view);
}
