#pragma once

// AVX2 operations under the names of simd_sse2.hpp. A vector holds two
// 128-bit lanes, each working on a unit of its own, so a kernel written for
// one unit per lane handles two units per step here: the in-lane operations
// of AVX2 act on both lanes as SSE2 acts on one, and only loads and stores
// see the lanes.
//
// Include only from a file built for AVX2. Internal linkage throughout (see
// simd_sse2.hpp).

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kestrom::aviutl::plugins::kernels::simd {
namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr int kLanes = 2;

    // 32 bytes: the unit of lane 0 in the first 16, that of lane 1 after it.
    static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // Lane k from p + k * laneStride (16 bytes each).
    static V LoadLanes(const void* p, std::ptrdiff_t laneStride) {
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(bytes + laneStride),
                                   reinterpret_cast<const __m128i*>(bytes));
    }

    static V Zero() { return _mm256_setzero_si256(); }
    static V Set8(int x) { return _mm256_set1_epi8(static_cast<char>(x)); }
    static V Set16(int x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static V Set32(int x) { return _mm256_set1_epi32(x); }
    static V Set16Pair(int a, int b) { return Set32((a & 0xFFFF) | (b << 16)); }
    static V Set32x4(int a, int b, int c, int d) { return _mm256_setr_epi32(a, b, c, d, a, b, c, d); }
    static V Set16x8(int a, int b, int c, int d, int e, int f, int g, int h) {
        return _mm256_setr_epi16(static_cast<short>(a), static_cast<short>(b), static_cast<short>(c),
                                 static_cast<short>(d), static_cast<short>(e), static_cast<short>(f),
                                 static_cast<short>(g), static_cast<short>(h), static_cast<short>(a),
                                 static_cast<short>(b), static_cast<short>(c), static_cast<short>(d),
                                 static_cast<short>(e), static_cast<short>(f), static_cast<short>(g),
                                 static_cast<short>(h));
    }

    // A constant read from memory: with many constants in a loop, the
    // compiler can then use it where it lies instead of rebuilding it in a
    // register each time.
    template <int x> static V Const16() {
        alignas(32) static constexpr std::int16_t kTable[16] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x)};
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kTable));
    }

    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }

    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Max16(V a, V b) { return _mm256_max_epi16(a, b); }
    static V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V MulLo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulHi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V MulHiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V MAdd16(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V MAddAcc(V acc, V a, V b) { return _mm256_add_epi32(acc, _mm256_madd_epi16(a, b)); }

    template <int n> static V SrlI16(V a) { return _mm256_srli_epi16(a, n); }
    template <int n> static V SllI16(V a) { return _mm256_slli_epi16(a, n); }
    template <int n> static V SraI16(V a) { return _mm256_srai_epi16(a, n); }
    template <int n> static V SrlI32(V a) { return _mm256_srli_epi32(a, n); }
    template <int n> static V SraI32(V a) { return _mm256_srai_epi32(a, n); }

    static V PackS32(V a, V b) { return _mm256_packs_epi32(a, b); }
    static V NarrowClampLow(V a, V b) { return _mm256_packus_epi32(a, b); }
    static constexpr int kNarrowUnsignedBias = 0;
    static V NarrowUnsigned(V a, V b) { return _mm256_packus_epi32(a, b); }
    static V PackUS16(V a, V b) { return _mm256_packus_epi16(a, b); }
    static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
    static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
    static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V UnpackLo32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
    static V UnpackLo64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
    template <int imm> static V Shuffle32(V a) { return _mm256_shuffle_epi32(a, imm); }

    static V DupEven16(V a) {
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                                       0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13));
    }
    static V DupOdd16(V a) {
        return _mm256_shuffle_epi8(a, _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15,  //
                                                       2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15));
    }
    static V RotateDown16(V a) { return _mm256_alignr_epi8(a, a, 2); }
    static V RotateUp16(V a) { return _mm256_alignr_epi8(a, a, 14); }
    template <int maskA, int maskB> static V Select3(V a, V b, V c) {
        return _mm256_blend_epi16(_mm256_blend_epi16(c, a, maskA), b, maskB);
    }
    template <int mask> static V Blend32(V a, V b) { return _mm256_blend_epi32(a, b, mask | (mask << 4)); }

    // Two units of 8 BGR24 pixels, at p and p + 24, as BGRx 32-bit lanes:
    // d0 holds pixels 0-3 of each unit, d1 pixels 4-7. The x byte is 0.
    static void LoadBgr24(const std::uint8_t* p, V& d0, V& d1) {
        const V a = LoadLanes(p, 24);      // pixels 0-3 at 0, 3, 6, 9
        const V b = LoadLanes(p + 8, 24);  // pixels 4-7 at 4, 7, 10, 13
        const V spreadA = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                           0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
        const V spreadB = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1,  //
                                           4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        d0 = _mm256_shuffle_epi8(a, spreadA);
        d1 = _mm256_shuffle_epi8(b, spreadB);
    }

    // The same pixels as 16-bit pairs per 32-bit lane: (B, R) and (G, 0).
    static void LoadBgr24Pairs(const std::uint8_t* p, V& br0, V& gx0, V& br1, V& gx1) {
        const V a = LoadLanes(p, 24), b = LoadLanes(p + 8, 24);
        const V brA = _mm256_setr_epi8(0, -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1,  //
                                       0, -1, 2, -1, 3, -1, 5, -1, 6, -1, 8, -1, 9, -1, 11, -1);
        const V gA = _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1,  //
                                      1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
        const V brB = _mm256_setr_epi8(4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 12, -1, 13, -1, 15, -1,  //
                                       4, -1, 6, -1, 7, -1, 9, -1, 10, -1, 12, -1, 13, -1, 15, -1);
        const V gB = _mm256_setr_epi8(5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1,  //
                                      5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 14, -1, -1, -1);
        br0 = _mm256_shuffle_epi8(a, brA);
        gx0 = _mm256_shuffle_epi8(a, gA);
        br1 = _mm256_shuffle_epi8(b, brB);
        gx1 = _mm256_shuffle_epi8(b, gB);
    }

    static void StorePair(void* p, V a, V b) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, _mm256_permute2x128_si256(a, b, 0x20));
        Store(bytes + 32, _mm256_permute2x128_si256(a, b, 0x31));
    }
    static void StoreTriple(void* p, V a, V b, V c) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, _mm256_permute2x128_si256(a, b, 0x20));
        Store(bytes + 32, _mm256_permute2x128_si256(c, a, 0x30));
        Store(bytes + 64, _mm256_permute2x128_si256(b, c, 0x31));
    }
};

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::simd
