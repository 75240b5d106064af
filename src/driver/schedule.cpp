#include "driver/schedule.h"

#include "driver/timeline.h"

// Scenes are entered here as they are built; a free slot shows the no-scene case.
void buildSchedule() {}
