// datagen: builds velmorak.dat from the project's own generators.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/datagen_build.h"

namespace {
// Prints the help text to `out`: stdout when asked for with --help, stderr alongside a
// command-line error.
void usage(FILE* out) {
    std::fprintf(out,
                 "usage: datagen [--font-dir DIR] [--quiet] OUT.dat\n"
                 "Builds the show's archive: both songs, the sync track, every picture,\n"
                 "palette strip, dancer and the font.  The same sources give the same bytes.\n"
                 "  --font-dir DIR  take the data fonts from DIR instead of the Beteckna and\n"
                 "                  League Spartan directories of the system\n"
                 "  --quiet         no progress lines\n");
}
}  // namespace

// Exit status: 0 for success or help, 2 for a bad command line, 1 when the output directory, a
// font, the build or the write fails.
int main(int argc, char** argv) {
    std::string out, fontDir;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            usage(stdout);
            return 0;
        } else if (!std::strcmp(a, "--quiet")) {
            quiet = true;
        } else if (!std::strcmp(a, "--font-dir")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "datagen: --font-dir needs a directory\n");
                return 2;
            }
            // The value is taken by advancing i, so the loop does not read it again as an output
            // name.
            fontDir = argv[++i];
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "datagen: unknown option %s\n", a);
            usage(stderr);
            return 2;
        } else if (out.empty()) {
            out = a;
        } else {
            std::fprintf(stderr, "datagen: only one output file\n");
            return 2;
        }
    }
    if (out.empty()) {
        usage(stderr);
        return 2;
    }
    // Refuse an output that cannot be written before spending time on it.
    std::filesystem::path dir = std::filesystem::path(out).parent_path();
    // A bare file name has an empty parent path, so "out.dat" checks the current directory.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    // The error_code form keeps is_directory from throwing; access with W_OK asks whether this
    // process may create files there.
    if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "datagen: can't write %s: no writable directory %s\n", out.c_str(), dir.c_str());
        return 1;
    }
    std::string error;
    generators::Fonts fonts;
    if (!archive::findFonts(fontDir, fonts, error)) {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        return 1;
    }
    // Start of the elapsed time that each progress line reports.
    const auto t0 = std::chrono::steady_clock::now();
    formats::ArchiveWriter archive;
    auto progress = [&](const std::string& name, size_t bytes) {
        if (quiet) return;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "datagen: %-12s %8zu bytes  (%.1f s)\n", name.c_str(), bytes, s);
    };
    // Every entry is built in memory first; the file is written only after all of them succeeded,
    // so a failed build writes no file.
    if (!archive::buildArchive(archive, fonts, error, progress)) {
        std::fprintf(stderr, "datagen: %s\n", error.c_str());
        return 1;
    }
    if (!archive.write(out)) {
        std::fprintf(stderr, "datagen: %s\n", archive.error().c_str());
        return 1;
    }
    return 0;
}
