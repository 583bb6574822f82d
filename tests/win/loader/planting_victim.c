/* A program that does not restrict its DLL search: it loads the DLL named on its command line
 * by that bare name, as most programs load system DLLs. Exits 0 when the load succeeded.
 *   planting_victim NAME.dll */
#include <windows.h>

int main(int argc, char** argv)
{
    return argc == 2 && LoadLibraryA(argv[1]) ? 0 : 1;
}
