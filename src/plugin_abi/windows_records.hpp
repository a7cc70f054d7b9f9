#pragma once

// Windows records the library fills or reads, checked against their
// published sizes so that a header mismatch fails the build.

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <vfw.h>

#include <cstddef>

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPV4HEADER) == 108);
static_assert(offsetof(BITMAPV4HEADER, bV4RedMask) == 40);
static_assert(offsetof(BITMAPV4HEADER, bV4AlphaMask) == 52);
static_assert(offsetof(BITMAPV4HEADER, bV4CSType) == 56);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, nBlockAlign) == 12);
static_assert(sizeof(ACMSTREAMHEADER) == 84);
static_assert(offsetof(ACMSTREAMHEADER, pbSrc) == 12);
static_assert(offsetof(ACMSTREAMHEADER, cbSrcLength) == 16);
static_assert(offsetof(ACMSTREAMHEADER, pbDst) == 28);
static_assert(offsetof(ACMSTREAMHEADER, cbDstLength) == 32);
