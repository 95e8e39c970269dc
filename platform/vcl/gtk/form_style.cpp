// The form's look in CSS: the designed font, and entries and buttons that keep
// their designed size (the theme's minimum heights are taller than 21 and 25 px).
#include <algorithm>
#include <pango/pangocairo.h>

#include "gtk_backend.h"

namespace gtk_backend {

namespace {

bool FamilyInstalled(const std::string& family) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    g_free(families);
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

bool Has(const TFont& font, TFontStyle style) {
    return std::find(font.Style.begin(), font.Style.end(), style) != font.Style.end();
}

}  // namespace

std::string FormCss(const TForm& form, const std::string& widgetName) {
    const std::string wanted = ToUtf8(form.Font.Name);
    // Fontconfig would quietly substitute a face of its choosing for a missing one;
    // the desktop's sans is the better stand-in.
    const std::string family = !wanted.empty() && FamilyInstalled(wanted) ? wanted : DesktopFamily();
    const std::string self = "#" + widgetName;

    std::string css = self + " { font-family: " + Quoted(family) +
                      "; font-size: " + std::to_string(form.Font.PointSize()) + "pt;";
    if (Has(form.Font, TFontStyle::fsBold)) css += " font-weight: bold;";
    if (Has(form.Font, TFontStyle::fsItalic)) css += " font-style: italic;";
    css += " }\n";
    css += self + " entry { min-height: 0; padding: 0 3px; }\n";
    css += self + " button { min-height: 0; min-width: 0; padding: 0 4px; }\n";
    return css;
}

}  // namespace gtk_backend
