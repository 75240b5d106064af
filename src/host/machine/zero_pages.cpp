/*
 * Owns one private anonymous mapping. The constructor maps it, and the destructor and move
 * assignment unmap it. Moving hands the mapping over and leaves the source empty, so exactly one
 * owner unmaps it. residentBytes asks the kernel which of its pages are in RAM.
 */
#include "host/machine/zero_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>
#include <vector>

namespace host {

ZeroPages::ZeroPages(size_t size) : size_(size) {
    // A zero size maps nothing and leaves data_ null, which the destructor and residentBytes treat
    // as empty.
    if (size == 0) return;
    // No swap reservation: pages are committed one by one as they are written.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<uint8_t*>(p);
}

ZeroPages::~ZeroPages() {
    if (data_) ::munmap(data_, size_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
    if (this != &other) {
        if (data_) ::munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

size_t ZeroPages::residentBytes() const {
    if (!data_) return 0;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((size_ + page - 1) / page);
    // mincore fills one byte per page, and a set low bit means that page is resident. A size of
    // 10000 with 4096-byte pages needs 3 entries. On failure, the result is 0.
    if (::mincore(data_, size_, in.data()) != 0) return 0;
    size_t pages = 0;
    for (unsigned char c : in) pages += c & 1;
    return pages * page;
}

}  // namespace host
