// The Windows entry. It is compiled into the program itself, not the backend's
// archive, so that the linker takes the backend in before the class layer.
#include "platform/vcl/win32/win32_backend.h"
#include "platform/vcl/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    win32_backend::Start(instance, showCommand);
    return ProgramMain();
}
