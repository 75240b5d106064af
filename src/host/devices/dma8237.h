// The two 8237 DMA controllers of a PC/AT.
//
// Controller 1 moves bytes on channels 0-3 (ports 0x00-0x0F); controller 2
// moves words on channels 4-7 (ports 0xC0-0xDF, registers two ports apart).
// The page registers sit at 0x80-0x8F.  A device on the bus asks for one
// transfer at a time (its DREQ) at the pace it runs; the controller moves the
// unit between memory and the device and counts: address and count step per
// unit, the count passes 0 -> 0xFFFF at terminal count, where an
// auto-initialising channel reloads and any other channel masks itself.
// Memory is the machine's conventional megabyte; a physical address above it
// reads as all ones and takes no writes.
#pragma once

#include <cstdint>

#include "host/machine/machine.h"

namespace host {

class Dma8237 : public Device {
public:
    // Attaches a controller pair to `machine` and maps its ports.
    static Dma8237& install(Machine& machine);

    uint8_t in8(uint16_t port) override;
    void out8(uint16_t port, uint8_t value) override;
    Time nextEvent() const override { return kNever; }  // it moves only when a card asks

    // --- device side -----------------------------------------------------------
    // Whether `ch` (0-7) is unmasked, i.e. a transfer asked for now happens.
    bool ready(int ch) const;
    // When `ch` was last unmasked: a device that found it masked carries on
    // from there.
    Time readySince(int ch) const { return ch_[ch & 7].unmaskedAt; }
    // One transfer cycle on `ch`, memory to device: the byte (channels 0-3) or
    // word (4-7) at the current address, or -1 if the channel is masked.  A
    // channel programmed to write memory or to verify moves nothing the
    // device sees and returns 0xFF / 0xFFFF, but still counts.  `tc` (if
    // given) tells whether this cycle was the channel's terminal count.
    int transferToDevice(int ch, bool* tc = nullptr);
    // One transfer cycle on `ch`, device to memory: stores `value` (a byte on
    // 0-3, a word on 4-7) if the channel is programmed to write memory.
    // Returns false if the channel is masked.
    bool transferFromDevice(int ch, uint16_t value, bool* tc = nullptr);

    // --- inspection (tests, debugging) --------------------------------------------
    uint16_t currentCount(int ch) const { return ch_[ch & 7].count; }
    uint16_t currentAddress(int ch) const { return ch_[ch & 7].address; }
    // Physical byte address of the next transfer on `ch`.
    uint32_t physicalAddress(int ch) const;
    uint8_t mode(int ch) const { return ch_[ch & 7].mode; }

private:
    struct Channel {
        uint16_t baseAddress = 0, address = 0;
        uint16_t baseCount = 0, count = 0;
        uint8_t mode = 0;
        bool masked = true;
        Time unmaskedAt = 0;
    };
    void setMask(int ch, bool masked);
    struct Controller {
        bool flipFlopHigh = false;   // next address/count byte is the high one
        uint8_t status = 0;          // bits 0-3: terminal count reached, cleared by reading
        uint8_t command = 0;
        uint8_t request = 0;
        uint8_t temporary = 0;
    };

    // Which controller and register a port selects; -1 if none.
    void decode(uint16_t port, int& controller, int& reg) const;
    void step(int ch, bool& tc);
    void masterClear(int controller);
    uint8_t pageFor(int ch) const;

    Channel ch_[8];
    Controller ctl_[2];
    uint8_t page_[16] = {};  // ports 0x80-0x8F; unused ones are plain latches
};

}  // namespace host
