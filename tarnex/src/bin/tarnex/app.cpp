#include "bin/tarnex/app.h"

namespace tarnex::app {

int main(int, char**) { return 0; }

}  // namespace tarnex::app
