/*
 * Fixes one memory layout for both sides of the filter interface; it holds declarations and
 * constants only. Control starts at one of the two exports, which hands over FILTER tables. The
 * library then calls the func_* pointers of a table, and func_proc gets a FILTER_PROC_INFO with
 * the buffers and sizes of that call. The filter reaches back through FILTER::exfunc, passing on
 * the opaque editp it was given, and the helpers answer by return value or by filling FILE_INFO,
 * SYS_INFO or FRAME_STATUS. A DLL is compiled against its own declarations of these records, so
 * member order, widths and calling conventions cannot change on one side alone.
 */
#pragma once

// The records through which the library drives a first-generation filter
// plug-in (.auf, 32-bit): the filter table the DLL exports and the library
// copies, the per-call processing record, the table of helper functions the
// library hands the filter, and the small records those helpers fill.

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "plugin_abi/calling_convention.hpp"

namespace kestrom::aviutl::plugins::abi {

// One YC48 pixel: Y nominally 0..4096, Cb and Cr -2048..2048 (not clamped).
struct PIXEL_YC {
    // Signed 16 bits leave room beyond the nominal range, but not without limit: 4096 * 8 is
    // 32768, which stored back into an int16_t becomes -32768. Arithmetic on these values belongs
    // in int, with the result brought into range before it is stored.
    std::int16_t y;
    std::int16_t cb;
    std::int16_t cr;
};

// One 24-bit DIB pixel.
struct PIXEL {
    // Blue comes first, the byte order of a 24-bit DIB in memory; a COLORREF has red in its lowest
    // byte, so the two cannot be copied onto each other. DIB rows are padded to a multiple of 4
    // bytes: 3 pixels take 9 bytes of data and 12 bytes of row.
    std::uint8_t b;
    std::uint8_t g;
    std::uint8_t r;
};

// FILTER flag bits.
inline constexpr std::int32_t kFilterFlagActive = 0x1;
// Each flag is a single bit, so a table combines them with | and a reader tests them with &. The
// bits skipped between the values (0x2 and 0x40, for example) have no name here; a table that sets
// one should not be taken for one that sets a neighbour.
inline constexpr std::int32_t kFilterFlagAlwaysActive = 0x4;
inline constexpr std::int32_t kFilterFlagConfigPopup = 0x8;
inline constexpr std::int32_t kFilterFlagConfigCheck = 0x10;
inline constexpr std::int32_t kFilterFlagConfigRadio = 0x20;
inline constexpr std::int32_t kFilterFlagExData = 0x400;
inline constexpr std::int32_t kFilterFlagPriorityHighest = 0x800;
inline constexpr std::int32_t kFilterFlagPriorityLowest = 0x1000;
inline constexpr std::int32_t kFilterFlagWindowThickframe = 0x2000;
inline constexpr std::int32_t kFilterFlagWindowSize = 0x4000;
inline constexpr std::int32_t kFilterFlagDispFilter = 0x8000;
inline constexpr std::int32_t kFilterFlagRedraw = 0x20000;
inline constexpr std::int32_t kFilterFlagExInformation = 0x40000;
inline constexpr std::int32_t kFilterFlagInformation = 0x80000;
inline constexpr std::int32_t kFilterFlagNoConfig = 0x100000;
inline constexpr std::int32_t kFilterFlagAudioFilter = 0x200000;
inline constexpr std::int32_t kFilterFlagRadioButton = 0x400000;
inline constexpr std::int32_t kFilterFlagWindowHscroll = 0x800000;
inline constexpr std::int32_t kFilterFlagWindowVscroll = 0x1000000;
inline constexpr std::int32_t kFilterFlagInterlaceFilter = 0x4000000;
inline constexpr std::int32_t kFilterFlagNoInitData = 0x8000000;
inline constexpr std::int32_t kFilterFlagImport = 0x10000000;
inline constexpr std::int32_t kFilterFlagExport = 0x20000000;
inline constexpr std::int32_t kFilterFlagMainMessage = 0x40000000;

// func_update's status: everything, or track / check n.
inline constexpr int kFilterUpdateStatusAll = 0;
// The index is added to the base: track 3 is 0x10003 and check 5 is 0x20005. Indexes stay below
// kFilterSlotCount (32), so they never reach the base bits. "Everything" is 0 and has no bit to
// test, so it must be compared for equality.
inline constexpr int kFilterUpdateStatusTrack = 0x10000;
inline constexpr int kFilterUpdateStatusCheck = 0x20000;

// Messages to func_WndProc.
inline constexpr UINT kWmFilterUpdate = WM_USER + 100;
// The numbers run without a gap from WM_USER + 100 to WM_USER + 114, that is 1124 to 1138.
// Messages from WM_USER up have a meaning only to the window class they are sent to, so these must
// go to a filter's own window procedure and not be broadcast.
inline constexpr UINT kWmFilterFileOpen = WM_USER + 101;
inline constexpr UINT kWmFilterFileClose = WM_USER + 102;
inline constexpr UINT kWmFilterInit = WM_USER + 103;
inline constexpr UINT kWmFilterExit = WM_USER + 104;
inline constexpr UINT kWmFilterSaveStart = WM_USER + 105;
inline constexpr UINT kWmFilterSaveEnd = WM_USER + 106;
inline constexpr UINT kWmFilterImport = WM_USER + 107;
inline constexpr UINT kWmFilterExport = WM_USER + 108;
inline constexpr UINT kWmFilterChangeActive = WM_USER + 109;
inline constexpr UINT kWmFilterChangeWindow = WM_USER + 110;
inline constexpr UINT kWmFilterChangeParam = WM_USER + 111;
inline constexpr UINT kWmFilterChangeEdit = WM_USER + 112;
inline constexpr UINT kWmFilterCommand = WM_USER + 113;
inline constexpr UINT kWmFilterFileUpdate = WM_USER + 114;
// A push button n (counting buttons only) sends WM_COMMAND with this + n.
inline constexpr WPARAM kMidFilterButton = 12004;

// FILTER_PROC_INFO flag bits.
inline constexpr std::int32_t kFilterProcInfoInvertFieldOrder = 0x10000;
// Belongs to FILTER_PROC_INFO::flag only. The same number in FILTER::flag is kFilterFlagRedraw,
// and both fields are plain std::int32_t, so the compiler does not notice when a constant is
// tested against the wrong one.
inline constexpr std::int32_t kFilterProcInfoInvertInterlace = 0x20000;

// Declared ahead because the records refer to each other: EXFUNC entries take a FILTER*, and
// FILTER holds an EXFUNC*. Pointers to an incomplete type are enough until the full definition
// below.
struct FILTER;

// The working state of one func_proc call. It is passed by pointer and its members are not const,
// so a filter can change sizes and buffer pointers in place; a caller that needs the outcome has
// to read them back from the record instead of relying on the values it put in.
struct FILTER_PROC_INFO {
    std::int32_t flag;
    // Two buffers of the same pixel type, so a filter can build its result in the second one while
    // it still reads unchanged neighbours from the first.
    PIXEL_YC* ycp_edit;
    PIXEL_YC* ycp_temp;
    std::int32_t w;
    std::int32_t h;
    std::int32_t max_w;
    std::int32_t max_h;
    std::int32_t frame;
    std::int32_t frame_n;
    std::int32_t org_w;
    std::int32_t org_h;
    // 16-bit PCM with the channels interleaved. The element count is audio_n * audio_ch: 1600
    // samples in 2 channels are 3200 elements or 6400 bytes.
    std::int16_t* audiop;
    std::int32_t audio_n;
    std::int32_t audio_ch;
    PIXEL* pixelp;  // unused, null
    // Opaque to the filter, which hands it back as the editp argument of the EXFUNC helpers. It is
    // a void*, so nothing checks that the pointer passed back is the right one.
    void* editp;
    // Byte distances, not pixel counts: this one leads to the next pixel, line_size to the next
    // row. Stepping by w * sizeof(PIXEL_YC) is right only for rows packed without spare room; 1920
    // packed pixels take 11520 bytes, and a buffer made for wider pictures has longer rows.
    std::int32_t yc_size;
    std::int32_t line_size;
    std::int32_t reserve[8];
};

// Filled by helpers such as get_file_info and avi_file_open through a pointer the filter supplies.
// The record carries no size or version member, so both sides rely on the fixed 64 bytes of the
// 32-bit layout.
struct FILE_INFO {
    std::int32_t flag;  // 1 video, 2 audio
    char* name;
    std::int32_t w;
    std::int32_t h;
    // The frame rate is a fraction, this value divided by video_scale: 30000 and 1001 give about
    // 29.97 frames per second. Keeping the two integers avoids the drift that a rounded rate
    // builds up over a long file.
    std::int32_t video_rate;
    std::int32_t video_scale;
    std::int32_t audio_rate;
    std::int32_t audio_ch;
    std::int32_t frame_n;
    DWORD video_decode_format;
    std::int32_t video_decode_bit;
    std::int32_t audio_n;
    std::int32_t reserve[4];
};

// Bits of SYS_INFO::flag, combined with |: editing on a machine where both SSE and SSE2 are used
// gives 1 + 4 + 8 = 13.
inline constexpr std::int32_t kSysInfoFlagEdit = 1;
inline constexpr std::int32_t kSysInfoFlagVfapi = 2;
inline constexpr std::int32_t kSysInfoFlagUseSse = 4;
inline constexpr std::int32_t kSysInfoFlagUseSse2 = 8;

// The answer of get_sys_info. Its texts are pointers, not arrays, so whoever fills the record must
// keep the strings alive after the helper has returned, for as long as the filter may read them.
struct SYS_INFO {
    std::int32_t flag;
    char* info;
    std::int32_t filter_n;
    std::int32_t min_w;
    std::int32_t min_h;
    std::int32_t max_w;
    std::int32_t max_h;
    std::int32_t max_frame;
    char* edit_name;
    char* project_name;
    char* output_name;
    std::int32_t vram_w;
    std::int32_t vram_h;
    std::int32_t vram_yc_size;
    std::int32_t vram_line_size;
    HFONT hfont;
    std::int32_t build;
    std::int32_t reserve[2];
};

// Used in both directions: get_frame_status fills it and set_frame_status takes it. The setter
// receives the whole record, so a filter that means to change one member should fetch the record
// first and hand it back with the others as they were.
struct FRAME_STATUS {
    std::int32_t video;
    std::int32_t audio;
    std::int32_t inter;
    std::int32_t index24fps;
    std::int32_t config;
    std::int32_t vcm;
    std::int32_t edit_flag;
    std::int32_t reserve[9];
};

// cdecl: void (thread_id, thread_num, p1, p2).
using MultiThreadFunc = void(KESTROM_CDECL*)(int threadId, int threadNum, void* param1, void* param2);

// The helper table. Every entry is cdecl; the types are those the filters
// call through.
struct EXFUNC {
    // A filter calls an entry by its position in the table, so the order is fixed: an entry
    // inserted or removed here would send every later call to the wrong function. Entries the
    // library cannot serve still need a function with the right signature, since a filter may call
    // them without a null test.
    void*(KESTROM_CDECL* get_ycp_ofs)(void* editp, int n, int ofs);
    void*(KESTROM_CDECL* get_ycp)(void* editp, int n);
    void*(KESTROM_CDECL* get_pixelp)(void* editp, int n);
    // No capacity comes with `buf`, here or in get_audio_filtered and get_audio_filtering. The
    // filter has to supply room for a whole frame's sound, and the helper cannot detect a buffer
    // that is too short.
    int(KESTROM_CDECL* get_audio)(void* editp, int n, void* buf);
    BOOL(KESTROM_CDECL* is_editing)(void* editp);
    BOOL(KESTROM_CDECL* is_saving)(void* editp);
    int(KESTROM_CDECL* get_frame)(void* editp);
    int(KESTROM_CDECL* get_frame_n)(void* editp);
    BOOL(KESTROM_CDECL* get_frame_size)(void* editp, int* w, int* h);
    int(KESTROM_CDECL* set_frame)(void* editp, int n);
    int(KESTROM_CDECL* set_frame_n)(void* editp, int n);
    BOOL(KESTROM_CDECL* copy_frame)(void* editp, int d, int s);
    BOOL(KESTROM_CDECL* copy_video)(void* editp, int d, int s);
    BOOL(KESTROM_CDECL* copy_audio)(void* editp, int d, int s);
    BOOL(KESTROM_CDECL* copy_clip)(HWND hwnd, void* pixelp, int w, int h);
    BOOL(KESTROM_CDECL* paste_clip)(HWND hwnd, void* editp, int n);
    BOOL(KESTROM_CDECL* get_frame_status)(void* editp, int n, FRAME_STATUS* fsp);
    BOOL(KESTROM_CDECL* set_frame_status)(void* editp, int n, FRAME_STATUS* fsp);
    BOOL(KESTROM_CDECL* is_saveframe)(void* editp, int n);
    BOOL(KESTROM_CDECL* is_keyframe)(void* editp, int n);
    BOOL(KESTROM_CDECL* is_recompress)(void* editp, int n);
    BOOL(KESTROM_CDECL* filter_window_update)(FILTER* fp);
    BOOL(KESTROM_CDECL* is_filter_window_disp)(FILTER* fp);
    BOOL(KESTROM_CDECL* get_file_info)(void* editp, FILE_INFO* fip);
    // Returns a bare pointer, and the table has no entry that frees such a text. The side that
    // fills this entry therefore keeps ownership and must keep the text alive after the return.
    LPSTR(KESTROM_CDECL* get_config_name)(void* editp, int n);
    BOOL(KESTROM_CDECL* is_filter_active)(FILTER* fp);
    BOOL(KESTROM_CDECL* get_pixel_filtered)(void* editp, int n, void* pixelp, int* w, int* h);
    int(KESTROM_CDECL* get_audio_filtered)(void* editp, int n, void* buf);
    BOOL(KESTROM_CDECL* get_select_frame)(void* editp, int* s, int* e);
    BOOL(KESTROM_CDECL* set_select_frame)(void* editp, int s, int e);
    // The destination comes first here and in yc2rgb, although the name puts the source first. The
    // two buffers differ in size for the same run: 720 pixels are 4320 bytes of PIXEL_YC and 2160
    // bytes of PIXEL.
    BOOL(KESTROM_CDECL* rgb2yc)(PIXEL_YC* ycp, PIXEL* pixelp, int n);
    BOOL(KESTROM_CDECL* yc2rgb)(PIXEL* pixelp, PIXEL_YC* ycp, int n);
    BOOL(KESTROM_CDECL* dlg_get_load_name)(LPSTR name, LPSTR filter, LPSTR def);
    BOOL(KESTROM_CDECL* dlg_get_save_name)(LPSTR name, LPSTR filter, LPSTR def);
    // The result is the value itself, with no separate sign of failure; ini_load_str, in contrast,
    // returns a BOOL and delivers its text through `str`, again without being told how large that
    // buffer is.
    int(KESTROM_CDECL* ini_load_int)(FILTER* fp, LPSTR key, int n);
    int(KESTROM_CDECL* ini_save_int)(FILTER* fp, LPSTR key, int n);
    BOOL(KESTROM_CDECL* ini_load_str)(FILTER* fp, LPSTR key, LPSTR str, LPSTR def);
    BOOL(KESTROM_CDECL* ini_save_str)(FILTER* fp, LPSTR key, LPSTR str);
    // The source_file_id comes from get_source_video_number, which maps a frame to its source file
    // and the frame number there; a filter calls that one first and then asks here about the file.
    BOOL(KESTROM_CDECL* get_source_file_info)(void* editp, FILE_INFO* fip, int source_file_id);
    BOOL(KESTROM_CDECL* get_source_video_number)(void* editp, int n, int* source_file_id, int* source_video_number);
    BOOL(KESTROM_CDECL* get_sys_info)(void* editp, SYS_INFO* sip);
    FILTER*(KESTROM_CDECL* get_filterp)(int filter_id);
    void*(KESTROM_CDECL* get_ycp_filtering)(FILTER* fp, void* editp, int n, void* reserve);
    int(KESTROM_CDECL* get_audio_filtering)(FILTER* fp, void* editp, int n, void* buf);
    // Sets up the cache that get_ycp_filtering_cache and get_ycp_filtering_cache_ex read from, so
    // a filter calls it before those two.
    BOOL(KESTROM_CDECL* set_ycp_filtering_cache_size)(FILTER* fp, int w, int h, int d, int flag);
    void*(KESTROM_CDECL* get_ycp_filtering_cache)(FILTER* fp, void* editp, int n);
    void*(KESTROM_CDECL* get_ycp_source_cache)(void* editp, int n, int ofs);
    void*(KESTROM_CDECL* get_disp_pixelp)(void* editp, DWORD format);
    // `pixelp` is a void* because `format` decides how the pixels are laid out; PIXEL describes
    // the 24-bit form only.
    BOOL(KESTROM_CDECL* get_pixel_source)(void* editp, int n, void* pixelp, DWORD format);
    BOOL(KESTROM_CDECL* get_pixel_filtered_ex)(void* editp, int n, void* pixelp, int* w, int* h, DWORD format);
    PIXEL_YC*(KESTROM_CDECL* get_ycp_filtering_cache_ex)(FILTER* fp, void* editp, int n, int* w, int* h);
    // Every call of `func` gets the same param1 and param2, so a thread finds its share from
    // threadId and threadNum alone. Rows h * id / num up to, but not including, h * (id + 1) / num
    // split a picture without gap or overlap: of 1080 rows, thread 1 of 4 takes 270 to 539.
    BOOL(KESTROM_CDECL* exec_multi_thread_func)(MultiThreadFunc func, void* param1, void* param2);
    // Takes no size, so the library decides how large the buffer is. It must go back through
    // delete_yc and not through the filter's own free or delete: the DLL may use another C runtime
    // with another heap.
    PIXEL_YC*(KESTROM_CDECL* create_yc)();
    void(KESTROM_CDECL* delete_yc)(PIXEL_YC* ycp);
    BOOL(KESTROM_CDECL* load_image)(PIXEL_YC* ycp, LPSTR file, int* w, int* h, int flag);
    void(KESTROM_CDECL* resize_yc)(PIXEL_YC* ycp, int w, int h, PIXEL_YC* ycp_src, int sx, int sy, int sw, int sh);
    void(KESTROM_CDECL* copy_yc)(PIXEL_YC* ycp, int x, int y, PIXEL_YC* ycp_src, int sx, int sy, int sw, int sh,
                                 int tr);
    void(KESTROM_CDECL* draw_text)(PIXEL_YC* ycp, int x, int y, LPSTR text, int r, int g, int b, int tr, HFONT hfont,
                                   int* w, int* h);
    // Returns an opaque handle that the other avi_file_* entries take as `afh`, and describes the
    // file through `fip`. The filter owns the handle until it passes it to avi_file_close; no
    // avi_file_* call may use it after that.
    void*(KESTROM_CDECL* avi_file_open)(LPSTR file, FILE_INFO* fip, int flag);
    void(KESTROM_CDECL* avi_file_close)(void* afh);
    BOOL(KESTROM_CDECL* avi_file_read_video)(void* afh, PIXEL_YC* ycp, int n);
    int(KESTROM_CDECL* avi_file_read_audio)(void* afh, void* buf, int n);
    void*(KESTROM_CDECL* avi_file_get_video_pixelp)(void* afh, int n);
    LPSTR(KESTROM_CDECL* get_avi_file_filter)(int type);
    // Addresses sound by a range of samples, where avi_file_read_audio goes by a frame number.
    // `buf` must hold `length` samples of every channel.
    int(KESTROM_CDECL* avi_file_read_audio_sample)(void* afh, int start, int length, void* buf);
    int(KESTROM_CDECL* avi_file_set_audio_sample_rate)(void* afh, int audio_rate, int audio_ch);
    BYTE*(KESTROM_CDECL* get_frame_status_table)(void* editp, int type);
    BOOL(KESTROM_CDECL* set_undo)(void* editp);
    BOOL(KESTROM_CDECL* add_menu_item)(FILTER* fp, LPSTR name, HWND hwnd, int id, int def_key, int flag);
    BOOL(KESTROM_CDECL* edit_open)(void* editp, LPSTR file, int flag);
    BOOL(KESTROM_CDECL* edit_close)(void* editp);
    BOOL(KESTROM_CDECL* edit_output)(void* editp, LPSTR file, int flag, LPSTR type);
    BOOL(KESTROM_CDECL* set_config)(void* editp, int n, LPSTR name);
    // The editor's later versions fill the first three with shared-memory
    // helpers; the library gives those too (answering failure).
    void*(KESTROM_CDECL* create_shared_mem)(int key1, int key2, int size, void** handle);
    // create_shared_mem delivers the handle through a void**, while this entry and
    // delete_shared_mem take it by value. Both are void pointers to the compiler, so passing the
    // address of the handle here would go unnoticed.
    void*(KESTROM_CDECL* get_shared_mem)(int key1, int key2, void* handle);
    void(KESTROM_CDECL* delete_shared_mem)(int key1, void* handle);
    // Four spare slots that bring the 32-bit table to its full size: 76 entries of 4 bytes are
    // 304, and these 16 make 320.
    void* reserve[4];
};

using FilterProcFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, FILTER_PROC_INFO* fpip);
using FilterInitFunc = BOOL(KESTROM_CDECL*)(FILTER* fp);
using FilterExitFunc = BOOL(KESTROM_CDECL*)(FILTER* fp);
using FilterUpdateFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, int status);
using FilterWndProcFunc = BOOL(KESTROM_CDECL*)(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, void* editp,
                                               FILTER* fp);
using FilterSaveStartFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, int s, int e, void* editp);
using FilterSaveEndFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, void* editp);
using FilterIsSaveFrameFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, void* editp, int saveno, int frame, int fps,
                                                   int edit_flag, int inter);
using FilterProjectLoadFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, void* editp, void* data, int size);
using FilterProjectSaveFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, void* editp, void* data, int* size);
using FilterModifyTitleFunc = BOOL(KESTROM_CDECL*)(FILTER* fp, void* editp, int frame, LPSTR title, int max_title);

// The filter table (FILTER_DLL in the DLL, FILTER in the host's copy).
struct FILTER {
    // A combination of the kFilterFlag bits, not those of FILTER_PROC_INFO or SYS_INFO, whose
    // fields have the same name.
    std::int32_t flag;
    std::int32_t x;
    std::int32_t y;
    // The table holds pointers for its texts and arrays, so a plain copy of the struct still
    // refers to the memory of the DLL. Such a copy is usable only while the DLL stays loaded.
    char* name;
    // The length shared by track_name, track_default, track_s, track_e and track: index i means
    // the same track in all of them. The count comes from the plug-in, so it has to be held to
    // kFilterSlotCount before it indexes an array of that size.
    std::int32_t track_n;
    char** track_name;
    std::int32_t* track_default;
    std::int32_t* track_s;
    std::int32_t* track_e;
    // Works like track_n, for check_name, check_default and check.
    std::int32_t check_n;
    char** check_name;
    std::int32_t* check_default;
    // A table can hold null in any of the func_* members, so a caller tests each one before the
    // call. They are cdecl: calling one as stdcall would leave the 32-bit stack pointer wrong on
    // return.
    FilterProcFunc func_proc;
    FilterInitFunc func_init;
    FilterExitFunc func_exit;
    FilterUpdateFunc func_update;
    FilterWndProcFunc func_WndProc;
    // Current values, as opposed to track_default; the filter reads them while it runs, so this
    // array and `check` must be in place before a callback that uses them.
    std::int32_t* track;
    std::int32_t* check;
    // The block's length is in ex_data_size and its initial content in ex_data_def. Pointer and
    // length belong together: changing one without the other makes reads run past the block or cut
    // it short.
    void* ex_data_ptr;
    std::int32_t ex_data_size;
    char* information;
    FilterSaveStartFunc func_save_start;
    FilterSaveEndFunc func_save_end;
    // Filters call helpers as fp->exfunc->..., possibly from func_init already. The pointer must
    // therefore be set before the first callback, and the table must live until the last one,
    // func_exit included, has returned.
    EXFUNC* exfunc;
    HWND hwnd;
    HINSTANCE dll_hinst;
    void* ex_data_def;
    FilterIsSaveFrameFunc func_is_saveframe;
    FilterProjectLoadFunc func_project_load;
    // Its `size` is a pointer, through which the filter reports how many bytes it has to save;
    // func_project_load gets that number by value.
    FilterProjectSaveFunc func_project_save;
    // The one callback here that is told the capacity of the text buffer it writes to, as
    // max_title.
    FilterModifyTitleFunc func_modify_title;
    char* dll_path;
    std::int32_t reserve[2];
};

