#pragma once

// Symbol visibility of the library. A static build needs nothing; a shared
// (DLL) build exports from the library and imports in its users.
#if defined(KESTROM_AVIUTL_PLUGINS_SHARED) && defined(_WIN32)
#  if defined(KESTROM_AVIUTL_PLUGINS_BUILDING)
#    define KESTROM_AVIUTL_PLUGINS_API __declspec(dllexport)
#  else
#    define KESTROM_AVIUTL_PLUGINS_API __declspec(dllimport)
#  endif
#else
#  define KESTROM_AVIUTL_PLUGINS_API
#endif
