#pragma once
// The controls the window is made of. Each holds its own state; once the form's
// window exists, a backend peer shows it in a native widget and is given every
// change. Setting a property from the program never fires a user event.
#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "property.h"

class ControlPeer;
class FormPeer;
class TWinControl;
class TForm;

// The form's font as its description gives it; no style, the default character set.
struct TFont {
    UnicodeString Name = u"Tahoma";
    int Height = -11;  // negative: character height in pixels at 96 dpi (8 pt)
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
    void SetBounds(int left, int top, int width, int height);

    Property<TControl, int, &TControl::GetLeft, &TControl::SetLeft> Left{this};
    Property<TControl, int, &TControl::GetTop, &TControl::SetTop> Top{this};
    Property<TControl, int, &TControl::GetWidth, &TControl::SetWidth> Width{this};
    Property<TControl, int, &TControl::GetHeight, &TControl::SetHeight> Height{this};

    bool GetVisible() const { return visible_; }
    void SetVisible(const bool& v);
    // A caption, or the text of a box.
    virtual UnicodeString GetText() const { return text_; }
    virtual void SetText(const UnicodeString& text);
    // What a label or a button shows (a box's text is its own, see TEdit).
    UnicodeString GetCaption() const { return text_; }
    void SetCaption(const UnicodeString& text) { SetText(text); }
    using CaptionProperty = Property<TControl, UnicodeString, &TControl::GetCaption, &TControl::SetCaption>;

    bool SetProperty(const std::string& name, const DfmValue& value) override;

    ControlPeer* Peer() const { return peer_.get(); }
    // Makes the native widget for this control on the form's window.
    virtual void CreatePeer(FormPeer& form) = 0;
    virtual void DestroyPeer();

protected:
    // Takes the new peer and gives it the whole state at once.
    void AttachPeer(std::unique_ptr<ControlPeer> peer);
    virtual void PushState();

    std::unique_ptr<ControlPeer> peer_;
    UnicodeString text_;
    bool visible_ = true;

private:
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    int GetTabOrder() const { return tabOrder_; }
    void SetTabOrder(const int& order) { tabOrder_ = order; }
    Property<TWinControl, int, &TWinControl::GetTabOrder, &TWinControl::SetTabOrder> TabOrder{this};

    const std::vector<TControl*>& Controls() const { return controls_; }
    // The visible child controls that Tab moves through, in tab order.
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
    CaptionProperty Caption{this};
    bool AutoSize = true;
    // The box this label names; the backend uses it for the box's accessible name.
    TWinControl* FocusControl = nullptr;

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    void CreatePeer(FormPeer& form) override;
};

// A box's text has one owner at a time: the box itself while its widget exists
// (so the user's edits are in it), this object before and after.
class TEdit : public TWinControl {
public:
    using TWinControl::TWinControl;
    UnicodeString GetText() const override;
    void SetText(const UnicodeString& text) override;
    Property<TEdit, UnicodeString, &TEdit::GetText, &TEdit::SetText> Text{this};

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    void CreatePeer(FormPeer& form) override;
    void DestroyPeer() override;
};

class TButton : public TWinControl {
public:
    using TWinControl::TWinControl;
    CaptionProperty Caption{this};
    TNotifyEvent OnClick;

    // What a user's click does: runs OnClick as an event (see DispatchEvent).
    void Click() noexcept;

    bool SetProperty(const std::string& name, const DfmValue& value) override;
    bool SetEvent(const std::string& name, TNotifyEvent handler) override;
    void CreatePeer(FormPeer& form) override;
};

// A picture stored with the form: the bytes of a GIF.
struct TPicture {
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

// Every setting at its default: no filter, title, initial folder or default extension.
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}
    UnicodeString GetFileName() const { return fileName_; }
    void SetFileName(const UnicodeString& name) { fileName_ = name; }
    Property<TOpenDialog, UnicodeString, &TOpenDialog::GetFileName, &TOpenDialog::SetFileName> FileName{this};

    // Shows the system's open-file dialog; true when the user picked a file.
    bool Execute();

private:
    UnicodeString fileName_;
};
