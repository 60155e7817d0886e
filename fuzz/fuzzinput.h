#pragma once
// Reading a fuzz input piece by piece. Every read succeeds: past the end it
// gives zeros and empty pieces, so a target never has to check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qv::fuzz {

// A property that does not hold is a finding like a crash: stop here.
inline void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : p_(reinterpret_cast<const char*>(data)), n_(size) {}

    bool empty() const { return n_ == 0; }
    std::size_t size() const { return n_; }

    std::uint8_t byte() { return n_ ? std::uint8_t(take(1)[0]) : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        const std::string_view b = take(4);
        std::memcpy(&v, b.data(), b.size());
        return v;
    }
    // The next n bytes (fewer at the end).
    std::string_view bytes(std::size_t n) { return take(n); }
    // The bytes up to the next `sep` (which is dropped), or all that is left.
    std::string_view until(char sep) {
        const void* hit = n_ ? std::memchr(p_, sep, n_) : nullptr;
        if (!hit) return take(n_);
        const std::size_t len = std::size_t(static_cast<const char*>(hit) - p_);
        std::string_view piece = take(len);
        take(1);
        return piece;
    }
    std::string_view rest() { return take(n_); }

private:
    std::string_view take(std::size_t n) {
        if (n > n_) n = n_;
        std::string_view piece(p_, n);
        p_ += n;
        n_ -= n;
        return piece;
    }

    const char* p_;
    std::size_t n_;
};

}  // namespace qv::fuzz
