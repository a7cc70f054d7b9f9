#pragma once

// Calling conventions of the plug-in interface: entries of the tables and the
// callbacks are cdecl, the table exports stdcall. Spelled through macros so
// that both MSVC and mingw-w64 build the same declarations.
#if defined(_WIN32)
#  define KESTROM_CDECL __cdecl
#  define KESTROM_STDCALL __stdcall
#else
#  define KESTROM_CDECL
#  define KESTROM_STDCALL
#endif
