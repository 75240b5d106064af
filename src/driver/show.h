// The show's entry point, the DOS program's main().
#pragma once

int showMain(int argc, char** argv);