// The exports: several tables (null-terminated) or one.
using GetFilterTableListFunc = FILTER**(KESTROM_STDCALL*)();
using GetFilterTableFunc = FILTER*(KESTROM_STDCALL*)();
// Both names are looked up as exact, case-sensitive text. The two exports return different types:
// this one a FILTER** to walk until the null entry, the other a single FILTER*, so a name must
// stay paired with its own function type.
inline constexpr const char* kGetFilterTableListName = "GetFilterTableList";
inline constexpr const char* kGetFilterTableName = "GetFilterTable";
// The name a mingw build without a .def exports.
inline constexpr const char* kGetFilterTableDecoratedName = "GetFilterTable@0";
// The suffix is the stdcall decoration, the number of argument bytes: 0 because the function takes
// none, where two int arguments would give @8.
inline constexpr const char* kGetFilterTableListDecoratedName = "GetFilterTableList@0";

// The editor keeps at most this many tracks and checks per filter.
inline constexpr std::int32_t kFilterSlotCount = 32;

// The measured layout of the 32-bit records. The same declarations, with
// pointers of the natural width, also build for 64-bit: the library's own
// tests drive its first-generation backend there (this machine's kind of
// 64-bit-only test run cannot start 32-bit code), where only the order of
// the members matters.
#if !defined(_WIN64) && !defined(__LP64__)
static_assert(sizeof(PIXEL_YC) == 6 && alignof(PIXEL_YC) == 2);
// Three single bytes have an alignment of 1, so an array of pixels has no gaps; a padded struct of
// 4 bytes would skew every pixel after the first.
static_assert(sizeof(PIXEL) == 3);

