// The display layer: video BIOS mode set and the VGA registers of Mode X.
#pragma once

#include <cstdint>

struct Palette;

// Display start offsets of the two Mode X pages, and their CPU addresses.
constexpr uint32_t kPage0Start = 0;
constexpr uint32_t kPage1Start = 19200;

void setVideoMode(uint8_t mode);
void initModeX();
void showPage(uint8_t page);
void uploadPalette(const Palette& palette);
void setDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
