// Uses the installed headers and library: a plug-in that does not exist is
// refused with the library's own error.
#include <kestrom/aviutl/plugins.hpp>

#include <cstdio>

int main() {
    using namespace kestrom::aviutl::plugins;
    try {
        InputPlugin plugin(L"missing.aui");
    } catch (const ArgumentException& e) {
        std::printf("refused: %s\n", ToUtf8(e.ParamName()).c_str());
        return e.ParamName() == L"auiPath" ? 0 : 1;
    }
    return 1;
}
