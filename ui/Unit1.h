#pragma once
#include "conversion/actions.h"
#include "platform/vcl/vcl.h"

class TForm1 : public TForm {
public:  // filled from Unit1.dfm
    Published<TEdit> Edit1{this, "Edit1"};
    Published<TEdit> Edit2{this, "Edit2"};
    Published<TButton> Open{this, "Open"};
    Published<TButton> Chang{this, "Chang"};
    Published<TLabel> Label1{this, "Label1"};
    Published<TLabel> Label2{this, "Label2"};
    Published<TOpenDialog> OpenDialog1{this, "OpenDialog1"};
    Published<TLabel> Label3{this, "Label3"};
    Published<TLabel> Label4{this, "Label4"};
    Published<TLabel> Label5{this, "Label5"};
    Published<TLabel> Label6{this, "Label6"};
    Published<TLabel> Label7{this, "Label7"};
    Published<TLabel> Label8{this, "Label8"};
    Published<TImage> Image1{this, "Image1"};
    Published<TLabel> Label9{this, "Label9"};
    void OpenClick(TObject* Sender);
    void ChangClick(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDropFiles(TObject* Sender, const std::vector<UnicodeString>& Files);

public:
    explicit TForm1(TComponent* Owner);

    static constexpr const char* ClassName = "TForm1";
    // The handlers Unit1.dfm binds by name.
    static const FormHandlers<TForm1> Handlers;

private:
    // Opens a save named on the command line or dropped, as if it had been picked.
    void OpenNamed(const UnicodeString& name);
    // What Open holds for Chang: the image and whether it may be written.
    ConversionState state_;
    bool commandLineTaken_ = false;
};

extern TForm1* Form1;
