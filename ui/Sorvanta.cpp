// The program entry: set up the application, create the main window from its
// description and run until it is closed. Anything that escapes is reported.
#include "Unit1.h"
#include "platform/vcl/program.h"

int ProgramMain() {
    try {
        Application->Initialize();
        Application->MainFormOnTaskBar = true;
        Application->Title = "Sorvanta";
        Application->CreateForm(&Form1);
        Application->Run();
    } catch (const Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        // Other failures are shown with what they say (empty when nothing).
        Application->HandleException(std::current_exception());
    }
    return 0;
}
