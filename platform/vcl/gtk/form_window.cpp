// The form's top-level window: title, border style, position, icon, font, tab
// order, and the files dropped on it.
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>

#include "internal.h"

namespace gtk_backend {

namespace {

// What the window manager may offer: a dialog's frame has no minimise, maximise or resize.
struct BorderLook {
    GdkWindowTypeHint hint;
    bool resizable;
    int functions;    // GdkWMFunction bits
    int decorations;  // GdkWMDecoration bits
};

BorderLook LookOf(TFormBorderStyle style) {
    if (style == TFormBorderStyle::bsDialog)
        return {GDK_WINDOW_TYPE_HINT_DIALOG, false, GDK_FUNC_MOVE | GDK_FUNC_CLOSE,
                GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU};
    return {GDK_WINDOW_TYPE_HINT_NORMAL, true, GDK_FUNC_ALL, GDK_DECOR_ALL};
}

std::string WidgetName(const TForm& form) {
    const std::string name = ToUtf8(form.Name);
    return name.empty() ? "form" : name;
}

double ScaleOf(const TForm& form, GdkScreen* screen) {
    const double dpi = gdk_screen_get_resolution(screen);
    return dpi > 0 && form.PixelsPerInch > 0 ? dpi / form.PixelsPerInch : 1.0;
}

void SetIcon(GtkWindow* window) {
    const std::string_view png = vcl_backend::FindResourceData("MAINICON");
    if (png.empty()) return;
    GdkPixbuf* icon = nullptr;
    try {
        icon = LoadPixbuf(png.data(), png.size());
    } catch (const Exception&) {
        return;  // the window manager's own icon will do
    }
    gtk_window_set_icon(window, icon);
    // Message boxes and the file chooser get it too.
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
}

// Asked of fontconfig by name, as Pango finds its fonts: listing every family
// through Pango would make an object for each before the window is up. Asked of
// the configuration Pango's font map reads on its own thread (see Initialize):
// fontconfig's default would read the whole configuration again, here, first.
bool FamilyInstalled(const std::string& family) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    FcConfig* config = PANGO_IS_FC_FONT_MAP(map) ? pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map)) : nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, wanted);
    const bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

// The desktop's own font family, from its "gtk-font-name" ("Sans 10").
std::string DesktopFamily() {
    gchar* fontName = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &fontName, nullptr);
    std::string family = "Sans";
    if (fontName) {
        PangoFontDescription* description = pango_font_description_from_string(fontName);
        if (const char* f = pango_font_description_get_family(description); f && *f) family = f;
        pango_font_description_free(description);
        g_free(fontName);
    }
    return family;
}

std::string Quoted(const std::string& family) {
    std::string quoted = "\"";
    for (char c : family) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// CSS for the form's window: its font, and entries and buttons that keep their
// designed size (the theme's minimum heights are taller than 21 and 25 px).
std::string FormCss(const TForm& form, const std::string& widgetName) {
    const std::string wanted = ToUtf8(form.Font.Name);
    // Fontconfig would quietly substitute a face of its choosing for a missing one;
    // the desktop's sans is the better stand-in.
    const std::string family = !wanted.empty() && FamilyInstalled(wanted) ? wanted : DesktopFamily();
    const std::string self = "#" + widgetName;

    std::string css = self + " { font-family: " + Quoted(family) +
                      "; font-size: " + std::to_string(form.Font.PointSize()) + "pt; }\n";
    css += self + " entry { min-height: 0; padding: 0 3px; }\n";
    css += self + " button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
    return css;
}

}  // namespace

GtkFormPeer::GtkFormPeer(TForm& form)
    : form_(form),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      fixed_(gtk_fixed_new()),
      style_(nullptr),
      scale_(ScaleOf(form, gtk_widget_get_screen(window_))) {
    // Held until the form goes, even when the window has been destroyed.
    g_object_ref_sink(window_);
    g_object_ref(fixed_);
    const std::string name = WidgetName(form);
    gtk_widget_set_name(window_, name.c_str());
    // The fixed goes into the window once it holds the controls (ChildrenCreated): each
    // control put into a window would be styled and laid out there, in the theme's
    // font, before it has the form's.
    gtk_widget_show(fixed_);

    style_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style_, FormCss(form, name).c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(style_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    SetIcon(GTK_WINDOW(window_));
    ApplyBorderStyle();
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(OnMapped), this);
    g_signal_connect(window_, "drag-data-received", G_CALLBACK(OnDropReceived), this);
}

