// Takes typed values off the front of a fuzz input; past its end every
// value is zero or empty, so a harness never reads outside the input.
#ifndef KALVOR_FUZZ_FUZZ_INPUT_H
#define KALVOR_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return offset_ >= size_; }

    template <typename T>
    T Take() {
        T value{};
        size_t n = Remaining() < sizeof(T) ? Remaining() : sizeof(T);
        std::memcpy(&value, data_ + offset_, n);
        offset_ += n;
        return value;
    }

    // A string of at most `limit` bytes, its length taken first.
    std::string TakeString(size_t limit) {
        size_t length = Take<uint8_t>();
        if (limit < 256) {
            length %= limit + 1;
        }
        length = length < Remaining() ? length : Remaining();
        std::string text(reinterpret_cast<const char*>(data_ + offset_), length);
        offset_ += length;
        return text;
    }

    std::string TakeRest() {
        std::string text(reinterpret_cast<const char*>(data_ + offset_), Remaining());
        offset_ = size_;
        return text;
    }

private:
    size_t Remaining() const { return size_ - offset_; }

    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

#endif  // KALVOR_FUZZ_FUZZ_INPUT_H
