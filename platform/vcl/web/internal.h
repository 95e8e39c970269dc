#pragma once
// What the web backend's files share; nothing outside platform/vcl/web sees it.
#include <string>

#include "exports.h"
#include "imports.h"
#include "platform/vcl/backend.h"
#include "platform/vcl/forms.h"

namespace web_backend {

// application.cpp ---------------------------------------------------------------

// A text the page gives the program, by its length and a copy into a buffer
// (which has room for the terminating zero too).
template <class Length, class Copy>
UnicodeString PageText(Length length, Copy copy) {
    std::u16string text(static_cast<std::size_t>(length()), u'\0');
    copy(text.data(), static_cast<int>(text.size()));
    return text;
}

// form_window.cpp ---------------------------------------------------------------

// The form's window: a region of the page with a title bar and a client area
// that the controls are placed on in designed pixels.
class WebFormPeer : public FormPeer {
public:
    explicit WebFormPeer(TForm& form);
    ~WebFormPeer() override;
    WebFormPeer(const WebFormPeer&) = delete;
    WebFormPeer& operator=(const WebFormPeer&) = delete;

    void SetBounds(int left, int top, int clientWidth, int clientHeight) override;
    void SetText(const UnicodeString& text) override;
    void SetVisible(bool visible) override;
    void ChildrenCreated() override;
    void SetAcceptFiles(bool accept) override;

    int Element() const { return element_; }
    TForm& Form() const { return form_; }

private:
    TForm& form_;
    int element_;
};

WebFormPeer& AsWebPeer(FormPeer& form);

// controls.cpp ------------------------------------------------------------------

// A control's element in the window's client area.
class ElementPeer : public ControlPeer {
public:
    // kind as sorvanta_control_create takes it; fixedSize false: its natural size (AutoSize).
    ElementPeer(WebFormPeer& form, int kind, void* control, bool fixedSize);
    ~ElementPeer() override;
    ElementPeer(const ElementPeer&) = delete;
    ElementPeer& operator=(const ElementPeer&) = delete;

    void SetBounds(int left, int top, int width, int height) override;
    void SetText(const UnicodeString& text) override;
    void SetVisible(bool visible) override;
    int Element() const { return element_; }

protected:
    int element_;
    bool fixedSize_;
};

// The element of a control, or 0 when it has none.
int ElementOf(const TControl* control);

}  // namespace web_backend