GtkFormPeer::~GtkFormPeer() {
    if (shownIdle_) g_source_remove(shownIdle_);
    if (droppedIdle_) g_source_remove(droppedIdle_);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_style_context_remove_provider_for_screen(gtk_widget_get_screen(window_), GTK_STYLE_PROVIDER(style_));
    g_object_unref(style_);
    gtk_widget_destroy(window_);
    g_object_unref(fixed_);
    g_object_unref(window_);
}

void GtkFormPeer::ApplyBorderStyle() {
    const BorderLook look = LookOf(form_.BorderStyle);
    GtkWindow* window = Window();
    gtk_window_set_resizable(window, look.resizable);
    gtk_window_set_type_hint(window, look.hint);
    // The Motif hints need the X window, and must be there before it is mapped.
    gtk_widget_realize(window_);
    GdkWindow* native = gtk_widget_get_window(window_);
    gdk_window_set_functions(native, static_cast<GdkWMFunction>(look.functions));
    gdk_window_set_decorations(native, static_cast<GdkWMDecoration>(look.decorations));
}

int GtkFormPeer::Scaled(int designed) const { return static_cast<int>(std::lround(designed * scale_)); }

void GtkFormPeer::SetBounds(int left, int top, int clientWidth, int clientHeight) {
    const int width = Scaled(clientWidth), height = Scaled(clientHeight);
    // The fixed sets the client area; a window that is not resizable takes its size.
    gtk_widget_set_size_request(fixed_, width, height);
    gtk_window_set_default_size(Window(), width, height);
    gtk_window_set_position(Window(), GTK_WIN_POS_NONE);
    placing_ = form_.Position == TPosition::poDesigned;
    if (!placing_) return;
    // The frame is the window manager's, known once it has framed the window: placed
    // by the client area now, and looked at again when it is mapped (PlaceFramed).
    const TPoint at = OnWorkArea({left, top}, width, height, TFrameExtents{});
    gtk_window_move(Window(), at.X, at.Y);
}

// In GDK's pixels, as gtk_window_move takes them.
TPoint GtkFormPeer::OnWorkArea(TPoint corner, int width, int height, const TFrameExtents& frame) const {
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(window_), corner.X, corner.Y);
    if (!monitor) return corner;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return PlaceOnWorkArea(corner, width, height, frame, {area.x, area.y, area.x + area.width, area.y + area.height});
}

// Mapped, in its frame: where the frame hangs off the work area (a window manager
// that keeps to the place asked for), the window moves in, once.
void GtkFormPeer::PlaceFramed() {
    placing_ = false;
    GdkWindow* native = gtk_widget_get_window(window_);
    GdkRectangle outer{};
    gdk_window_get_frame_extents(native, &outer);
    int x = 0, y = 0;
    gdk_window_get_origin(native, &x, &y);
    const int width = gdk_window_get_width(native), height = gdk_window_get_height(native);
    const TFrameExtents frame{x - outer.x, y - outer.y, outer.x + outer.width - x - width,
                              outer.y + outer.height - y - height};
    const TPoint at = OnWorkArea({outer.x, outer.y}, width, height, frame);
    if (at.X != outer.x || at.Y != outer.y) gtk_window_move(Window(), at.X, at.Y);
}

void GtkFormPeer::SetText(const UnicodeString& text) { gtk_window_set_title(Window(), Shown(text).c_str()); }

// Shown: OnShow follows once the window is on the screen (see OnMapped).
void GtkFormPeer::SetVisible(bool visible) {
    if (!visible) {
        gtk_widget_hide(window_);
        return;
    }
    form_.Closed = false;
    showPending_ = true;
    // Shown already: no map event will come.
    if (gtk_widget_get_mapped(window_)) OnMapped(window_, nullptr, this);
    gtk_window_present(Window());
}

void GtkFormPeer::ChildrenCreated() {
    if (!gtk_widget_get_parent(fixed_)) gtk_container_add(GTK_CONTAINER(window_), fixed_);
    for (TControl* c : form_.Controls())
        if (auto* label = dynamic_cast<TLabel*>(c)) NameByLabel(*label, label->GetCaption());
    ApplyTabOrder();
}

void GtkFormPeer::ApplyTabOrder() {
    GList* chain = nullptr;
    const std::vector<TWinControl*> tabList = form_.TabList();
    for (TWinControl* control : tabList)
        if (GtkWidget* widget = WidgetOf(control)) chain = g_list_append(chain, widget);
    // GTK would go by position (Edit1, Open, Edit2 ...); the form has an order of
    // its own, and GTK 3 offers no other way to give it than the focus chain.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    if (!tabList.empty())
        if (GtkWidget* first = WidgetOf(tabList.front())) gtk_widget_grab_focus(first);
}

