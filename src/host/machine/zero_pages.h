// Memory that reads as zero and costs nothing until it is written: anonymous
// pages the kernel maps on first touch.  The emulated PC's conventional
// memory, the DPMI pool and the sound card's memory live here: a 2 GB pool
// starts as fast as a small one, and only what the program writes becomes
// resident.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class ZeroPages {
public:
    ZeroPages() = default;
    // `size` bytes of zeros; throws std::bad_alloc when the address space
    // cannot be reserved.
    explicit ZeroPages(size_t size);
    ~ZeroPages();
    ZeroPages(ZeroPages&& other) noexcept;
    ZeroPages& operator=(ZeroPages&& other) noexcept;
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    uint8_t operator[](size_t i) const { return data_[i]; }

    // Bytes of it that are in RAM now (whole pages).
    size_t residentBytes() const;

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace host