// In a 32-bit build each member takes 4 bytes: 33 of them are 132, and the two reserved ones bring
// the total to 140.
static_assert(sizeof(FILTER) == 140);
// The size check alone would not notice two members of equal size that changed places, so each
// offset is pinned too. A wrong order then stops the build instead of making a plug-in read the
// wrong member at run time.
static_assert(offsetof(FILTER, flag) == 0);
static_assert(offsetof(FILTER, x) == 4);
static_assert(offsetof(FILTER, y) == 8);
static_assert(offsetof(FILTER, name) == 12);
static_assert(offsetof(FILTER, track_n) == 16);
static_assert(offsetof(FILTER, track_name) == 20);
static_assert(offsetof(FILTER, track_default) == 24);
static_assert(offsetof(FILTER, track_s) == 28);
static_assert(offsetof(FILTER, track_e) == 32);
static_assert(offsetof(FILTER, check_n) == 36);
static_assert(offsetof(FILTER, check_name) == 40);
static_assert(offsetof(FILTER, check_default) == 44);
static_assert(offsetof(FILTER, func_proc) == 48);
static_assert(offsetof(FILTER, func_init) == 52);
static_assert(offsetof(FILTER, func_exit) == 56);
static_assert(offsetof(FILTER, func_update) == 60);
static_assert(offsetof(FILTER, func_WndProc) == 64);
static_assert(offsetof(FILTER, track) == 68);
static_assert(offsetof(FILTER, check) == 72);
static_assert(offsetof(FILTER, ex_data_ptr) == 76);
static_assert(offsetof(FILTER, ex_data_size) == 80);
static_assert(offsetof(FILTER, information) == 84);
static_assert(offsetof(FILTER, func_save_start) == 88);
static_assert(offsetof(FILTER, func_save_end) == 92);
static_assert(offsetof(FILTER, exfunc) == 96);
static_assert(offsetof(FILTER, hwnd) == 100);
static_assert(offsetof(FILTER, dll_hinst) == 104);
static_assert(offsetof(FILTER, ex_data_def) == 108);
static_assert(offsetof(FILTER, func_is_saveframe) == 112);
static_assert(offsetof(FILTER, func_project_load) == 116);
static_assert(offsetof(FILTER, func_project_save) == 120);
static_assert(offsetof(FILTER, func_modify_title) == 124);
static_assert(offsetof(FILTER, dll_path) == 128);
static_assert(offsetof(FILTER, reserve) == 132);

