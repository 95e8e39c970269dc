// Start-up, the event loop and the program's built-in data.
#include <cstdlib>

#include "gtk_backend.h"
#include "platform/vcl/embedded_resources.h"

namespace gtk_backend {

namespace {
int* keptArgc = nullptr;
char*** keptArgv = nullptr;
bool ready = false;
bool failed = false;
}  // namespace

void KeepArguments(int* argc, char*** argv) {
    keptArgc = argc;
    keptArgv = argv;
}

bool Ready() { return ready; }
int ExitStatus() { return failed ? 1 : 0; }

}  // namespace gtk_backend

namespace vcl_backend {

void Initialize() {
    if (gtk_backend::Ready()) return;
    if (!gtk_init_check(gtk_backend::keptArgc, gtk_backend::keptArgv)) {
        gtk_backend::failed = true;
        const char* display = std::getenv("DISPLAY");
        throw Exception(display && *display ? u"cannot open the display " + FromUtf8(display)
                                            : UnicodeString(u"cannot open the display (DISPLAY is not set)"));
    }
    gtk_backend::ready = true;
}

void Run(TForm& mainForm) {
    if (!gtk_backend::Ready() || mainForm.Closed) return;
    mainForm.Show();
    gtk_main();
}

void TitleChanged(const UnicodeString& title) {
    // GLib takes the application name only once; the first title is the one.
    static bool named = false;
    if (named || title.IsEmpty()) return;
    g_set_application_name(gtk_backend::Shown(title).c_str());
    named = true;
}

std::string_view FindResourceData(std::string_view name) { return EmbeddedResource(name); }

}  // namespace vcl_backend
