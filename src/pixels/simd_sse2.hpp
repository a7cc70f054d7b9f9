#pragma once

// SSE2 operations under the names the vector kernels are written with (see
// simd_avx2.hpp for the same names over 256 bits). A kernel works on "units"
// of pixels, one unit per 128-bit lane: here one unit per vector.
//
// Include only from a file built for SSE2. Everything here has internal
// linkage, so that no copy built for one instruction set can stand in for a
// copy built for another when the linker merges inline functions.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace kestrom::aviutl::plugins::kernels::simd {
namespace {

struct Sse2 {
    using V = __m128i;
    static constexpr int kLanes = 1;

    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static V Load64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // Lane k (only lane 0 here) from p + k * laneStride.
    static V LoadLanes(const void* p, std::ptrdiff_t) { return Load(p); }

    static V Zero() { return _mm_setzero_si128(); }
    static V Set8(int x) { return _mm_set1_epi8(static_cast<char>(x)); }
    static V Set16(int x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static V Set32(int x) { return _mm_set1_epi32(x); }
    // Two 16-bit values repeated: a in even lanes, b in odd ones.
    static V Set16Pair(int a, int b) { return Set32((a & 0xFFFF) | (b << 16)); }
    // Four 32-bit values repeated per 128 bits (lowest first).
    static V Set32x4(int a, int b, int c, int d) { return _mm_setr_epi32(a, b, c, d); }
    // Eight 16-bit values repeated per 128 bits (lowest first).
    static V Set16x8(int a, int b, int c, int d, int e, int f, int g, int h) {
        return _mm_setr_epi16(static_cast<short>(a), static_cast<short>(b), static_cast<short>(c),
                              static_cast<short>(d), static_cast<short>(e), static_cast<short>(f),
                              static_cast<short>(g), static_cast<short>(h));
    }

    // A constant read from memory: with many constants in a loop, the
    // compiler can then use it where it lies instead of rebuilding it in a
    // register each time.
    template <int x> static V Const16() {
        alignas(16) static constexpr std::int16_t kTable[8] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x), static_cast<std::int16_t>(x)};
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kTable));
    }

    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }

    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    static V Max16(V a, V b) { return _mm_max_epi16(a, b); }
    static V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V MulLo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V MulHi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V MulHiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    static V MAdd16(V a, V b) { return _mm_madd_epi16(a, b); }
    // acc + MAdd16(a, b), one instruction where the set has it (AVX-512 VNNI).
    static V MAddAcc(V acc, V a, V b) { return _mm_add_epi32(acc, _mm_madd_epi16(a, b)); }

    template <int n> static V SrlI16(V a) { return _mm_srli_epi16(a, n); }
    template <int n> static V SllI16(V a) { return _mm_slli_epi16(a, n); }
    template <int n> static V SraI16(V a) { return _mm_srai_epi16(a, n); }
    template <int n> static V SrlI32(V a) { return _mm_srli_epi32(a, n); }
    template <int n> static V SraI32(V a) { return _mm_srai_epi32(a, n); }

    static V PackS32(V a, V b) { return _mm_packs_epi32(a, b); }
    // 32-bit lanes to 16 bits: negatives become 0, values above 32767 become
    // 32767 (order kept, as a clamped quotient needs).
    static V NarrowClampLow(V a, V b) { return _mm_max_epi16(_mm_packs_epi32(a, b), _mm_setzero_si128()); }
    // 32-bit lanes holding x + kNarrowUnsignedBias, for x in [0, 65535], to
    // 16-bit lanes holding x. SSE2 has only the signed pack, so the caller
    // shifts its values down by 32768 first (for free, inside a constant).
    static constexpr int kNarrowUnsignedBias = -32768;
    static V NarrowUnsigned(V a, V b) { return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(-32768)); }
    static V PackUS16(V a, V b) { return _mm_packus_epi16(a, b); }
    static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    static V UnpackLo32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    static V UnpackLo64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    template <int imm> static V Shuffle32(V a) { return _mm_shuffle_epi32(a, imm); }

    // Per 32-bit lane: its low (even) or high (odd) 16 bits in both halves.
    static V DupEven16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xA0), 0xA0); }
    static V DupOdd16(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5); }

    // Per 128 bits: 16-bit lane i takes lane i + 1 (lane 7 takes lane 0).
    static V RotateDown16(V a) { return _mm_or_si128(_mm_srli_si128(a, 2), _mm_slli_si128(a, 14)); }
    // Per 128 bits: 16-bit lane i takes lane i - 1 (lane 0 takes lane 7).
    static V RotateUp16(V a) { return _mm_or_si128(_mm_slli_si128(a, 2), _mm_srli_si128(a, 14)); }
    // Per 16-bit lane: from a where `mask` bit (lane index) is set in maskA, b
    // where in maskB, c elsewhere; the three masks partition the lanes.
    template <int maskA, int maskB> static V Select3(V a, V b, V c) {
        const V ma = LaneMask<maskA>();
        const V mb = LaneMask<maskB>();
        const V mc = _mm_xor_si128(_mm_or_si128(ma, mb), _mm_set1_epi32(-1));
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(a, ma), _mm_and_si128(b, mb)), _mm_and_si128(c, mc));
    }
    // Per 32-bit lane: b where bit i of `mask` is set, a elsewhere.
    template <int mask> static V Blend32(V a, V b) {
        const V m = _mm_setr_epi32((mask & 1) ? -1 : 0, (mask & 2) ? -1 : 0, (mask & 4) ? -1 : 0, (mask & 8) ? -1 : 0);
        return _mm_or_si128(_mm_andnot_si128(m, a), _mm_and_si128(m, b));
    }

    // BGR24 bytes of one unit of 8 pixels (24 bytes, read exactly) as BGRx
    // 32-bit lanes: pixels 0-3 and 4-7. The x byte is whatever follows.
    static void LoadBgr24(const std::uint8_t* p, V& d0, V& d1) {
        const V a = Load(p);      // bytes 0-15: pixels 0-3 at 0, 3, 6, 9
        const V b = Load(p + 8);  // bytes 8-23: pixels 4-7 at 4, 7, 10, 13
        d0 = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, _mm_srli_si128(a, 3)),
                                _mm_unpacklo_epi32(_mm_srli_si128(a, 6), _mm_srli_si128(a, 9)));
        d1 = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_srli_si128(b, 4), _mm_srli_si128(b, 7)),
                                _mm_unpacklo_epi32(_mm_srli_si128(b, 10), _mm_srli_si128(b, 13)));
    }

    // The same pixels as 16-bit pairs per 32-bit lane: (B, R) and (G, x), x
    // being whatever byte follows (weigh it by 0).
    static void LoadBgr24Pairs(const std::uint8_t* p, V& br0, V& gx0, V& br1, V& gx1) {
        V d0, d1;
        LoadBgr24(p, d0, d1);
        const V byteMask = _mm_set1_epi32(0x00FF00FF);
        br0 = _mm_and_si128(d0, byteMask);
        gx0 = _mm_srli_epi16(d0, 8);
        br1 = _mm_and_si128(d1, byteMask);
        gx1 = _mm_srli_epi16(d1, 8);
    }

    // a and b hold the first and second 16 bytes of each lane's unit; the
    // units follow one another in memory.
    static void StorePair(void* p, V a, V b) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, a);
        Store(bytes + 16, b);
    }
    static void StoreTriple(void* p, V a, V b, V c) {
        auto* bytes = static_cast<std::uint8_t*>(p);
        Store(bytes, a);
        Store(bytes + 16, b);
        Store(bytes + 32, c);
    }

private:
    template <int mask> static V LaneMask() {
        return _mm_setr_epi16((mask & 1) ? -1 : 0, (mask & 2) ? -1 : 0, (mask & 4) ? -1 : 0, (mask & 8) ? -1 : 0,
                              (mask & 16) ? -1 : 0, (mask & 32) ? -1 : 0, (mask & 64) ? -1 : 0,
                              (mask & 128) ? -1 : 0);
    }
};

}  // namespace
}  // namespace kestrom::aviutl::plugins::kernels::simd
