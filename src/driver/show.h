// The show's entry point, the DOS program's main().
#pragma once

int showMain(int argc, char** argv);

// The pieces of showMain that tests drive on their own.
void printBanner();
// Timeline steps until Esc or until a step reports the end.
void runFrameLoop();