// OnShow waits for the window to be on the screen, and then for the idle time
// after its first drawing, so that what the handler shows comes over it.
gboolean GtkFormPeer::OnMapped(GtkWidget*, GdkEvent*, gpointer self) {
    auto* peer = static_cast<GtkFormPeer*>(self);
    if (peer->placing_) peer->PlaceFramed();
    if (peer->showPending_ && !peer->shownIdle_) {
        peer->showPending_ = false;
        peer->shownIdle_ = g_idle_add(OnShownIdle, self);
    }
    return FALSE;
}

gboolean GtkFormPeer::OnShownIdle(gpointer self) {
    auto* peer = static_cast<GtkFormPeer*>(self);
    peer->shownIdle_ = 0;
    peer->form_.Shown();
    return G_SOURCE_REMOVE;
}

void GtkFormPeer::SetAcceptFiles(bool accept) {
    if (!accept) {
        gtk_drag_dest_unset(window_);
        return;
    }
    // Only the plain URI list: GTK's own URI targets also bring in the file
    // transfer portal, a D-Bus round trip (or a bus started) on the way up.
    static GtkTargetEntry uriList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, uriList, G_N_ELEMENTS(uriList), GDK_ACTION_COPY);
}

namespace {

// A file:// URI of this machine as its path; anything else as the text it is.
UnicodeString DroppedName(const char* uri) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(uri, &host, nullptr);
    const bool local = file && (!host || g_ascii_strcasecmp(host, "localhost") == 0 ||
                                g_ascii_strcasecmp(host, g_get_host_name()) == 0);
    UnicodeString name = FromUtf8(local ? file : uri);
    g_free(file);
    g_free(host);
    return name;
}

}  // namespace

// GTK finishes the drop once this returns; the save is opened afterwards, so a
// message does not keep the file manager waiting for the drop to end.
void GtkFormPeer::OnDropReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                 gpointer self) {
    DispatchEvent([self, data] {
        auto* peer = static_cast<GtkFormPeer*>(self);
        // Under a modal dialog, or while the last drop is still to be opened, the window takes none.
        if (ModalScope::Active() || peer->droppedIdle_) return;
        gchar** uris = gtk_selection_data_get_uris(data);
        if (!uris) return;
        peer->dropped_.clear();
        for (gchar** uri = uris; *uri; ++uri) peer->dropped_.push_back(DroppedName(*uri));
        g_strfreev(uris);
        if (!peer->dropped_.empty()) peer->droppedIdle_ = g_idle_add(OnDroppedIdle, self);
    });
}

gboolean GtkFormPeer::OnDroppedIdle(gpointer self) {
    auto* peer = static_cast<GtkFormPeer*>(self);
    peer->droppedIdle_ = 0;
    const std::vector<UnicodeString> files = std::move(peer->dropped_);
    peer->dropped_.clear();
    peer->form_.FilesDropped(files);
    return G_SOURCE_REMOVE;
}

gboolean GtkFormPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    // A window under a modal dialog stays, as it would on Windows.
    if (ModalScope::Active()) return TRUE;
    auto* peer = static_cast<GtkFormPeer*>(self);
    peer->form_.Closed = true;
    gtk_widget_hide(peer->window_);
    if (IsMainForm(peer->form_) && gtk_main_level() > 0) gtk_main_quit();
    return TRUE;
}

void GtkFormPeer::OnDestroy(GtkWidget*, gpointer self) {
    static_cast<GtkFormPeer*>(self)->form_.Closed = true;
    if (gtk_main_level() > 0) gtk_main_quit();
}

GtkWindow* WindowOf(const TForm* form) {
    if (!form) return nullptr;
    auto* peer = dynamic_cast<GtkFormPeer*>(form->GetFormPeer());
    return peer ? peer->Window() : nullptr;
}

GtkFormPeer& AsGtkPeer(FormPeer& form) {
    auto* peer = dynamic_cast<GtkFormPeer*>(&form);
    if (!peer) throw Exception(u"a control was put on a window that is not a GTK window");
    return *peer;
}

}  // namespace gtk_backend

namespace vcl_backend {

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<gtk_backend::GtkFormPeer>(form); }

}  // namespace vcl_backend
