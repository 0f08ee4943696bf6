// Program entry: builds the runtime, runs the main sequence, reports, exits.
#include "bin/tarnex/app.h"
#include "os/args.h"

#ifdef _WIN32
// Windows gives the arguments as UTF-16; the narrow argv would come through the
// ANSI code page and lose what it cannot spell.
int wmain(int argc, wchar_t** argv) { return tarnex::app::main(platform_v618::os::arguments_from(argc, argv)); }
#else
int main(int argc, char** argv) { return tarnex::app::main(platform_v618::os::arguments_from(argc, argv)); }
#endif
