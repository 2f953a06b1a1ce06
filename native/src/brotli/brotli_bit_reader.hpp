#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace corvane::brotli {

// Reads a stream's bits, least significant bit of each byte first, through a 64-bit buffer.
// Past the end of the input it supplies zero bits instead of failing, so that the decoding loops
// need no bounds check per symbol; callers ask `overrun()` at command and header boundaries, and
// every loop in between is bounded by lengths that were already checked.
class BitReader {
  public:
    explicit BitReader(std::span<const std::uint8_t> input)
        : data_(input.data()), size_(input.size()) {}

    // Guarantees at least `count` (at most 56) bits in the buffer.
    void ensure(unsigned count) {
        if (available_ < count) refill();
    }

    std::uint64_t buffer() const { return bits_; }

    void drop(unsigned count) {
        bits_ >>= count;
        available_ -= count;
    }

    // Reads an integer of `count` (at most 24) bits.
    std::uint32_t read(unsigned count) {
        ensure(count);
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
        drop(count);
        return value;
    }

    // True once bits beyond the end of the input have been consumed.
    bool overrun() const { return next_ * 8 - available_ > static_cast<std::uint64_t>(size_) * 8; }

    // Skips the bits up to the next byte boundary; false when any of them is set.
    bool skip_to_byte_boundary() { return read(available_ % 8) == 0; }

    // The offset of the next unread byte; only meaningful on a byte boundary.
    std::size_t byte_position() const { return next_ - available_ / 8; }

    // Continues reading at byte `position`; the caller has checked that it lies within the input.
    void seek(std::size_t position) {
        next_ = position;
        bits_ = 0;
        available_ = 0;
    }

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    void refill() {
        if (size_ >= 8 && next_ <= size_ - 8) {
            std::uint64_t word;
            std::memcpy(&word, data_ + next_, 8);
            if constexpr (std::endian::native == std::endian::big) word = swap_bytes(word);
            // Bits above `available_` may already hold the same upcoming bytes; OR-ing them in
            // again changes nothing.
            bits_ |= word << available_;
            next_ += (63 - available_) >> 3;
            available_ |= 56;
            return;
        }
        while (available_ <= 56) {
            const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
            bits_ |= byte << available_;
            ++next_;
            available_ += 8;
        }
    }

    static std::uint64_t swap_bytes(std::uint64_t value) {
        std::uint64_t result = 0;
        for (int i = 0; i < 8; ++i) result = (result << 8) | ((value >> (8 * i)) & 0xff);
        return result;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;  // bytes loaded into the buffer so far, counting the zero padding
    std::uint64_t bits_ = 0;
    unsigned available_ = 0;
};

}  // namespace corvane::brotli
