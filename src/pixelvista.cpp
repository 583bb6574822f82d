// Program entry.
#include "main.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    try {
        ui::Application->Initialize();
        ui::Application->MainFormOnTaskBar = true;
        ui::Application->Title = u"Pixelvista";
        ui::Application->CreateForm(MainForm);
        ui::Application->Run();
    } catch (const std::exception& e) {
        // The main form could not be built (a damaged program file): say so, and fail.
        ui::Application->HandleException(e);
        return 1;
    }
    return 0;
}
