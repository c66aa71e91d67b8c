// The program's spine: start-up in a fixed order, the message loop and the shutdown.
#pragma once

// The entry point: runs Main_Run inside the main thread's crash frame.
int Main_Entry(int argc, char** argv);
