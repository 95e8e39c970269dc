#pragma once
#include "platform/vcl/vcl.h"

class TForm1 : public TForm {
public:  // filled from Unit1.dfm
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TButton* Open = nullptr;
    TButton* Chang = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TImage* Image1 = nullptr;
    TLabel* Label9 = nullptr;
    void OpenClick(TObject* Sender);
    void ChangClick(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDropFiles(TObject* Sender, const std::vector<UnicodeString>& Files);

public:
    explicit TForm1(TComponent* Owner);

    static constexpr const char* ClassName = "TForm1";
    static FormBindings Published(TForm1& form);

private:
    // Opens a save named on the command line or dropped, as if it had been picked.
    void OpenNamed(const UnicodeString& name);
    bool commandLineTaken_ = false;
};

extern TForm1* Form1;
