#include "dos/grown_array.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace dos::detail {

namespace {

size_t whole_pages(size_t bytes) {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

GrownBytes& GrownBytes::operator=(GrownBytes&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void GrownBytes::reserve(size_t bytes) {
    if (bytes <= capacity_) return;
    if (bytes < MAPPED_FROM) {
        void* p = std::realloc(data_, bytes);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = bytes;
        return;
    }
    bytes = whole_pages(bytes);
    void* p;
    if (mapped_) {
        p = mremap(data_, capacity_, bytes, MREMAP_MAYMOVE);
    } else {
        // Leaving the heap: the one copy made, of less than MAPPED_FROM.
        p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Pages reserved and not written must cost nothing: huge pages
        // (where the system gives them unasked) would make up to 2 MiB of
        // that room resident. mremap keeps the advice.
        if (p != MAP_FAILED) madvise(p, bytes, MADV_NOHUGEPAGE);
        if (p != MAP_FAILED && capacity_) std::memcpy(p, data_, capacity_);
    }
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (!mapped_) std::free(data_);
    data_ = static_cast<char*>(p);
    capacity_ = bytes;
    mapped_ = true;
}

void GrownBytes::release() {
    if (mapped_) munmap(data_, capacity_);
    else std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

}  // namespace dos::detail
