// The program's entry point.
#include "foundation/startup.h"

int main(int argc, char** argv) { return Main_Entry(argc, argv); }
