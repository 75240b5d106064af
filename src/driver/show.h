// The show's entry point, the DOS program's main().
#pragma once

int showMain(int argc, char** argv);

// The pieces of showMain that tests drive on their own.
void printBanner();
// The card choice for SoundDevice::detect from the command line: 0 automatic,
// 1 Gravis Ultrasound only, 2 Sound Blaster only.
int cardChoice(int argc, char** argv);
// Timeline steps until Esc or until a step reports the end.
void runFrameLoop();
