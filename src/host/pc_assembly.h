// Puts the emulated PC together from the host options: its memory, the VGA,
// the sound cards, and the environment a configured DOS machine would have.
#pragma once

#include <memory>
#include <string>

#include "host/devices/cards.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/frontends/outputs.h"

namespace host {

// The machine's clock and memory as the options ask: virtual time when
// headless, the extended memory pool, the first free DOS paragraph.
MachineConfig machineConfig(const HostOptions& options);

// Attaches the devices the options ask for, the cards where the user's
// ULTRASND and BLASTER put them (a value a card cannot take is one warning on
// stderr), and sets those variables to match the cards when they are unset.
InstalledCards assemblePc(Machine& machine, const HostOptions& options);

// --seconds and --keys as keys scheduled on the machine.
void scheduleKeys(Machine& machine, const HostOptions& options);

}  // namespace host
