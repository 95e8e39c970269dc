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
        try {
            throw Exception(u"");
        } catch (const Exception& exception) {
            Application->ShowException(&exception);
        }
    }
    return 0;
}
