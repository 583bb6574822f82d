// Program entry.
#include "main.h"
#include "ui/system_library.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Before anything loads a DLL by name: a DLL beside the program (in Downloads, say) must
    // never run inside it.
    ui::RestrictDllSearch();
    try {
        ui::Application->Initialize();
        ui::Application->MainFormOnTaskBar = true;
        ui::Application->Title = u"Pixelvista";
        ui::Application->CreateForm(MainForm);
        ui::Application->Run();
    } catch (const std::exception& e) {
        // A system DLL is missing, or the main form could not be built (a damaged program
        // file): say so, and fail.
        ui::Application->HandleException(e);
        return 1;
    }
    return 0;
}
