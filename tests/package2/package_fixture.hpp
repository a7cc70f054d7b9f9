#pragma once

// The test package with the steerable reader and writer it forwards, and
// the paths a test opens them by: their own DLLs, or the package.

#include <windows.h>

#include <cwchar>
#include <string>

#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "support/test_input2_dll.hpp"
#include "support/test_output2_dll.hpp"
#include "support/test_package2_dll.hpp"

namespace kestrom::aviutl::plugins::testing {

// How a test reaches the reader and the writer.
enum class Via { OwnExport, Package };

inline const char* ViaName(Via via) { return via == Via::Package ? "Package" : "OwnExport"; }

struct PackageFixture {
    TestInput2Dll reader;
    TestOutput2Dll writer;
    TestPackage2Dll package;

    PackageFixture() {
        std::wcsncpy(package.Control().inputPath, reader.Path().c_str(), std::size(package.Control().inputPath) - 1);
        std::wcsncpy(package.Control().outputPath, writer.Path().c_str(), std::size(package.Control().outputPath) - 1);
        ::DeleteFileW(PackageConfigPath().c_str());
    }
    ~PackageFixture() { ::DeleteFileW(PackageConfigPath().c_str()); }
    PackageFixture(const PackageFixture&) = delete;
    PackageFixture& operator=(const PackageFixture&) = delete;

    // A writer's kept configuration goes by the file name of its DLL.
    static std::wstring PackageConfigPath() {
        return OutputPlugin::ConfigDataDirPath() + L"\\" + SecondGenerationTestPackage::kPluginFile + L".auo2conf";
    }
    std::wstring ReaderPath(Via via) const { return via == Via::Package ? package.Path() : reader.Path(); }
    std::wstring WriterPath(Via via) const { return via == Via::Package ? package.Path() : writer.Path(); }
};

}  // namespace kestrom::aviutl::plugins::testing
