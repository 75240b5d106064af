// Emscripten 3.1.6 ships a libc++ without std::bit_cast; the compiler has the
// builtin it is made of.  Forced into every file of the web build.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs equal sizes");
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
