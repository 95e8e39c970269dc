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
    // Every argument is the program's: GTK would take "--display" or "--name"
    // (and the word after it) for itself, even when it is the name of a save.
    if (gtk_backend::keptArgc && *gtk_backend::keptArgc > 0) {
        gchar* name = g_path_get_basename((*gtk_backend::keptArgv)[0]);
        g_set_prgname(name);
        g_free(name);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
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

std::vector<UnicodeString> CommandLine() {
    std::vector<UnicodeString> line;
    if (!gtk_backend::keptArgc) return line;
    // FromUtf8 keeps bytes that are not UTF-8, so a name opens the very file it names.
    for (int i = 0; i < *gtk_backend::keptArgc; ++i) line.push_back(FromUtf8((*gtk_backend::keptArgv)[i]));
    return line;
}

UnicodeString FullPath(const UnicodeString& path) {
    std::string name = ToUtf8(path);
    if (name.starts_with('/')) return path;
    while (name.starts_with("./")) name.erase(0, 2);
    // ".." is kept as it is: through a symbolic link it is not the folder above.
    gchar* folder = g_get_current_dir();
    std::string full = folder;
    g_free(folder);
    if (!full.ends_with('/')) full += '/';
    return FromUtf8(full + name);
}

}  // namespace vcl_backend
