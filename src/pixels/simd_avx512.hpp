#pragma once

// AVX-512 (F, BW, VL, DQ, VBMI, VNNI) operations under the names of simd_sse2.hpp.
// A vector holds four 128-bit lanes, each working on a unit of its own, so a
// kernel written for one unit per lane handles four units per step here; as
// with AVX2, only loads and stores see the lanes.
//
// Include only from a file built for AVX-512. Internal linkage throughout
// (see simd_sse2.hpp).

// GCC 12 warns inside its own AVX-512 header, whose "undefined" vectors it
// takes for uninitialised ones once inlined here (fixed in GCC 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kestrom::aviutl::plugins::kernels::simd {
namespace {

// Byte permutes over head (row bytes 0-63) and tail (row bytes 32-95)
// that spread four units of 8 BGR24 pixels over 32-bit lanes: byte
// 4 i + j of lane k takes channel channels[j] of pixel first + i of unit
// k (row byte 24 k + 3 (first + i) + channel), or 0 where channels[j] < 0.
struct Spread {
    alignas(64) std::int8_t low[64];   // pixels 0-3 of each unit
    alignas(64) std::int8_t high[64];  // pixels 4-7
    __mmask64 mask;
};
constexpr Spread MakeSpread(int c0, int c1, int c2, int c3) {
    Spread s{};
    const int channels[4] = {c0, c1, c2, c3};
    unsigned long long mask = 0;
    for (int lane = 0; lane < 4; ++lane) {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                const int at = 16 * lane + 4 * i + j;
                const int channel = channels[j] < 0 ? 0 : channels[j];
                const int q0 = 24 * lane + 3 * i + channel, q1 = q0 + 12;
                s.low[at] = static_cast<std::int8_t>(q0 < 64 ? q0 : 64 + (q0 - 32));
                s.high[at] = static_cast<std::int8_t>(q1 < 64 ? q1 : 64 + (q1 - 32));
                if (channels[j] >= 0) mask |= 1ull << at;
            }
        }
    }
    s.mask = mask;
    return s;
}

// For StoreBgraUnits: pixel i of unit u (lane u) takes B and G from bytes
// 16 u + i and 16 u + 8 + i of the first register, R and alpha from the same
// bytes of the second (64 on in the permute's numbering).
constexpr Spread MakeBgraUnits() {
    Spread s{};
    for (int pixel = 0; pixel < 32; ++pixel) {
        const int unit = pixel / 8, i = pixel % 8;
        std::int8_t* out = pixel < 16 ? s.low + 4 * pixel : s.high + 4 * (pixel - 16);
        out[0] = static_cast<std::int8_t>(16 * unit + i);
        out[1] = static_cast<std::int8_t>(16 * unit + 8 + i);
        out[2] = static_cast<std::int8_t>(64 + 16 * unit + i);
        out[3] = static_cast<std::int8_t>(64 + 16 * unit + 8 + i);
    }
    s.mask = ~0ull;
    return s;
}

struct Avx512 {
    using V = __m512i;
    static constexpr int kLanes = 4;

