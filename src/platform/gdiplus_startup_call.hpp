#pragma once

// The GDI+ start-up call behind StartGdiplusForPlugins, replaceable so that a
// test can see it made (Wine answers GDI+ calls without it).

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

namespace kestrom::aviutl::plugins::platform {

using GdiplusStartupFunction = Gdiplus::Status(WINAPI*)(ULONG_PTR* token, const Gdiplus::GdiplusStartupInput* input,
                                                        Gdiplus::GdiplusStartupOutput* output);

// Replaces the call and returns the one before. Only a replacement made
// before the process's first plug-in load is ever called.
GdiplusStartupFunction ReplaceGdiplusStartupCall(GdiplusStartupFunction call) noexcept;

}  // namespace kestrom::aviutl::plugins::platform
