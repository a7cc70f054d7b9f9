// A DLL that exports neither plug-in table: loading it as a plug-in must
// fail cleanly without any of its code being called.
#include <windows.h>

extern "C" __declspec(dllexport) int NotAPluginTable() { return 0; }
