// A program a test plug-in starts (as an encoder starts an external one):
// it only waits, so that the test can see whether it outlives its host.

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    ::Sleep(60000);
    return 0;
}
