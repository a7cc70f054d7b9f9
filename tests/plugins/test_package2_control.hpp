#pragma once

// The control record of the steerable test package (test_package2.aux2,
// 64-bit). Its RegisterPlugin registers the reader and the writer of the
// steerable test plug-ins named here (loaded beside it, their tables
// forwarded as a package's own would be), decoy readers after them, minimal
// filters, and the editor's extensions the library ignores; or calls every
// entry of the host table with null arguments. The test reaches the record
// through the export "TestPackage2Control" (plugins/shared_control.hpp
// through a host process).

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace kestrom::aviutl::plugins::testing {

inline constexpr std::int32_t kTestPackage2MaxFilters = 4;

struct TestPackage2Control {
    // Set-up exports.
    std::uint32_t requiredVersion;
    bool initializeResult;

    // What RegisterPlugin registers, in this order: the reader of the DLL at
    // inputPath (none when empty), extraInputs decoy readers, the writer of
    // the DLL at outputPath (none when empty), filterCount filters named
    // "Package Filter 1", "Package Filter 2", ..., and, with
    // registerExtensions, a menu of every kind, a window client, handlers,
    // event listeners, a script module and a font collection.
    wchar_t inputPath[520];
    std::int32_t extraInputs;
    wchar_t outputPath[520];
    std::int32_t filterCount;
    bool registerExtensions;
    // The filters' names and information are null.
    bool filterTextsNull;
    // Before anything else: every entry called with null pointers and zeros.
    bool nullArguments;
    // Given to set_plugin_information when not empty.
    wchar_t setInformation[64];

    // GetCommonPluginTable: exported always; answers null unless
    // commonTable, and null texts where asked.
    bool commonTable;
    wchar_t commonName[64];
    wchar_t commonInformation[64];
    bool commonNameNull, commonInformationNull;

    // Written by the package.
    bool everyEntryCallable;        // the host table had no null entry
    bool editHandleAnswersNothing;  // create_edit_handle's handle answered 0 from every function
    bool extensionCallbackRan;      // a callback of an ignored registration was called
    bool forwardFailed;             // a DLL named above did not load or had no table

    // One line per call: "RequiredVersion", "InitializePlugin 2003300",
    // "RegisterPlugin", "GetCommonPluginTable", "UninitializePlugin", and
    // "ProcVideo K" when filter K processes an image.
    char log[2048];
    std::int32_t logLength;
};

static_assert(sizeof(TestPackage2Control) == 4544);

// A package with a reader of its own, two filters and the extensions, its
// common table naming it.
inline void ResetTestPackage2Control(TestPackage2Control& control) {
    std::memset(static_cast<void*>(&control), 0, sizeof control);
    control.requiredVersion = 2003300;
    control.initializeResult = true;
    control.filterCount = 2;
    control.registerExtensions = true;
    control.commonTable = true;
    std::wcscpy(control.commonName, L"Test Package 2");
    std::wcscpy(control.commonInformation, L"Test Package 2 version 1.0");
}

using TestPackage2ControlFunc = TestPackage2Control* (*)();
using TestPackage2ResetFunc = void (*)();
// Calls the kept host table again, after RegisterPlugin has returned.
using TestPackage2CallLateFunc = void (*)();

}  // namespace kestrom::aviutl::plugins::testing
