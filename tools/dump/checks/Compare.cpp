#include "dump/checks/Compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Two-byte samples are read as the host's 16-bit words.
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "compare reads 16-bit little-endian samples as words: a little-endian host is needed"
#endif

namespace Vendor {
namespace Kalvor {
namespace DumpTool {
namespace {

using Tools::Layout;
using Tools::Picture420;

// The loops below have no branch per sample, and the inner ones a fixed
// count, so that the compiler makes vector code of them at -O2 as at -O3
// (GCC's -O2 vectorises only loops it needs no scalar remainder for).
constexpr uint64_t kRun = 64;

uint32_t Word(const uint8_t* at) {
    uint16_t word;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

// 8-bit samples: squares summed in 32 bits over blocks that cannot overflow
// them (65,536 squares of at most 255^2), then in 64.
struct Bytes {
    using Sum = uint32_t;
    static constexpr uint64_t kBlockRuns = 65536 / kRun;
    static int32_t At(const uint8_t* p, uint64_t i, uint32_t) { return p[i]; }
    static Sum Square(int32_t d) { return static_cast<uint32_t>(d * d); }
};

// Words of at most ten bits (P010's, shifted down; a .y4m's, once looked
// at): squares of at most 1023^2 summed in 32 bits over blocks of 4,096,
// which cannot overflow them, then in 64.
struct TenBits {
    using Sum = uint32_t;
    static constexpr uint64_t kBlockRuns = 4096 / kRun;
    static int32_t At(const uint8_t* p, uint64_t i, uint32_t shift) {
        return static_cast<int32_t>(Word(p + 2 * i) >> shift);
    }
    static Sum Square(int32_t d) { return static_cast<uint32_t>(d * d); }
};

// Words of any value (a .y4m is read as it is, and may hold more than its
// bits): a square takes all 32 bits (d^2 < 2^32, so the product modulo 2^32
// is exact), and each is summed in 64.
struct Words {
    using Sum = uint64_t;
    static constexpr uint64_t kBlockRuns = UINT64_MAX;
    static int32_t At(const uint8_t* p, uint64_t i, uint32_t shift) {
        return static_cast<int32_t>(Word(p + 2 * i) >> shift);
    }
    static Sum Square(int32_t d) {
        const uint32_t word = static_cast<uint32_t>(d);
        return uint64_t{word * word};
    }
};

// The bits any of `count` words shifted right by `shift` has set.
uint32_t BitsOf(const uint8_t* p, uint64_t count, uint32_t shift) {
    uint32_t bits = 0;
    const uint64_t runs = count / kRun;
    for (uint64_t run = 0; run < runs; ++run) {
        for (uint64_t k = 0; k < kRun; ++k) {
            bits |= Word(p + 2 * (run * kRun + k)) >> shift;
        }
    }
    for (uint64_t i = runs * kRun; i < count; ++i) {
        bits |= Word(p + 2 * i) >> shift;
    }
    return bits;
}

// Whether every word of a frame of 16-bit samples holds at most ten bits.
bool WithinTenBits(const FramePlanes& f) {
    if (f.shift >= 6) {
        return true;
    }
    uint32_t bits = BitsOf(f.y, f.lumaSamples, f.shift);
    if (f.interleaved) {
        bits |= BitsOf(f.u, 2 * f.chromaSamples, f.shift);
    } else {
        bits |= BitsOf(f.u, f.chromaSamples, f.shift) | BitsOf(f.v, f.chromaSamples, f.shift);
    }
    return bits < 1024;
}

// Adds to `sums` what `body(i, partial)` adds to `partial` for each of
// `count` samples, a run of kRun at a time.
template <typename S, typename Body>
void Accumulate(uint64_t count, uint64_t (&sums)[2], Body body) {
    const uint64_t runs = count / kRun;
    uint64_t run = 0;
    while (run < runs) {
        const uint64_t end = runs - run > S::kBlockRuns ? run + S::kBlockRuns : runs;
        typename S::Sum block[2] = {0, 0};
        for (; run < end; ++run) {
            typename S::Sum partial[2] = {0, 0};
            for (uint64_t k = 0; k < kRun; ++k) {
                body(run * kRun + k, partial);
            }
            block[0] += partial[0];
            block[1] += partial[1];
        }
        sums[0] += block[0];
        sums[1] += block[1];
    }
    for (uint64_t i = runs * kRun; i < count; ++i) {
        typename S::Sum partial[2] = {0, 0};
        body(i, partial);
        sums[0] += partial[0];
        sums[1] += partial[1];
    }
}

// Two planes laid out alike.
template <typename S>
uint64_t Plane(const uint8_t* a, uint32_t aShift, const uint8_t* b, uint32_t bShift,
               uint64_t count) {
    uint64_t sums[2] = {0, 0};
    Accumulate<S>(count, sums, [=](uint64_t i, typename S::Sum(&partial)[2]) {
        partial[0] += S::Square(S::At(a, i, aShift) - S::At(b, i, bShift));
    });
    return sums[0];
}

// Interleaved chroma against interleaved chroma: U and V in one pass.
template <typename S>
void Pairs(const uint8_t* a, uint32_t aShift, const uint8_t* b, uint32_t bShift, uint64_t count,
           uint64_t (&sums)[2]) {
    Accumulate<S>(count, sums, [=](uint64_t i, typename S::Sum(&partial)[2]) {
        partial[0] += S::Square(S::At(a, 2 * i, aShift) - S::At(b, 2 * i, bShift));
        partial[1] += S::Square(S::At(a, 2 * i + 1, aShift) - S::At(b, 2 * i + 1, bShift));
    });
}

// Interleaved chroma `a` against planar U and V.
template <typename S>
void Split(const uint8_t* a, uint32_t aShift, const uint8_t* u, const uint8_t* v, uint32_t shift,
           uint64_t count, uint64_t (&sums)[2]) {
    Accumulate<S>(count, sums, [=](uint64_t i, typename S::Sum(&partial)[2]) {
        partial[0] += S::Square(S::At(a, 2 * i, aShift) - S::At(u, i, shift));
        partial[1] += S::Square(S::At(a, 2 * i + 1, aShift) - S::At(v, i, shift));
    });
}

template <typename S>
void SquaredErrorsOf(const FramePlanes& a, const FramePlanes& b, uint64_t (&sums)[3]) {
    sums[0] = Plane<S>(a.y, a.shift, b.y, b.shift, a.lumaSamples);
    uint64_t chroma[2] = {0, 0};
    if (a.interleaved && b.interleaved) {
        Pairs<S>(a.u, a.shift, b.u, b.shift, a.chromaSamples, chroma);
    } else if (a.interleaved) {
        Split<S>(a.u, a.shift, b.u, b.v, b.shift, a.chromaSamples, chroma);
    } else if (b.interleaved) {
        Split<S>(b.u, b.shift, a.u, a.v, a.shift, a.chromaSamples,
                 chroma);  // squares are symmetric
    } else {
        chroma[0] = Plane<S>(a.u, a.shift, b.u, b.shift, a.chromaSamples);
        chroma[1] = Plane<S>(a.v, a.shift, b.v, b.shift, a.chromaSamples);
    }
    sums[1] = chroma[0];
    sums[2] = chroma[1];
}

}  // namespace

FramePlanes PlanesOf(const PlanarFrame& frame) {
    FramePlanes planes;
    planes.bits = frame.bits;
    planes.bytes = frame.bits > 8 ? 2 : 1;
    planes.lumaSamples = frame.picture.lumaSamples();
    planes.chromaSamples = frame.picture.chromaSamples();
    planes.y = frame.samples.data();
    planes.u = planes.y + planes.lumaSamples * planes.bytes;
    planes.v = planes.u + planes.chromaSamples * planes.bytes;
    return planes;
}

FramePlanes PlanesOf(const uint8_t* frame, const Picture420& picture) {
    FramePlanes planes;
    planes.bits = picture.bitDepth();
    planes.bytes = picture.bytesPerSample();
    planes.shift = picture.layout() == Layout::kP010 ? 6 : 0;
    planes.interleaved = picture.layout() != Layout::kI420;
    planes.lumaSamples = picture.lumaSamples();
    planes.chromaSamples = picture.chromaSamples();
    planes.y = frame;
    planes.u = frame + picture.lumaBytes();
    planes.v = planes.interleaved ? nullptr : planes.u + planes.chromaSamples;
    return planes;
}

void SquaredErrors(const FramePlanes& a, const FramePlanes& b, uint64_t (&sums)[3]) {
    if (a.bytes == 1) {
        SquaredErrorsOf<Bytes>(a, b, sums);
    } else if (WithinTenBits(a) && WithinTenBits(b)) {
        SquaredErrorsOf<TenBits>(a, b, sums);
    } else {
        SquaredErrorsOf<Words>(a, b, sums);
    }
}

PlanePsnr PsnrOf(const uint64_t (&sums)[3], const uint64_t (&counts)[3], uint32_t bits) {
    PlanePsnr result;
    const double peak = std::pow(2.0, bits > 8 ? bits : 8) - 1;
    for (int plane = 0; plane < 3; ++plane) {
        // Exact as an integer (a plane of 65536x65536 16-bit samples of the
        // largest differences still fits 64 bits), and as a double up to 2^53:
        // 10-bit 1080p luma reaches 2^41.
        const double sum = static_cast<double>(sums[plane]);
        const double count = static_cast<double>(counts[plane]);
        result.identical[plane] = sums[plane] == 0;
        result.db[plane] = sums[plane] == 0 ? std::numeric_limits<double>::infinity()
                                            : 10 * std::log10(peak * peak * count / sum);
    }
    return result;
}

PlanePsnr ComparePlanes(const FramePlanes& a, const FramePlanes& b) {
    uint64_t sums[3];
    SquaredErrors(a, b, sums);
    const uint64_t counts[3] = {a.lumaSamples, a.chromaSamples, a.chromaSamples};
    return PsnrOf(sums, counts, std::max(a.bits, b.bits));
}

PlanePsnr ComparePlanes(const PlanarFrame& a, const PlanarFrame& b) {
    return ComparePlanes(PlanesOf(a), PlanesOf(b));
}

}  // namespace DumpTool
}  // namespace Kalvor
}  // namespace Vendor
