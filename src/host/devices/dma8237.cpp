/*
 * Emulates two 8237 DMA controllers and their page registers. Ports 0x00-0x0F reach channels 0-3,
 * ports 0xC0-0xDF reach channels 4-7, and ports 0x80-0x8F hold the page bytes. Programs set each
 * channel's 16-bit address and count one byte at a time through a per-controller flip-flop.
 * Devices then move one unit per call through transferToDevice or transferFromDevice, whose step()
 * advances the address, counts down, flags terminal count and then reloads or masks the channel.
 */
#include "host/devices/dma8237.h"

#include <memory>

namespace host {

namespace {
// Page register port (low nibble of 0x80-0x8F) of each channel.
constexpr uint8_t kPagePort[8] = {0x7, 0x3, 0x1, 0x2, 0xF, 0xB, 0x9, 0xA};

// Register numbers within a controller.
enum : int {
    // Register numbers 0-7 are the address and count registers of the four channels: even numbers
    // for address, odd for count.
    kStatusCommand = 8, kRequest = 9, kSingleMask = 10, kMode = 11,
    kClearFlipFlop = 12, kMasterClear = 13, kClearMasks = 14, kAllMasks = 15,
};
}  // namespace

Dma8237& Dma8237::install(Machine& machine) {
    Dma8237& dma = machine.attach(std::make_unique<Dma8237>());
    machine.mapPorts(0x00, 0x0F, &dma);
    machine.mapPorts(0xC0, 0xDF, &dma);
    machine.mapPorts(0x80, 0x8F, &dma);
    return dma;
}

void Dma8237::decode(uint16_t port, int& controller, int& reg) const {
    if (port <= 0x0F) {
        controller = 0;
        reg = port;
    } else if (port >= 0xC0 && port <= 0xDF) {
        // A0 is not decoded: the registers are two ports apart.
        controller = 1;
        // For example, port 0xC4 gives register 2, the address register of channel 5.
        reg = (port - 0xC0) >> 1;
    } else {
        controller = -1;
        reg = -1;
    }
}

uint8_t Dma8237::pageFor(int ch) const { return page_[kPagePort[ch & 7]]; }

uint32_t Dma8237::physicalAddress(int ch) const {
    const Channel& c = ch_[ch & 7];
    // Byte channels put the page above the 16-bit address. On channel 5, page 0x13 with address
    // 0x8000 gives 0x120000 | 0x10000 = 0x130000.
    if (ch < 4) return (uint32_t{pageFor(ch)} << 16) | c.address;
    // The word controller drives A1-A16 from its address register; the page
    // register supplies A17-A23 (its bit 0 is not used).
    return (uint32_t{static_cast<uint8_t>(pageFor(ch) & 0xFE)} << 16) | (uint32_t{c.address} << 1);
}

void Dma8237::masterClear(int controller) {
    ctl_[controller] = Controller{};
    // Every channel of that controller ends up masked, whatever its mask was before.
    for (int i = 0; i < 4; ++i) ch_[controller * 4 + i].masked = true;
}

uint8_t Dma8237::in8(uint16_t port) {
    if (port >= 0x80 && port <= 0x8F) return page_[port - 0x80];
    int c, reg;
    decode(port, c, reg);
    if (c < 0) return 0xFF;
    Controller& ctl = ctl_[c];
    // Reading the address or the count toggles the flip-flop, so a low-byte read is followed by
    // the high byte.
    if (reg < 8) {
        Channel& chan = ch_[c * 4 + (reg >> 1)];
        uint16_t v = (reg & 1) ? chan.count : chan.address;
        bool high = ctl.flipFlopHigh;
        ctl.flipFlopHigh = !high;
        return static_cast<uint8_t>(high ? v >> 8 : v & 0xFF);
    }
    switch (reg) {
    case kStatusCommand: {
        uint8_t s = ctl.status;
        ctl.status &= 0xF0;  // reading clears the terminal count bits
        return s;
    }
    case kMasterClear:
        return ctl.temporary;
    case kAllMasks: {
        uint8_t m = 0xF0;
        for (int i = 0; i < 4; ++i)
            if (ch_[c * 4 + i].masked) m |= static_cast<uint8_t>(1 << i);
        return m;
    }
    default:
        return 0xFF;
    }
}

void Dma8237::out8(uint16_t port, uint8_t value) {
    if (port >= 0x80 && port <= 0x8F) {
        page_[port - 0x80] = value;
        return;
    }
    int c, reg;
    decode(port, c, reg);
    if (c < 0) return;
    Controller& ctl = ctl_[c];
    if (reg < 8) {
        // A write goes to both the base and the current register.
        Channel& chan = ch_[c * 4 + (reg >> 1)];
        // This is the same flip-flop that reads use: after kClearFlipFlop, writing 0x34 then 0x12
        // sets both base and current to 0x1234.
        bool high = ctl.flipFlopHigh;
        ctl.flipFlopHigh = !high;
        uint16_t& base = (reg & 1) ? chan.baseCount : chan.baseAddress;
        uint16_t& cur = (reg & 1) ? chan.count : chan.address;
        base = high ? static_cast<uint16_t>((base & 0x00FF) | (value << 8))
                    : static_cast<uint16_t>((base & 0xFF00) | value);
        cur = base;
        return;
    }
    switch (reg) {
    case kStatusCommand: ctl.command = value; break;
    case kRequest: ctl.request = value; break;
    // Bits 0-1 pick the channel, and bit 2 sets or clears its mask.
    case kSingleMask: setMask(c * 4 + (value & 3), (value & 4) != 0); break;
    // The mode bits used here are 2-3 for the transfer type, 4 for auto-initialise and 5 for
    // counting the address down.
    case kMode: ch_[c * 4 + (value & 3)].mode = value; break;
    case kClearFlipFlop: ctl.flipFlopHigh = false; break;
    case kMasterClear: masterClear(c); break;
    case kClearMasks:
        for (int i = 0; i < 4; ++i) setMask(c * 4 + i, false);
        break;
    case kAllMasks:
        for (int i = 0; i < 4; ++i) setMask(c * 4 + i, (value >> i) & 1);
        break;
    default: break;
    }
}

void Dma8237::setMask(int ch, bool masked) {
    Channel& c = ch_[ch];
    // The time is stamped only when a masked channel becomes unmasked; with no machine it is 0.
    if (c.masked && !masked) c.unmaskedAt = machine ? machine->now() : 0;
    c.masked = masked;
}

bool Dma8237::ready(int ch) const { return !ch_[ch & 7].masked; }

void Dma8237::step(int ch, bool& tc) {
    Channel& c = ch_[ch];
    c.address = static_cast<uint16_t>((c.mode & 0x20) ? c.address - 1 : c.address + 1);
    // Terminal count comes when the count was already 0, so a base count of 3 moves 4 units.
    tc = c.count == 0;
    c.count = static_cast<uint16_t>(c.count - 1);
    if (!tc) return;
    ctl_[ch >> 2].status |= static_cast<uint8_t>(1 << (ch & 3));
    // Auto-initialise reloads the base values for the next block; otherwise the channel masks
    // itself and stops.
    if (c.mode & 0x10) {
        c.address = c.baseAddress;
        c.count = c.baseCount;
    } else {
        c.masked = true;
    }
}

int Dma8237::transferToDevice(int ch, bool* tc) {
    ch &= 7;
    // A return of -1 tells the device the channel is masked. A channel not in read mode still
    // steps and returns all ones.
    if (ch_[ch].masked) return -1;
    bool word = ch >= 4;
    int value = word ? 0xFFFF : 0xFF;
    if (((ch_[ch].mode >> 2) & 3) == 2) {  // read transfer: memory to device
        uint32_t a = physicalAddress(ch);
        const uint8_t* mem = machine ? machine->conventional() : nullptr;
        auto byteAt = [&](uint32_t x) -> int {
            return mem && x < Machine::kConventionalSize ? mem[x] : 0xFF;
        };
        value = word ? (byteAt(a) | (byteAt(a + 1) << 8)) : byteAt(a);
    }
    bool t = false;
    step(ch, t);
    if (tc) *tc = t;
    return value;
}

bool Dma8237::transferFromDevice(int ch, uint16_t value, bool* tc) {
    ch &= 7;
    if (ch_[ch].masked) return false;
    // Only write mode stores anything: the low byte first, then the high byte for word channels.
    // Other modes just step.
    if (((ch_[ch].mode >> 2) & 3) == 1 && machine) {  // write transfer: device to memory
        uint32_t a = physicalAddress(ch);
        uint8_t* mem = machine->conventional();
        if (a < Machine::kConventionalSize) mem[a] = static_cast<uint8_t>(value);
        if (ch >= 4 && a + 1 < Machine::kConventionalSize) mem[a + 1] = static_cast<uint8_t>(value >> 8);
    }
    bool t = false;
    step(ch, t);
    if (tc) *tc = t;
    return true;
}

}  // namespace host
