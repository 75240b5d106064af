/*
 * Runs the whole show from command line to exit: it prints the banner, picks and detects a sound
 * card, creates the archive, sync and timeline singletons, builds the schedule, switches to Mode
 * X, loads and starts the music, then steps the timeline each frame until Esc or the end. Teardown
 * restores text mode, stops and deletes the sound device, prints the banner again, and destroys
 * the timeline before the archive.
 */
#include "driver/show.h"

#include <cstdio>

#include "assets/resource_pack.h"
#include "audio/sound_device.h"
#include "driver/schedule.h"
#include "driver/timeline.h"
#include "pc/pc.h"
#include "sync/sync_track.h"
#include "video/modex.h"

namespace {

constexpr int kKeyEsc = 27;
constexpr int kCardAuto = 0, kCardGus = 1, kCardSb = 2;

const char* const kBanner[] = {
    "\n",
    "  ##   ## ####### ##      ##   ##  #####  ######    ###   ##   ##\n",
    "  ##   ## ##      ##      ### ### ##   ## ##   ##  ## ##  ##  ##\n",
    "  ##   ## ##      ##      ####### ##   ## ##   ## ##   ## ## ##\n",
    "   ## ##  #####   ##      ## # ## ##   ## ######  ##   ## ####\n",
    "   ## ##  ##      ##      ##   ## ##   ## ## ##   ####### ## ##\n",
    "    ###   ##      ##      ##   ## ##   ## ##  ##  ##   ## ##  ##\n",
    "     #    ####### ####### ##   ##  #####  ##   ## ##   ## ##   ##\n",
    "  ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n",
    "\n",
    "VELMORAK - for Tidemark 2022\n",
    "party version!\n\n",
};

}  // namespace

// Only the first character of the first argument counts: '1' Gravis
// Ultrasound only, '2' Sound Blaster only, anything else both in turn.
int cardChoice(int argc, char** argv) {
    // A missing argument, or a null pointer in its place, means automatic; "12" picks the
    // Ultrasound.
    if (argc < 2 || !argv[1]) return kCardAuto;
    if (argv[1][0] == '1') return kCardGus;
    if (argv[1][0] == '2') return kCardSb;
    return kCardAuto;
}

void printBanner() {
    for (const char* line : kBanner) std::printf("%s", line);
}

void runFrameLoop() {
    Timeline* timeline = Timeline::instance();
    for (;;) {
        const bool ended = timeline->step();
        if (pc::kbhit()) {
            const int key = pc::getch();
            if (key == kKeyEsc) break;
            // Without this, the second code would be read as a key on the next frame.
            if (key == 0) pc::getch();  // second code of an extended key
        }
        // A step that reports the end still gets its key check before the loop stops.
        if (ended) break;
    }
}

int showMain(int argc, char** argv) {
    printBanner();
    const int choice = cardChoice(argc, argv);

    SoundDevice* sound = SoundDevice::instance();
    // With no allowed card answering, the program leaves with exit code 255.
    if (!sound->detect(choice)) {
        std::printf("Unable to detect GUS or SB!\n");
        pc::exit(255);
    }
    if (sound->kind == SoundDevice::kKindUltrasound) std::printf("Using Gravis Ultrasound\n");
    if (sound->kind == SoundDevice::kKindBlaster) std::printf("Using Sound Blaster\n");
    std::printf("Loading..\n");

    // The archive and sync track exist before buildSchedule, whose effect constructors read their
    // assets.
    ResourcePack::instance();
    SyncTrack::instance();
    Timeline::instance();
    buildSchedule();

    initModeX();
    sound->loadSongs();
    sound->start();

    runFrameLoop();

    setVideoMode(3);
    sound->stop();
    delete sound;
    SoundDevice::forget();
    printBanner();
    Timeline::destroy();
    ResourcePack::destroy();
    return 0;
}
