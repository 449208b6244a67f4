/*
 * Forwards the command line and returns the result as exit status.
 */
#include "uci/Main.h"

int main(int argc, char** argv) { return vexilo::Main::main(argc, argv); }
