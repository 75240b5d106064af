// The ULTRASND and BLASTER strings as the detection reads them: any text is
// either refused or gives three numbers that came from its own digits.
#include <string>

#include "audio/sound_device.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An environment value ends at its first zero byte.
    const std::string value(reinterpret_cast<const char*>(data), size);
    const char* text = value.c_str();
    CardSettings gus, sb;
    if (parseUltrasnd(text, gus)) fuzz::check(gus.port >= 0 && gus.irq >= 0 && gus.dma >= 0 && value.size() >= 8);
    if (parseBlaster(text, sb)) fuzz::check(sb.port >= 0 && sb.irq >= 0 && sb.dma >= 0 && text[0] == 'A');
    return 0;
}