    // 64 bytes: the unit of lane k at 16 k.
    static V Load(const void* p) { return _mm512_loadu_si512(p); }
    static void Store(void* p, V v) { _mm512_storeu_si512(p, v); }
    // Lane k from p + k * laneStride (16 bytes each).
    static V LoadLanes(const void* p, std::ptrdiff_t laneStride) {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        const auto lane = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k * laneStride)); };
        const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(lane(0)), lane(1), 1);
        return _mm512_inserti32x4(_mm512_inserti32x4(low, lane(2), 2), lane(3), 3);
    }

    static V Zero() { return _mm512_setzero_si512(); }
    static V Set8(int x) { return _mm512_set1_epi8(static_cast<char>(x)); }
    static V Set16(int x) { return _mm512_set1_epi16(static_cast<short>(x)); }
    static V Set32(int x) { return _mm512_set1_epi32(x); }
    static V Set16Pair(int a, int b) { return Set32((a & 0xFFFF) | (b << 16)); }
    static V Set32x4(int a, int b, int c, int d) { return _mm512_broadcast_i32x4(_mm_setr_epi32(a, b, c, d)); }
    static V Set16x8(int a, int b, int c, int d, int e, int f, int g, int h) {
        return _mm512_broadcast_i32x4(_mm_setr_epi16(static_cast<short>(a), static_cast<short>(b),
                                                     static_cast<short>(c), static_cast<short>(d),
                                                     static_cast<short>(e), static_cast<short>(f),
                                                     static_cast<short>(g), static_cast<short>(h)));
    }
    // The same 16 bytes in every lane.
    static V Bytes16(const std::int8_t (&b)[16]) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    }

    template <int x> static V Const16() { return _mm512_set1_epi16(static_cast<short>(x)); }

    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }

    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Max16(V a, V b) { return _mm512_max_epi16(a, b); }
    static V MulLo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V MulHi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    static V MulHiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V MAdd16(V a, V b) { return _mm512_madd_epi16(a, b); }
    static V MAddAcc(V acc, V a, V b) { return _mm512_dpwssd_epi32(acc, a, b); }

    template <int n> static V SrlI16(V a) { return _mm512_srli_epi16(a, n); }
    template <int n> static V SllI16(V a) { return _mm512_slli_epi16(a, n); }
    template <int n> static V SraI16(V a) { return _mm512_srai_epi16(a, n); }
    template <int n> static V SrlI32(V a) { return _mm512_srli_epi32(a, n); }
    template <int n> static V SraI32(V a) { return _mm512_srai_epi32(a, n); }

    static V PackS32(V a, V b) { return _mm512_packs_epi32(a, b); }
    static V NarrowClampLow(V a, V b) { return _mm512_packus_epi32(a, b); }
    static constexpr int kNarrowUnsignedBias = 0;
    static V NarrowUnsigned(V a, V b) { return _mm512_packus_epi32(a, b); }
    static V PackUS16(V a, V b) { return _mm512_packus_epi16(a, b); }
    static V UnpackLo8(V a, V b) { return _mm512_unpacklo_epi8(a, b); }
    static V UnpackHi8(V a, V b) { return _mm512_unpackhi_epi8(a, b); }
    static V UnpackLo16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
    static V UnpackHi16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
    static V UnpackLo32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
    static V UnpackLo64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
    template <int imm> static V Shuffle32(V a) { return _mm512_shuffle_epi32(a, static_cast<_MM_PERM_ENUM>(imm)); }

    static V DupEven16(V a) {
        static constexpr std::int8_t kEven[16] = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};
        return _mm512_shuffle_epi8(a, Bytes16(kEven));
    }
    static V DupOdd16(V a) {
        static constexpr std::int8_t kOdd[16] = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
        return _mm512_shuffle_epi8(a, Bytes16(kOdd));
    }
    static V RotateDown16(V a) { return _mm512_alignr_epi8(a, a, 2); }
    static V RotateUp16(V a) { return _mm512_alignr_epi8(a, a, 14); }
    template <int maskA, int maskB> static V Select3(V a, V b, V c) {
        return _mm512_mask_blend_epi16(Repeat8(maskB), _mm512_mask_blend_epi16(Repeat8(maskA), c, a), b);
    }
    template <int mask> static V Blend32(V a, V b) {
        constexpr unsigned m = mask & 0xF;
        return _mm512_mask_blend_epi32(static_cast<__mmask16>(m | (m << 4) | (m << 8) | (m << 12)), a, b);
    }

    // Four units of 8 BGR24 pixels, at p + 24 k (96 bytes, read exactly), as
    // BGRx 32-bit lanes: d0 holds pixels 0-3 of each unit, d1 pixels 4-7.
    // The x byte is 0.
    static void LoadBgr24(const std::uint8_t* p, V& d0, V& d1) {
        const V head = Load(p), tail = Load(p + 32);
        d0 = _mm512_maskz_permutex2var_epi8(kBgrx.mask, head, Index(kBgrx.low), tail);
        d1 = _mm512_maskz_permutex2var_epi8(kBgrx.mask, head, Index(kBgrx.high), tail);
    }

    // The same pixels as 16-bit pairs per 32-bit lane: (B, R) and (G, 0).
    static void LoadBgr24Pairs(const std::uint8_t* p, V& br0, V& gx0, V& br1, V& gx1) {
        const V head = Load(p), tail = Load(p + 32);
        br0 = _mm512_maskz_permutex2var_epi8(kBr.mask, head, Index(kBr.low), tail);
        br1 = _mm512_maskz_permutex2var_epi8(kBr.mask, head, Index(kBr.high), tail);
        gx0 = _mm512_maskz_permutex2var_epi8(kG.mask, head, Index(kG.low), tail);
        gx1 = _mm512_maskz_permutex2var_epi8(kG.mask, head, Index(kG.high), tail);
    }

    // 16-bit B, G, R values of each lane's unit of 8 pixels (in order),
    // clamped to bytes, stored as 32 BGRA pixels with alpha 255: one pack
    // puts each lane's B and G bytes side by side, another its R and alpha
    // bytes, and one byte permute per 16 pixels puts them in place.
    static void StoreBgraUnits(void* p, V b, V g, V r) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        const V bg = _mm512_packus_epi16(b, g), ra = _mm512_packus_epi16(r, Set16(255));
        Store(bytes, _mm512_permutex2var_epi8(bg, Index(kBgraUnits.low), ra));
        Store(bytes + 64, _mm512_permutex2var_epi8(bg, Index(kBgraUnits.high), ra));
    }

    // a and b hold the first and second 16 bytes of each lane's unit; the
    // units follow one another in memory.
    static void StorePair(void* p, V a, V b) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), b));
        Store(bytes + 64, _mm512_permutex2var_epi64(a, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), b));
    }
    // The same with three pieces per unit: a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3.
    // Each store takes two sources by one permute and the third into its
    // middle piece by a masked one.
    static void StoreTriple(void* p, V a, V b, V c) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        const V ab = _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 1, 8, 9, 0, 0, 2, 3), b);
        const V bc = _mm512_permutex2var_epi64(b, _mm512_setr_epi64(2, 3, 10, 11, 0, 0, 4, 5), c);
        const V ca = _mm512_permutex2var_epi64(c, _mm512_setr_epi64(4, 5, 14, 15, 0, 0, 6, 7), a);
        Store(bytes, _mm512_mask_permutexvar_epi64(ab, 0x30, _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 0, 0), c));
        Store(bytes + 64, _mm512_mask_permutexvar_epi64(bc, 0x30, _mm512_setr_epi64(0, 0, 0, 0, 4, 5, 0, 0), a));
        Store(bytes + 128, _mm512_mask_permutexvar_epi64(ca, 0x30, _mm512_setr_epi64(0, 0, 0, 0, 6, 7, 0, 0), b));
    }

private:
    static constexpr __mmask32 Repeat8(int mask) {
        const unsigned m = static_cast<unsigned>(mask) & 0xFF;
        return m | (m << 8) | (m << 16) | (m << 24);
    }

    static constexpr Spread kBgrx = MakeSpread(0, 1, 2, -1);
    static constexpr Spread kBgraUnits = MakeBgraUnits();
    static constexpr Spread kBr = MakeSpread(0, -1, 2, -1);
    static constexpr Spread kG = MakeSpread(1, -1, -1, -1);
    static V Index(const std::int8_t (&index)[64]) { return _mm512_load_si512(index); }
};

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::simd