// 18 members of 4 bytes and 8 reserved ones: 72 + 32 = 104. With 8-byte pointers ycp_edit would
// start at 8 instead of 4, after padding, which is why these numbers hold for 32-bit builds only.
static_assert(sizeof(FILTER_PROC_INFO) == 104);
static_assert(offsetof(FILTER_PROC_INFO, flag) == 0);
static_assert(offsetof(FILTER_PROC_INFO, ycp_edit) == 4);
static_assert(offsetof(FILTER_PROC_INFO, ycp_temp) == 8);
static_assert(offsetof(FILTER_PROC_INFO, w) == 12);
static_assert(offsetof(FILTER_PROC_INFO, h) == 16);
static_assert(offsetof(FILTER_PROC_INFO, max_w) == 20);
static_assert(offsetof(FILTER_PROC_INFO, max_h) == 24);
static_assert(offsetof(FILTER_PROC_INFO, frame) == 28);
static_assert(offsetof(FILTER_PROC_INFO, frame_n) == 32);
static_assert(offsetof(FILTER_PROC_INFO, org_w) == 36);
static_assert(offsetof(FILTER_PROC_INFO, org_h) == 40);
static_assert(offsetof(FILTER_PROC_INFO, audiop) == 44);
static_assert(offsetof(FILTER_PROC_INFO, audio_n) == 48);
static_assert(offsetof(FILTER_PROC_INFO, audio_ch) == 52);
static_assert(offsetof(FILTER_PROC_INFO, pixelp) == 56);
static_assert(offsetof(FILTER_PROC_INFO, editp) == 60);
static_assert(offsetof(FILTER_PROC_INFO, yc_size) == 64);
static_assert(offsetof(FILTER_PROC_INFO, line_size) == 68);
static_assert(offsetof(FILTER_PROC_INFO, reserve) == 72);

