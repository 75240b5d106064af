// The show is the DOS program: it reaches the hardware only through src/pc.
// No file of it may include a header of the emulated PC behind that boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// `#include "host/...` or `<host/...`, with any spaces a preprocessor allows.
bool includesHost(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
    return line.compare(i + 1, 5, "host/") == 0;
}

TEST(ShowBoundary, TheIncludeCheckSeesEverySpelling) {
    for (const char* yes : {"#include \"host/machine/machine.h\"", "  #  include <host/x.h>", "#include\t\"host/a.h\""})
        EXPECT_TRUE(includesHost(yes)) << yes;
    for (const char* no : {"#include \"pc/pc.h\"", "// #include \"host/x.h\"", "#include \"video/host/x.h\""})
        EXPECT_FALSE(includesHost(no)) << no;
}

TEST(ShowBoundary, NoFileOfTheShowIncludesAHostHeader) {
    const fs::path src = fs::path(VELMORAK_SOURCE_DIR) / "src";
    int files = 0;
    for (const char* room : {"driver", "video", "assets", "sync", "audio", "effects"}) {
        ASSERT_TRUE(fs::is_directory(src / room)) << room;
        for (const auto& e : fs::recursive_directory_iterator(src / room)) {
            if (!e.is_regular_file()) continue;
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".inc") continue;
            ++files;
            std::ifstream in(e.path());
            int n = 0;
            for (std::string line; std::getline(in, line);) {
                ++n;
                EXPECT_FALSE(includesHost(line))
                    << fs::relative(e.path(), src).string() << ":" << n << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 30);
}

}  // namespace
