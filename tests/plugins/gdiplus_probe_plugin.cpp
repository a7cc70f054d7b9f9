// A plug-in that, like real image writers, uses GDI+ without starting it: its
// first entry (the table export) asks GDI+ for the size of its image encoder
// list and keeps the status, which the test reads through the export
// "GdiplusProbeStatus". Built once and copied as .aui and .auo, each copy
// loaded as a module of its own.

#include <windows.h>
#include <objidl.h>

#include <gdiplus.h>

#include "plugin_abi/input_plugin_abi.hpp"
#include "plugin_abi/output_plugin_abi.hpp"

namespace abi = kestrom::aviutl::plugins::abi;

namespace {

// -1 until the first entry has asked.
int firstEntryStatus = -1;

void AskGdiplusOnce() {
    if (firstEntryStatus != -1) return;
    UINT count = 0, size = 0;
    firstEntryStatus = static_cast<int>(Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size));
}

abi::INPUT_HANDLE KESTROM_CDECL Open(const char*) { return nullptr; }
int KESTROM_CDECL Close(abi::INPUT_HANDLE) { return 1; }
int KESTROM_CDECL InfoGet(abi::INPUT_HANDLE, abi::INPUT_INFO*) { return 0; }
int KESTROM_CDECL Output(abi::OUTPUT_INFO*) { return 1; }

abi::INPUT_PLUGIN_TABLE inputTable;
abi::OUTPUT_PLUGIN_TABLE outputTable;

}  // namespace

extern "C" {

int KESTROM_CDECL GdiplusProbeStatus() { return firstEntryStatus; }

abi::INPUT_PLUGIN_TABLE* KESTROM_STDCALL GetInputPluginTable() {
    AskGdiplusOnce();
    inputTable.pluginName = "GDI+ probe";
    inputTable.openFunc = Open;
    inputTable.closeFunc = Close;
    inputTable.infoGetFunc = InfoGet;
    return &inputTable;
}

abi::OUTPUT_PLUGIN_TABLE* KESTROM_STDCALL GetOutputPluginTable() {
    AskGdiplusOnce();
    outputTable.pluginName = "GDI+ probe";
    outputTable.outputFunc = Output;
    return &outputTable;
}

}  // extern "C"