// 12 members and 4 reserved ones of 4 bytes each. A helper writes through the filter's pointer, so
// a larger record here would overwrite whatever follows the filter's own 64 bytes.
static_assert(sizeof(FILE_INFO) == 64);
static_assert(offsetof(FILE_INFO, flag) == 0);
static_assert(offsetof(FILE_INFO, name) == 4);
static_assert(offsetof(FILE_INFO, w) == 8);
static_assert(offsetof(FILE_INFO, h) == 12);
static_assert(offsetof(FILE_INFO, video_rate) == 16);
static_assert(offsetof(FILE_INFO, video_scale) == 20);
static_assert(offsetof(FILE_INFO, audio_rate) == 24);
static_assert(offsetof(FILE_INFO, audio_ch) == 28);
static_assert(offsetof(FILE_INFO, frame_n) == 32);
static_assert(offsetof(FILE_INFO, video_decode_format) == 36);
static_assert(offsetof(FILE_INFO, video_decode_bit) == 40);
static_assert(offsetof(FILE_INFO, audio_n) == 44);
static_assert(offsetof(FILE_INFO, reserve) == 48);

static_assert(sizeof(SYS_INFO) == 76);
static_assert(offsetof(SYS_INFO, flag) == 0);
static_assert(offsetof(SYS_INFO, info) == 4);
static_assert(offsetof(SYS_INFO, filter_n) == 8);
static_assert(offsetof(SYS_INFO, min_w) == 12);
static_assert(offsetof(SYS_INFO, min_h) == 16);
static_assert(offsetof(SYS_INFO, max_w) == 20);
static_assert(offsetof(SYS_INFO, max_h) == 24);
static_assert(offsetof(SYS_INFO, max_frame) == 28);
static_assert(offsetof(SYS_INFO, edit_name) == 32);
static_assert(offsetof(SYS_INFO, project_name) == 36);
static_assert(offsetof(SYS_INFO, output_name) == 40);
static_assert(offsetof(SYS_INFO, vram_w) == 44);
static_assert(offsetof(SYS_INFO, vram_h) == 48);
static_assert(offsetof(SYS_INFO, vram_yc_size) == 52);
static_assert(offsetof(SYS_INFO, vram_line_size) == 56);
static_assert(offsetof(SYS_INFO, hfont) == 60);
static_assert(offsetof(SYS_INFO, build) == 64);
static_assert(offsetof(SYS_INFO, reserve) == 68);

