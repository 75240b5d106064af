// Large memory blocks straight from the DPMI host (functions 0501h/0502h).
#pragma once

#include <cstdint>

// A block of at least `size` bytes; its contents are not initialised.  Two
// attempts; when both are refused: "Can't allocate %d bytes\n" and exit 1.
void* allocBlock(int32_t size);
// Give a block back; a refusal prints "error freeing memory\n" and goes on.
void freeBlock(void* address);
// Bytes granted so far (nothing in the show reads it).
uint32_t allocatedBytes();
