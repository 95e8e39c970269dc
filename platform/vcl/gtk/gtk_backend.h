#pragma once
// What the GTK backend's files share; nothing outside platform/vcl/gtk sees it.
#include <gtk/gtk.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/backend.h"
#include "platform/vcl/forms.h"

namespace gtk_backend {

// main() hands over its arguments, for ParamStr.
void KeepArguments(int* argc, char*** argv);
// Whether gtk_init succeeded; false before Initialize or without a display.
bool Ready();
// 1 when the program could not start its window, for main's exit status.
int ExitStatus();

// Text for GTK: UTF-8, with bytes that are not UTF-8 shown as U+FFFD, since
// GTK must never get invalid UTF-8.
std::string Shown(const UnicodeString& text);

// No C++ exception may unwind through GTK's C frames: callbacks run their body
// through this, and whatever escapes is reported like any event's failure.
void ReportEscaped() noexcept;
template <class F>
void Guarded(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        ReportEscaped();
    }
}

// While a modal dialog runs, the windows under it ignore attempts to close them.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    static bool Active();
};

// The form's window and the GtkFixed its controls sit on.
class GtkFormPeer : public FormPeer {
public:
    explicit GtkFormPeer(TForm& form);
    ~GtkFormPeer() override;
    GtkFormPeer(const GtkFormPeer&) = delete;
    GtkFormPeer& operator=(const GtkFormPeer&) = delete;

    void ChildrenCreated() override;
    void Show() override;
    void BoundsChanged() override;
    void TextChanged() override;
    void VisibleChanged() override;
    void Focus() override;
    void AcceptFilesChanged() override;

    GtkWindow* Window() const { return GTK_WINDOW(window_); }
    GtkFixed* Fixed() const { return GTK_FIXED(fixed_); }
    // Designed pixels (at the form's PixelsPerInch) in pixels of this screen,
    // so that the layout grows with the font when the screen's DPI is higher.
    int Scaled(int designed) const;
    double Scale() const { return scale_; }

private:
    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnMapped(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnShownIdle(gpointer self);
    static void OnDropReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                               gpointer self);
    static gboolean OnDroppedIdle(gpointer self);
    void ApplyBorderStyle();
    void ApplyTabOrder();

    TForm& form_;
    GtkWidget* window_;
    GtkWidget* fixed_;
    GtkCssProvider* style_;
    double scale_;
    bool showPending_ = false;
    guint shownIdle_ = 0;
    guint droppedIdle_ = 0;
    std::vector<UnicodeString> dropped_;
};

// The window of a form, or null when it has none.
GtkWindow* WindowOf(const TForm* form);
GtkFormPeer& AsGtkPeer(FormPeer& form);

// CSS for the form's window: its font, and controls that keep their designed size.
std::string FormCss(const TForm& form, const std::string& widgetName);

// A control's widget on the form's GtkFixed, placed and sized from the control.
class WidgetPeer : public ControlPeer {
public:
    WidgetPeer(TControl& control, GtkFormPeer& form, GtkWidget* widget);
    ~WidgetPeer() override;
    WidgetPeer(const WidgetPeer&) = delete;
    WidgetPeer& operator=(const WidgetPeer&) = delete;

    void BoundsChanged() override;
    void VisibleChanged() override;
    void Focus() override;
    GtkWidget* Widget() const { return widget_; }

protected:
    // For the end of each peer's constructor: a virtual call made from this
    // class's own constructor would not reach the peer's FixedSize.
    void ApplyState();
    // False: the widget takes its natural size (AutoSize).
    virtual bool FixedSize() const { return true; }
    TControl& control_;
    GtkFormPeer& form_;
    GtkWidget* widget_;
};

// The widget of a control, or null when it has none.
GtkWidget* WidgetOf(const TControl* control);
// Names the box a label points to (FocusControl) after the label.
void NameByLabel(const TLabel& label, GtkWidget* labelWidget);

// Pictures from bytes held in the program; throw Exception when they cannot be read.
GdkPixbufAnimation* LoadAnimation(const void* data, std::size_t size);
GdkPixbuf* LoadPixbuf(const void* data, std::size_t size);

}  // namespace gtk_backend
