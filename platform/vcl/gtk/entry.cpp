// The platform entry of the GTK program.
#include "gtk_backend.h"
#include "platform/vcl/program.h"

int main(int argc, char** argv) {
    gtk_backend::KeepArguments(&argc, &argv);
    const int status = ProgramMain();
    return status != 0 ? status : gtk_backend::ExitStatus();
}
