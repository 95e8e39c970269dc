#pragma once
// The controls the window is made of. Each holds its own state; once the form's
// window exists, a backend peer mirrors it in a native widget and is told of
// every change. Setting a property from the program never fires a user event.
#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "property.h"

class ControlPeer;
class FormPeer;
class TWinControl;
class TForm;

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

struct TFont {
    UnicodeString Name = u"Tahoma";
    int Height = -11;  // negative: character height in pixels at 96 dpi (8 pt)
    int Charset = 1;   // DEFAULT_CHARSET
    std::string Color = "clWindowText";
    std::vector<TFontStyle> Style;
    int PointSize() const { return Height < 0 ? (-Height * 72 + 48) / 96 : Height; }
    bool SetProperty(const std::string& name, const DfmValue& value);  // name without "Font."
};

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* GetParent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int GetLeft() const { return left_; }
    int GetTop() const { return top_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    void SetLeft(const int& v) { SetBounds(v, top_, width_, height_); }
    void SetTop(const int& v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(const int& v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(const int& v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);

    Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};

    bool GetVisible() const { return visible_; }
    void SetVisible(const bool& v);
    // What the backend shows: a caption, or the text of a box.
    virtual UnicodeString GetText() const { return text_; }
    void SetText(const UnicodeString& text);

    bool SetProperty(const std::string& name, const DfmValue& value) override;

    ControlPeer* Peer() const { return peer_.get(); }
    // Makes the native widget for this control on the form's window.
    virtual void CreatePeer(FormPeer& form) = 0;
    void DestroyPeer();

protected:
    std::unique_ptr<ControlPeer> peer_;
    UnicodeString text_;

private:
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    int GetTabOrder() const { return tabOrder_; }
    void SetTabOrder(const int& order) { tabOrder_ = order; }
    Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};
    bool TabStop = true;

    void SetFocus();
    const std::vector<TControl*>& Controls() const { return controls_; }
    // Child controls that take focus with Tab, in tab order.
    std::vector<TWinControl*> TabList() const;

    bool SetProperty(const std::string& name, const DfmValue& value) override;

private:
    friend class TControl;
    std::vector<TControl*> controls_;
    int tabOrder_ = -1;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    void SetCaption(const UnicodeString& text) { SetText(text); }
    UnicodeString GetCaption() const { return text_; }
    Property<TLabel, UnicodeString, &TLabel::GetCaption, &TLabel::SetCaption> Caption{this};
    bool AutoSize = true;
    // The box this label names; the backend uses it for the box's accessible name.
    TWinControl* FocusControl = nullptr;

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    void CreatePeer(FormPeer& form) override;
};

class TEdit : public TWinControl {
public:
    using TWinControl::TWinControl;
    // What the box holds now, the user's edits included.
    UnicodeString GetText() const override;
    void SetTextValue(const UnicodeString& text) { SetText(text); }
    Property<TEdit, UnicodeString, &TEdit::GetText, &TEdit::SetTextValue> Text{this};

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    void CreatePeer(FormPeer& form) override;
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    void SetCaption(const UnicodeString& text) { SetText(text); }
    UnicodeString GetCaption() const { return text_; }
    Property<TButton, UnicodeString, &TButton::GetCaption, &TButton::SetCaption> Caption{this};
    TNotifyEvent OnClick;
    bool Default = false, Cancel = false;

    // What a user's click does: runs OnClick, reporting any failure that escapes it.
    void Click();

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    bool SetEvent(const std::string& name, TNotifyEvent handler) override;
    void CreatePeer(FormPeer& form) override;
};

// A picture stored with the form: the graphic's class name and its bytes.
struct TPicture {
    std::string GraphicClass;  // "TGIFImage"
    std::vector<std::uint8_t> Data;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    TPicture Picture;
    bool AutoSize = false;

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    void CreatePeer(FormPeer& form) override;
};

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    UnicodeString GetFileName() const { return fileName_; }
    void SetFileName(const UnicodeString& name) { fileName_ = name; }
    Property<TOpenDialog, UnicodeString, &TOpenDialog::GetFileName, &TOpenDialog::SetFileName> FileName{this};
    UnicodeString Filter, Title, InitialDir, DefaultExt;

    // Shows the system's open-file dialog; true when the user picked a file.
    bool Execute();

    bool SetProperty(const std::string& name, const DfmValue& value) override;

private:
    UnicodeString fileName_;
};
