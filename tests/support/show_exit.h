// Death tests for the show's fatal paths: the show prints its one line on
// standard output and leaves through pc::exit, while a death test sees only
// the child's standard error.  The child sends both to standard error,
// unbuffered, so the expected text is matched in the order it was printed.
// A video device that logs every mode set shows whether text mode came first.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "host/machine/machine.h"

namespace testpc {

inline void stdoutToStderr() {
    std::fflush(stdout);
    ::dup2(2, 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// Logs "[mode N]" to standard error for every video BIOS mode set.
class ModeLog : public host::Machine::VideoDevice {
public:
    void setMode(uint8_t mode) override { std::fprintf(stderr, "[mode %d]", mode); }
    void cpuWrite(uint32_t, const uint8_t*, size_t) override {}
    void cpuFill(uint32_t, uint8_t, size_t) override {}
};

}  // namespace testpc

// The statement must end the show with `code`; its output (stdout and
// stderr, in order) must match `regex`.
#define EXPECT_SHOW_EXIT(statement, code, regex)                                 \
    EXPECT_EXIT(                                                                 \
        {                                                                        \
            ::testpc::stdoutToStderr();                                          \
            statement;                                                           \
        },                                                                       \
        ::testing::ExitedWithCode(code), regex)
