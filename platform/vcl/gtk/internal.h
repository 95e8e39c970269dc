#pragma once
// What the GTK backend's files share; nothing outside platform/vcl/gtk sees it.
#include <gtk/gtk.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/vcl/backend.h"
#include "platform/vcl/events.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/placement.h"

namespace gtk_backend {

// application.cpp ---------------------------------------------------------------

// Whether gtk_init succeeded; false before Initialize or without a display.
bool Ready();
// Whether the form is the one Run shows, whose closing ends the program.
bool IsMainForm(const TForm& form);

// Text for GTK: UTF-8, with bytes that are not UTF-8 shown as U+FFFD, since
// GTK must never get invalid UTF-8.
std::string Shown(const UnicodeString& text);

// While a modal dialog runs, the windows under it ignore attempts to close them.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    static bool Active();
};

// form_window.cpp ---------------------------------------------------------------

// The form's window and the GtkFixed its controls sit on.
class GtkFormPeer : public FormPeer {
public:
    explicit GtkFormPeer(TForm& form);
    ~GtkFormPeer() override;
    GtkFormPeer(const GtkFormPeer&) = delete;
    GtkFormPeer& operator=(const GtkFormPeer&) = delete;

    void SetBounds(int left, int top, int clientWidth, int clientHeight) override;
    void SetText(const UnicodeString& text) override;
    void SetVisible(bool visible) override;
    void ChildrenCreated() override;
    void SetAcceptFiles(bool accept) override;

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
    // The frame's corner on the work area of the monitor there (see PlaceOnWorkArea).
    TPoint OnWorkArea(TPoint corner, int width, int height, const TFrameExtents& frame) const;
    void PlaceFramed();

    TForm& form_;
    GtkWidget* window_;
    GtkWidget* fixed_;
    GtkCssProvider* style_;
    double scale_;
    bool showPending_ = false;
    bool placing_ = false;  // at its designed place, the frame not yet looked at
    guint shownIdle_ = 0;
    guint droppedIdle_ = 0;
    std::vector<UnicodeString> dropped_;
};

// The window of a form, or null when it has none.
GtkWindow* WindowOf(const TForm* form);
GtkFormPeer& AsGtkPeer(FormPeer& form);

// controls.cpp ------------------------------------------------------------------

// A control's widget on the form's GtkFixed, placed and sized in designed pixels.
class WidgetPeer : public ControlPeer {
public:
    // fixedSize false: the widget takes its natural size (AutoSize).
    WidgetPeer(GtkFormPeer& form, GtkWidget* widget, bool fixedSize);
    ~WidgetPeer() override;
    WidgetPeer(const WidgetPeer&) = delete;
    WidgetPeer& operator=(const WidgetPeer&) = delete;

    void SetBounds(int left, int top, int width, int height) override;
    void SetText(const UnicodeString&) override {}
    void SetVisible(bool visible) override;
    GtkWidget* Widget() const { return widget_; }

protected:
    GtkFormPeer& form_;
    GtkWidget* widget_;
    bool fixedSize_;
};

// The widget of a control, or null when it has none.
GtkWidget* WidgetOf(const TControl* control);
// Names the box a label points to (FocusControl) after the label's caption.
void NameByLabel(const TLabel& label, const UnicodeString& caption);

// picture.cpp -------------------------------------------------------------------

// A picture from bytes held in the program; throws Exception when it cannot be read.
GdkPixbuf* LoadPixbuf(const void* data, std::size_t size);

}  // namespace gtk_backend
