// The program's main(), start-up, the event loop and the program's built-in data.
// The page's own event loop is the program's: Run shows the main form and
// returns, and the module stays alive to take the window's events.
#include "internal.h"
#include "platform/vcl/embedded_resources.h"
#include "platform/vcl/program.h"

int main() { return ProgramMain(); }

namespace vcl_backend {

void Initialize() {}

void Run(TForm& mainForm) {
    if (!mainForm.Closed) mainForm.Show();
}

void TitleChanged(const UnicodeString& title) { sorvanta_page_title(title.c_str()); }

std::string_view FindResourceData(std::string_view name) { return EmbeddedResource(name); }

// A page has no command line.
std::vector<UnicodeString> CommandLine() { return {}; }

}  // namespace vcl_backend
