// What std::terminate calls in pixelvista.exe. libstdc++'s own handler of that name writes the
// exception's type and message to stderr, which a GUI program has not got, and links the C++
// demangler and a printf for it: about 75 KB of the executable. Defined here, the library's is
// never linked. Like it, this one ends the program with abort().
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

} // namespace __gnu_cxx
