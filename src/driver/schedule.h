// The storyline: which scene runs over which orders.
#pragma once

// Constructs the scenes and enters them into the timeline, in the order that
// sets the order of asset loads.
void buildSchedule();
