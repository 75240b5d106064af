// The show is the DOS program: it reaches the hardware only through src/pc.
// No file of it may include a header of the emulated PC behind that boundary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ShowBoundary, NoFileOfTheShowIncludesAHostHeader) {
    const fs::path src = fs::path(VELMORAK_SOURCE_DIR) / "src";
    const std::regex hostInclude(R"(^\s*#\s*include\s*["<]host/)");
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
                EXPECT_FALSE(std::regex_search(line, hostInclude))
                    << fs::relative(e.path(), src).string() << ":" << n << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 30);
}

}  // namespace
