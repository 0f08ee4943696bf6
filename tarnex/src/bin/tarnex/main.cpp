// Program entry: builds the runtime, runs the main sequence, reports, exits.
#include "bin/tarnex/app.h"

int main(int argc, char** argv) { return tarnex::app::main(argc, argv); }
