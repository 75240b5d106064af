/* The cards' resampler at every input rate a card might run at, as the DAC
 * drives it (stereo floats, quality 5, 64-frame chunks): one line per rate
 * with a hash of the output bytes.  Built natively against Debian's
 * libspeexdsp and with emcc against the web build's copy; the lines must be
 * equal. */
#include <speex/speex_resampler.h>
#include <stdint.h>
#include <stdio.h>

static uint64_t hash;

static void mix(const void* p, size_t n) {
    const unsigned char* c = p;
    for (size_t i = 0; i < n; i++) {
        hash ^= c[i];
        hash *= 1099511628211ull;
    }
}

int main(void) {
    for (unsigned rate = 4000; rate <= 50000; rate += 311) {
        int err = 0;
        SpeexResamplerState* st = speex_resampler_init(2, rate, 44100, 5, &err);
        if (!st) {
            printf("%u init failed (%d)\n", rate, err);
            return 1;
        }
        speex_resampler_skip_zeros(st);
        hash = 1469598103934665603ull;
        uint32_t x = 12345;
        float in[128], out[2048];
        for (int block = 0; block < 200; block++) {
            for (int i = 0; i < 128; i++) {
                x = x * 1664525u + 1013904223u;
                in[i] = (float)((int32_t)(x >> 8) % 32768);
            }
            spx_uint32_t inLen = 64, outLen = 1024;
            speex_resampler_process_interleaved_float(st, in, &inLen, out, &outLen);
            mix(&inLen, sizeof inLen);
            mix(out, outLen * 2 * sizeof(float));
        }
        printf("%u %016llx\n", rate, (unsigned long long)hash);
        speex_resampler_destroy(st);
    }
    return 0;
}