// 7 named members and 9 reserved ones: 28 + 36 = 64.
static_assert(sizeof(FRAME_STATUS) == 64);
static_assert(offsetof(FRAME_STATUS, video) == 0);
static_assert(offsetof(FRAME_STATUS, audio) == 4);
static_assert(offsetof(FRAME_STATUS, inter) == 8);
static_assert(offsetof(FRAME_STATUS, index24fps) == 12);
static_assert(offsetof(FRAME_STATUS, config) == 16);
static_assert(offsetof(FRAME_STATUS, vcm) == 20);
static_assert(offsetof(FRAME_STATUS, edit_flag) == 24);
static_assert(offsetof(FRAME_STATUS, reserve) == 28);

// 80 slots of 4 bytes. An entry's offset divided by 4 is its index in the table: rgb2yc at 120 is
// index 30. A new entry can only take the place of a reserved slot at the end, with `reserve`
// shortened to match, so that this size and the offsets before it stay the same.
static_assert(sizeof(EXFUNC) == 320);
static_assert(offsetof(EXFUNC, get_ycp_ofs) == 0);
static_assert(offsetof(EXFUNC, get_ycp) == 4);
static_assert(offsetof(EXFUNC, get_pixelp) == 8);
static_assert(offsetof(EXFUNC, get_audio) == 12);
static_assert(offsetof(EXFUNC, is_editing) == 16);
static_assert(offsetof(EXFUNC, is_saving) == 20);
static_assert(offsetof(EXFUNC, get_frame) == 24);
static_assert(offsetof(EXFUNC, get_frame_n) == 28);
static_assert(offsetof(EXFUNC, get_frame_size) == 32);
static_assert(offsetof(EXFUNC, set_frame) == 36);
static_assert(offsetof(EXFUNC, set_frame_n) == 40);
static_assert(offsetof(EXFUNC, copy_frame) == 44);
static_assert(offsetof(EXFUNC, copy_video) == 48);
static_assert(offsetof(EXFUNC, copy_audio) == 52);
static_assert(offsetof(EXFUNC, copy_clip) == 56);
static_assert(offsetof(EXFUNC, paste_clip) == 60);
static_assert(offsetof(EXFUNC, get_frame_status) == 64);
static_assert(offsetof(EXFUNC, set_frame_status) == 68);
static_assert(offsetof(EXFUNC, is_saveframe) == 72);
static_assert(offsetof(EXFUNC, is_keyframe) == 76);
static_assert(offsetof(EXFUNC, is_recompress) == 80);
static_assert(offsetof(EXFUNC, filter_window_update) == 84);
static_assert(offsetof(EXFUNC, is_filter_window_disp) == 88);
static_assert(offsetof(EXFUNC, get_file_info) == 92);
static_assert(offsetof(EXFUNC, get_config_name) == 96);
static_assert(offsetof(EXFUNC, is_filter_active) == 100);
static_assert(offsetof(EXFUNC, get_pixel_filtered) == 104);
static_assert(offsetof(EXFUNC, get_audio_filtered) == 108);
static_assert(offsetof(EXFUNC, get_select_frame) == 112);
static_assert(offsetof(EXFUNC, set_select_frame) == 116);
static_assert(offsetof(EXFUNC, rgb2yc) == 120);
static_assert(offsetof(EXFUNC, yc2rgb) == 124);
static_assert(offsetof(EXFUNC, dlg_get_load_name) == 128);
static_assert(offsetof(EXFUNC, dlg_get_save_name) == 132);
static_assert(offsetof(EXFUNC, ini_load_int) == 136);
static_assert(offsetof(EXFUNC, ini_save_int) == 140);
static_assert(offsetof(EXFUNC, ini_load_str) == 144);
static_assert(offsetof(EXFUNC, ini_save_str) == 148);
static_assert(offsetof(EXFUNC, get_source_file_info) == 152);
static_assert(offsetof(EXFUNC, get_source_video_number) == 156);
static_assert(offsetof(EXFUNC, get_sys_info) == 160);
static_assert(offsetof(EXFUNC, get_filterp) == 164);
static_assert(offsetof(EXFUNC, get_ycp_filtering) == 168);
static_assert(offsetof(EXFUNC, get_audio_filtering) == 172);
static_assert(offsetof(EXFUNC, set_ycp_filtering_cache_size) == 176);
static_assert(offsetof(EXFUNC, get_ycp_filtering_cache) == 180);
static_assert(offsetof(EXFUNC, get_ycp_source_cache) == 184);
static_assert(offsetof(EXFUNC, get_disp_pixelp) == 188);
static_assert(offsetof(EXFUNC, get_pixel_source) == 192);
static_assert(offsetof(EXFUNC, get_pixel_filtered_ex) == 196);
static_assert(offsetof(EXFUNC, get_ycp_filtering_cache_ex) == 200);
static_assert(offsetof(EXFUNC, exec_multi_thread_func) == 204);
static_assert(offsetof(EXFUNC, create_yc) == 208);
static_assert(offsetof(EXFUNC, delete_yc) == 212);
static_assert(offsetof(EXFUNC, load_image) == 216);
static_assert(offsetof(EXFUNC, resize_yc) == 220);
static_assert(offsetof(EXFUNC, copy_yc) == 224);
static_assert(offsetof(EXFUNC, draw_text) == 228);
static_assert(offsetof(EXFUNC, avi_file_open) == 232);
static_assert(offsetof(EXFUNC, avi_file_close) == 236);
static_assert(offsetof(EXFUNC, avi_file_read_video) == 240);
static_assert(offsetof(EXFUNC, avi_file_read_audio) == 244);
static_assert(offsetof(EXFUNC, avi_file_get_video_pixelp) == 248);
static_assert(offsetof(EXFUNC, get_avi_file_filter) == 252);
static_assert(offsetof(EXFUNC, avi_file_read_audio_sample) == 256);
static_assert(offsetof(EXFUNC, avi_file_set_audio_sample_rate) == 260);
static_assert(offsetof(EXFUNC, get_frame_status_table) == 264);
static_assert(offsetof(EXFUNC, set_undo) == 268);
static_assert(offsetof(EXFUNC, add_menu_item) == 272);
static_assert(offsetof(EXFUNC, edit_open) == 276);
static_assert(offsetof(EXFUNC, edit_close) == 280);
static_assert(offsetof(EXFUNC, edit_output) == 284);
static_assert(offsetof(EXFUNC, set_config) == 288);
static_assert(offsetof(EXFUNC, create_shared_mem) == 292);
static_assert(offsetof(EXFUNC, get_shared_mem) == 296);
static_assert(offsetof(EXFUNC, delete_shared_mem) == 300);
static_assert(offsetof(EXFUNC, reserve) == 304);
#endif

}  // namespace kestrom::aviutl::plugins::abi
