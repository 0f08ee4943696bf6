// The program's start and main sequence.
#pragma once

namespace tarnex::app {

/// Builds the runtime, runs the main sequence and returns the exit code.
int main(int argc, char** argv);

}  // namespace tarnex::app
