// Host option parsing: good and bad command lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/options.h"

namespace {

using host::HostOptions;

// Puts a program name in front as argv[0], as a real command line has. The pointers in argv point
// into args, which lives until this function returns, so they stay valid for the whole parse.
bool parse(std::vector<std::string> args, HostOptions& o, std::string& error) {
    args.insert(args.begin(), "velmorak");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return host::parseHostOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Each case pairs an argument list that must parse with a check on the resulting options. The
// empty list pins the defaults every other case starts from.
TEST(HostOptionsTest, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::function<void(const HostOptions&)> check;
    };
    const Case cases[] = {
        {{}, [](const HostOptions& o) {
             EXPECT_FALSE(o.headless);
             // With no --seconds given, the run length reads as negative.
             EXPECT_LT(o.seconds, 0);
             EXPECT_TRUE(o.cards.gus);
             EXPECT_TRUE(o.cards.soundBlaster);
             EXPECT_EQ(o.cards.blaster.dspMajor, 4);
             EXPECT_EQ(o.cards.blaster.dspMinor, 5);
             EXPECT_EQ(o.frameStep, 1);
             EXPECT_TRUE(o.showArgs.empty());
         }},
        {{"--headless", "--seconds", "2.5", "2"}, [](const HostOptions& o) {
             // --seconds takes the next word, 2.5, as its value. The trailing "2" is no option, so
             // it lands in showArgs.
             EXPECT_TRUE(o.headless);
             EXPECT_DOUBLE_EQ(o.seconds, 2.5);
             EXPECT_EQ(o.showArgs, std::vector<std::string>{"2"});
         }},
        {{"1", "--no-gus", "--no-sb", "x"}, [](const HostOptions& o) {
             // Options and plain words can be mixed; the plain words keep their order ("1" before
             // "x").
             EXPECT_FALSE(o.cards.gus);
             EXPECT_FALSE(o.cards.soundBlaster);
             EXPECT_EQ(o.showArgs, (std::vector<std::string>{"1", "x"}));
         }},
        {{"--keys", "0.5:esc,1:enter,1.5:space,2:a,3:f1,3:f10,3:f12,4:up,4:down,4:left,4:right,5::"},
         [](const HostOptions& o) {
             // Each item is time:key, with the time in seconds turned into ns (0.5 gives
             // 500'000'000). Named keys give an ascii code (esc 27, enter 13, space 32), or for
             // function and arrow keys ascii 0 and a scan code. In "5::" the key after the first
             // colon is ':' itself, so a colon can be sent.
             ASSERT_EQ(o.keys.size(), 12u);
             EXPECT_EQ(o.keys[0].time, 500'000'000);
             EXPECT_EQ(o.keys[0].ascii, 27);
             EXPECT_EQ(o.keys[1].ascii, 13);
             EXPECT_EQ(o.keys[2].ascii, 32);
             EXPECT_EQ(o.keys[3].ascii, 'a');
             EXPECT_EQ(o.keys[4].ascii, 0);
             EXPECT_EQ(o.keys[4].scan, 0x3B);
             EXPECT_EQ(o.keys[5].scan, 0x44);
             EXPECT_EQ(o.keys[6].scan, 0x86);
             EXPECT_EQ(o.keys[7].scan, 0x48);
             EXPECT_EQ(o.keys[8].scan, 0x50);
             EXPECT_EQ(o.keys[9].scan, 0x4B);
             EXPECT_EQ(o.keys[10].scan, 0x4D);
             EXPECT_EQ(o.keys[11].ascii, ':');
         }},
        {{"--frames", "out", "--frame-step", "10", "--trace=t.csv", "--wav", "s.wav"}, [](const HostOptions& o) {
             // A value may follow as the next word or after '=', as in --trace=t.csv.
             EXPECT_EQ(o.framesDir, "out");
             EXPECT_EQ(o.frameStep, 10);
             EXPECT_EQ(o.traceFile, "t.csv");
             EXPECT_EQ(o.wavFile, "s.wav");
         }},
        {{"--sb-dsp", "3.02", "--dos-base", "9F00", "--memory", "0", "--scale", "4", "--fullscreen"},
         [](const HostOptions& o) {
             // "3.02" gives major 3 and minor 2: the part after the point is read as a number, not
             // as decimal digits.
             EXPECT_EQ(o.cards.blaster.dspMajor, 3);
             EXPECT_EQ(o.cards.blaster.dspMinor, 2);
             // --dos-base is read as hex without a prefix ("9F00" gives 0x9F00), and --memory
             // accepts 0.
             EXPECT_EQ(o.dosBase, 0x9F00);
             EXPECT_EQ(o.memoryMB, 0u);
             EXPECT_EQ(o.scale, 4);
             EXPECT_TRUE(o.fullscreen);
         }},
        {{"--dos-base=0x1234", "--", "--headless"}, [](const HostOptions& o) {
             // The 0x prefix is accepted too. "--" ends option parsing, so the "--headless" after
             // it becomes a show argument and headless stays false.
             EXPECT_EQ(o.dosBase, 0x1234);
             EXPECT_FALSE(o.headless);
             EXPECT_EQ(o.showArgs, std::vector<std::string>{"--headless"});
         }},
        {{"--help"}, [](const HostOptions& o) { EXPECT_TRUE(o.help); }},
    };
    // Each case parses into fresh options. The joined words label any failure.
    for (const Case& c : cases) {
        HostOptions o;
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        // ASSERT stops the case here, so the check never runs on half-parsed options.
        ASSERT_TRUE(parse(c.args, o, error)) << error;
        c.check(o);
    }
}

// Every refusal is one line that names what was wrong: the bad value in
// quotes, or the option itself when it is unknown or its value is missing.
TEST(HostOptionsTest, BadCommandLinesGiveAOneLineReasonNamingTheBadValue) {
    // names is a piece of text that must appear somewhere in the error message.
    struct Case {
        std::vector<std::string> args;
        const char* names;
    };
    const Case cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--seconds"}, "--seconds"},
        {{"--seconds", "-1"}, "'-1'"},
        {{"--seconds", "soon"}, "'soon'"},
        {{"--seconds", "1e3"}, "'1e3'"},
        {{"--keys", "1:escape"}, "'escape'"},
        {{"--keys", "1:f13"}, "'f13'"},
        {{"--keys", "esc"}, "'esc'"},
        {{"--keys", "x:esc"}, "'x'"},
        {{"--keys", "1:esc,"}, "'1:esc,'"},
        {{"--frame-step", "0"}, "'0'"},
        {{"--frame-step", "3x"}, "'3x'"},
        {{"--sb-dsp", "4.5"}, "'4.5'"},
        {{"--sb-dsp", "four"}, "'four'"},
        {{"--dos-base", "A000"}, "'A000'"},
        {{"--dos-base", "xyz"}, "'xyz'"},
        {{"--memory", "-5"}, "'-5'"},
        {{"--memory", "99999"}, "'99999'"},
        {{"--scale", "0"}, "'0'"},
        {{"--headless=yes"}, "'yes'"},
        {{"--trace", ""}, "--trace: ''"},
        // The front ends' options.
        {{"--capture", "show.avi"}, "'show.avi'"},
        {{"--capture", "mkv"}, "'mkv'"},
        {{"--capture"}, "--capture"},
        {{"--capture-scale", "0"}, "'0'"},
        {{"--capture-scale", "17"}, "'17'"},
        {{"--capture-scale", "2x"}, "'2x'"},
        {{"--from", "-5"}, "'-5'"},
        {{"--from", "abc"}, "'abc'"},
        {{"--from"}, "--from"},
        {{"--stats=1"}, "'1'"},
        {{"--capture", ".mkv"}, "needs a name before"},
        {{"--capture", "out/.MP4"}, "needs a name before"},
        // Found by fuzzing: a value's line feed stays out of the one line.
        {{"--capture-scale", "2\n1"}, "'2\\x0A1'"},
        {{"--keys", "1:e\nsc"}, "'e\\x0Asc'"},
        {{"--bo\ngus"}, "--bo\\x0Agus"},
        {{"--keys", ",pa\xfe-\xff\n"}, "\\x0A' has an empty item"},
        {{"--help=\n"}, "'\\x0A'"},
    };
    // Three rules for each refusal: the parse returns false, the message contains the expected
    // piece, and it holds no line feed. Line feeds in the input come back written as \x0A.
    for (const Case& c : cases) {
        HostOptions o;
        std::string error;
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        EXPECT_FALSE(parse(c.args, o, error)) << line;
        EXPECT_NE(error.find(c.names), std::string::npos) << line << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << line;
    }
}

}  // namespace
