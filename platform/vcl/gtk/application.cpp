// The program's main(), start-up, the event loop, text for GTK and the
// program's built-in data.
#include <cstdlib>

#include "internal.h"
#include "platform/vcl/embedded_resources.h"
#include "platform/vcl/program.h"

namespace gtk_backend {

namespace {
int* keptArgc = nullptr;
char*** keptArgv = nullptr;
bool ready = false;
bool failed = false;
int modalDepth = 0;
const TForm* running = nullptr;  // the form Run shows: closing it ends the loop
}  // namespace

bool Ready() { return ready; }

bool IsMainForm(const TForm& form) { return &form == running; }

std::string Shown(const UnicodeString& text) {
    // ToUtf8 turns the stand-ins for undecodable file name bytes back into those
    // bytes; GTK would refuse them, so they are shown as U+FFFD.
    const std::string utf8 = ToUtf8(text);
    if (g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) return utf8;
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    std::string shown(valid);
    g_free(valid);
    return shown;
}

ModalScope::ModalScope() { ++modalDepth; }
ModalScope::~ModalScope() { --modalDepth; }
bool ModalScope::Active() { return modalDepth > 0; }

}  // namespace gtk_backend

// 1 when the program could not start its window.
int main(int argc, char** argv) {
    gtk_backend::keptArgc = &argc;
    gtk_backend::keptArgv = &argv;
    const int status = ProgramMain();
    return status != 0 ? status : gtk_backend::failed ? 1 : 0;
}

namespace vcl_backend {

void Initialize() {
    using namespace gtk_backend;
    if (ready) return;
    // Every argument is the program's: GTK would take "--display" or "--name"
    // (and the word after it) for itself, even when it is the name of a save.
    if (keptArgc && *keptArgc > 0) {
        gchar* name = g_path_get_basename((*keptArgv)[0]);
        g_set_prgname(name);
        g_free(name);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        failed = true;
        const char* display = std::getenv("DISPLAY");
        throw Exception(display && *display ? u"cannot open the display " + FromUtf8(display)
                                            : UnicodeString(u"cannot open the display (DISPLAY is not set)"));
    }
    // Pango reads the font configuration on a thread of its own once its font map
    // is made: made now, that reading goes on beside the theme's, which the first
    // window waits for anyway, instead of after it.
    pango_cairo_font_map_get_default();
    ready = true;
}

void Run(TForm& mainForm) {
    using namespace gtk_backend;
    if (!Ready() || mainForm.Closed) return;
    running = &mainForm;
    mainForm.Show();
    gtk_main();
    running = nullptr;
}

void TitleChanged(const UnicodeString& title) {
    // GLib takes the application name only once; the first title is the one.
    static bool named = false;
    if (named || title.IsEmpty()) return;
    g_set_application_name(gtk_backend::Shown(title).c_str());
    named = true;
}

// Every top-level GTK window has its own entry in the desktop's window list;
// GTK offers no window that could carry it for another.
void MainFormOnTaskBarChanged(bool) {}

std::string_view FindResourceData(std::string_view name) { return EmbeddedResource(name); }

std::vector<UnicodeString> CommandLine() {
    using namespace gtk_backend;
    std::vector<UnicodeString> line;
    if (!keptArgc) return line;
    // FromUtf8 keeps bytes that are not UTF-8, so a name opens the very file it names.
    for (int i = 0; i < *keptArgc; ++i) line.push_back(FromUtf8((*keptArgv)[i]));
    return line;
}

}  // namespace vcl_backend
