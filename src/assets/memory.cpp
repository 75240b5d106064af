/*
 * Gets blocks from the DPMI host and remembers each block's handle by its linear address, because
 * function 0502h frees by handle while callers give back only the pointer.
 */
#include "assets/memory.h"

#include <cstdio>
#include <map>

#include "pc/pc.h"

namespace {
// Grows with each grant; freeBlock never lowers it.
uint32_t g_total = 0;
// Handle of each granted block, by its linear address.
std::map<uint32_t, uint32_t>& handles() {
    static std::map<uint32_t, uint32_t> map;
    return map;
}
}  // namespace

void* allocBlock(int32_t size) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        pc::DpmiRegs r;
        r.ax = 0x0501;
        // The size goes in BX:CX with the high half in BX; on success BX:CX hold the block's
        // linear address and SI:DI its handle.
        r.bx = static_cast<uint16_t>(static_cast<uint32_t>(size) >> 16);
        r.cx = static_cast<uint16_t>(static_cast<uint32_t>(size) & 0xFFFF);
        pc::dpmi(r);
        if (r.carry) continue;
        g_total += static_cast<uint32_t>(size);
        uint32_t address = (static_cast<uint32_t>(r.bx) << 16) | r.cx;
        handles()[address] = (static_cast<uint32_t>(r.si) << 16) | r.di;
        return pc::linear(address);
    }
    // Reached only after both attempts were refused.
    std::printf("Can't allocate %d bytes\n", size);
    pc::exit(1);
}

void freeBlock(void* address) {
    uint32_t a = pc::linearAddress(address);
    auto it = handles().find(a);
    pc::DpmiRegs r;
    r.ax = 0x0502;
    if (it != handles().end()) {
        r.si = static_cast<uint16_t>(it->second >> 16);
        r.di = static_cast<uint16_t>(it->second & 0xFFFF);
    } else {
        // No block here: the host refuses the stale handle.
        r.si = 0xFFFF;
        r.di = 0xFFFF;
    }
    pc::dpmi(r);
    if (r.carry) {
        std::printf("error freeing memory\n");
        return;
    }
    // The entry is dropped only when the host accepts the free, so a refused free keeps its handle
    // mapped.
    handles().erase(a);
}

uint32_t allocatedBytes() { return g_total; }
