#include "gtk_backend.h"

namespace gtk_backend {

WidgetPeer::WidgetPeer(TControl& control, GtkFormPeer& form, GtkWidget* widget)
    : control_(control), form_(form), widget_(widget) {
    // Held until the control goes, even once the window has been destroyed.
    g_object_ref_sink(widget_);
    gtk_fixed_put(form_.Fixed(), widget_, form_.Scaled(control_.GetLeft()), form_.Scaled(control_.GetTop()));
}

WidgetPeer::~WidgetPeer() {
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
}

void WidgetPeer::ApplyState() {
    BoundsChanged();
    VisibleChanged();
}

void WidgetPeer::BoundsChanged() {
    if (FixedSize())
        gtk_widget_set_size_request(widget_, form_.Scaled(control_.GetWidth()), form_.Scaled(control_.GetHeight()));
    else
        gtk_widget_set_size_request(widget_, -1, -1);
    // Not once the window is gone (the user closed it, the form is going).
    if (gtk_widget_get_parent(widget_) == GTK_WIDGET(form_.Fixed()))
        gtk_fixed_move(form_.Fixed(), widget_, form_.Scaled(control_.GetLeft()), form_.Scaled(control_.GetTop()));
}

void WidgetPeer::VisibleChanged() { gtk_widget_set_visible(widget_, control_.GetVisible()); }

void WidgetPeer::Focus() { gtk_widget_grab_focus(widget_); }

GtkWidget* WidgetOf(const TControl* control) {
    auto* peer = control ? dynamic_cast<WidgetPeer*>(control->Peer()) : nullptr;
    return peer ? peer->Widget() : nullptr;
}

}  // namespace gtk_backend
