// An array of plain values that grows without ever holding two copies of
// itself, for the tables of large directories: a small one lives on the
// heap; past GrownBytes::MAPPED_FROM bytes it has pages of its own, which
// the kernel moves to a larger mapping (mremap) instead of copying them.
// So reading a directory of a million names peaks at what its table holds,
// and pages reserved but never written cost no memory.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace dos::detail {

// The storage under GrownArray, in bytes.
class GrownBytes {
public:
    static constexpr size_t MAPPED_FROM = size_t(256) << 10;

    GrownBytes() = default;
    ~GrownBytes() { release(); }
    GrownBytes(GrownBytes&& other) noexcept { *this = std::move(other); }
    GrownBytes& operator=(GrownBytes&& other) noexcept;
    GrownBytes(const GrownBytes&) = delete;
    GrownBytes& operator=(const GrownBytes&) = delete;

    char* data() const { return data_; }
    size_t capacity() const { return capacity_; }
    // Room for at least bytes in all, what is held kept (and moved); throws
    // std::bad_alloc when there is no memory for it.
    void reserve(size_t bytes);

private:
    void release();

    char* data_ = nullptr;
    size_t capacity_ = 0;
    bool mapped_ = false;
};

template <class T>
class GrownArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T* data() { return reinterpret_cast<T*>(bytes_.data()); }
    const T* data() const { return reinterpret_cast<const T*>(bytes_.data()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }

    void push_back(const T& value) { *append(1) = value; }
    // Room for n more values at the end, their bytes as they are; the
    // values before it may have moved.
    T* append(size_t n) {
        if (size_ + n > bytes_.capacity() / sizeof(T)) bytes_.reserve(grown(size_ + n) * sizeof(T));
        size_ += n;
        return data() + size_ - n;
    }
    // Keeps the first n values.
    void shrink_to(size_t n) {
        if (n < size_) size_ = n;
    }

private:
    static size_t grown(size_t needed) {
        size_t n = 16;
        while (n < needed) n *= 2;
        return n;
    }

    GrownBytes bytes_;
    size_t size_ = 0;
};

}  // namespace dos::detail
