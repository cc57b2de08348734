/*
 * Owns one zeroed block from std::aligned_alloc, freed with std::free by the deleter. reset
 * replaces it, and the unique_ptr member lets the array move but not copy.
 */
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace tk {

// A fixed-size, zeroed, over-aligned array; re-made only when settings change.
template <class T, std::size_t Alignment = 64>
class AlignedArray {
public:
    AlignedArray() = default;
    explicit AlignedArray(std::size_t count) { reset(count); }

    void reset(std::size_t count)
    {
        // aligned_alloc needs a size that is a multiple of the alignment. For example, 10 floats
        // are 40 bytes, rounded up to 64; a count of 0 allocates nothing.
        std::size_t bytes = (count * sizeof(T) + Alignment - 1) / Alignment * Alignment;
        void* p = bytes ? std::aligned_alloc(Alignment, bytes) : nullptr;
        // It throws before data_ changes, so on failure the old buffer and size are kept.
        if (bytes && !p) throw std::bad_alloc();
        if (p) std::memset(p, 0, bytes);
        data_.reset(static_cast<T*>(p));
        size_ = count;
    }
    // Zeroes only the first count elements, so count must not exceed size().
    void clear(std::size_t count) { std::memset(data_.get(), 0, count * sizeof(T)); }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
};

}  // namespace tk
