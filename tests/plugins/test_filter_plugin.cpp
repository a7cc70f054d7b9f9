// First-generation test filters, several in one DLL through the list
// export (plugins/test_filter_control.hpp says what each does). Built for
// 32-bit as real .auf files are, and for 64-bit from the same records so
// that the library's backend can be driven on machines that cannot start
// 32-bit code.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "plugin_abi/filter_plugin_abi.hpp"
#include "plugins/test_filter_control.hpp"

using namespace kestrom::aviutl::plugins;
using kestrom::aviutl::plugins::testing::TestFilterControl;

namespace {

// Every filter in this DLL writes to this one zero-initialised record, and TestFilterControl_
// hands out its address. It lives as long as the module stays loaded, and nothing here clears it
// as a whole, so counts and log entries accumulate between jobs.
TestFilterControl g_control{};

// Once 64 entries are stored, further events are dropped and eventCount stays at 64, so the
// earliest events survive and the array is not overrun.
void Log(std::int32_t event, std::int32_t value) {
    if (g_control.eventCount < testing::kMaxLoggedEvents) {
        g_control.events[g_control.eventCount++] = {event, value};
    }
}

bool Aligned(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// Rows are max_w pixels apart, not w, so the visible width can shrink without moving any pixel.
// With max_w 16, x 3 and y 2 the offset is 35. The cast makes the multiplication use pointer
// width.
abi::PIXEL_YC* Pixel(abi::FILTER_PROC_INFO* fpip, abi::PIXEL_YC* base, int x, int y) {
    return base + static_cast<std::ptrdiff_t>(y) * fpip->max_w + x;
}

// --- add Y -----------------------------------------------------------------

char kAddYName[] = "Test add Y";
char kAddYInfo[] = "Test add Y 1.0";
char kAmountName[] = "Amount";
// The FILTER record points straight at these track arrays, so they have to be writable statics:
// AddYWndProc later changes the name and range in place, and the record sees the new values
// without being rebuilt.
char* g_addYTrackNames[] = {kAmountName};
int g_addYTrackDefault[] = {0};
int g_addYTrackStart[] = {-4096};
int g_addYTrackEnd[] = {4096};
char kBypassName[] = "Bypass";
char kPressName[] = "Press";
char* g_addYCheckNames[] = {kBypassName, kPressName};
// Entries run parallel to g_addYCheckNames. Bypass starts at 0, so AddYProc adds its amount until
// the box is set.
int g_addYCheckDefault[] = {0, -1};

// The call data is recorded before the bypass check, so a bypassed frame still raises procCalls
// and refreshes the last values. Only w by h pixels change; the padding up to max_w is left as it
// was.
BOOL __cdecl AddYProc(abi::FILTER* fp, abi::FILTER_PROC_INFO* fpip) {
    ++g_control.procCalls;
    g_control.lastMaxW = fpip->max_w;
    g_control.lastMaxH = fpip->max_h;
    g_control.lastFrame = fpip->frame;
    g_control.lastFrameN = fpip->frame_n;
    g_control.lastLineSize = fpip->line_size;
    g_control.alignedBuffers = Aligned(fpip->ycp_edit) && Aligned(fpip->ycp_temp) && fpip->max_w % 16 == 0;
    if (fp->check[0] != 0) return TRUE;
    const int amount = fp->track[0];
    for (int y = 0; y < fpip->h; ++y) {
        for (int x = 0; x < fpip->w; ++x) Pixel(fpip, fpip->ycp_edit, x, y)->y += static_cast<short>(amount);
    }
    return TRUE;
}

BOOL __cdecl AddYInit(abi::FILTER* fp) {
    // IsWindow is false for a null handle as well as for one that names no existing window, so
    // both cases are logged as the event without a window.
    Log(::IsWindow(fp->hwnd) ? testing::kEventInit : testing::kEventInitNoWindow, 0);
    return TRUE;
}

BOOL __cdecl AddYExit(abi::FILTER*) {
    Log(testing::kEventExit, 0);
    return TRUE;
}

BOOL __cdecl AddYUpdate(abi::FILTER*, int status) {
    Log(testing::kEventUpdate, status);
    return TRUE;
}

char kNarrowName[] = "Amount (narrow)";

BOOL __cdecl AddYWndProc(HWND, UINT message, WPARAM wparam, LPARAM, void*, abi::FILTER* fp) {
    if (message >= abi::kWmFilterUpdate && message <= abi::kWmFilterFileUpdate) {
        Log(testing::kEventMessage, static_cast<std::int32_t>(message));
    } else if (message == WM_COMMAND && wparam >= abi::kMidFilterButton) {
        // WM_COMMAND is 0x0111, so button 1 is logged as 0x01110001. The message in the high word
        // keeps button presses apart from the filter messages, which are logged as plain numbers.
        Log(testing::kEventMessage, static_cast<std::int32_t>(WM_COMMAND * 0x10000 + (wparam - abi::kMidFilterButton)));
        // The button narrows the track, as filters that rewrite their ranges
        // at run time do, and asks for the window to follow.
        g_addYTrackStart[0] = -100;
        g_addYTrackEnd[0] = 100;
        g_addYTrackNames[0] = kNarrowName;
        // The value is lowered before the window is asked to follow, so the update finds value and
        // range already in agreement at the upper end: 250 becomes 100. Nothing here restores the
        // old range or name afterwards.
        if (fp->track[0] > 100) fp->track[0] = 100;
        fp->exfunc->filter_window_update(fp);
    }
    return FALSE;
}

// The empty braces zero the record, so members not set below stay null or 0. This runs while
// g_filters is being initialised, which works because the names and arrays it points to are
// constant-initialised before that.
abi::FILTER MakeAddY() {
    abi::FILTER f{};
    f.name = kAddYName;
    f.information = kAddYInfo;
    f.flag = abi::kFilterFlagExInformation;
    f.track_n = 1;
    f.track_name = g_addYTrackNames;
    f.track_default = g_addYTrackDefault;
    f.track_s = g_addYTrackStart;
    f.track_e = g_addYTrackEnd;
    f.check_n = 2;
    f.check_name = g_addYCheckNames;
    f.check_default = g_addYCheckDefault;
    f.func_proc = &AddYProc;
    f.func_init = &AddYInit;
    f.func_exit = &AddYExit;
    f.func_update = &AddYUpdate;
    f.func_WndProc = &AddYWndProc;
    return f;
}

// --- swap ------------------------------------------------------------------

char kSwapName[] = "Test swap";

BOOL __cdecl SwapProc(abi::FILTER*, abi::FILTER_PROC_INFO* fpip) {
    for (int y = 0; y < fpip->h; ++y) {
        for (int x = 0; x < fpip->w; ++x) {
            abi::PIXEL_YC p = *Pixel(fpip, fpip->ycp_edit, x, y);
            // The copy p is changed, not the source, so ycp_edit keeps its original pixels and
            // ends up as the scratch buffer after the swap.
            p.cb = static_cast<short>(-p.cb);
            *Pixel(fpip, fpip->ycp_temp, x, y) = p;
        }
    }
    // The result sits in the former temp buffer, so the pointers are exchanged inside the caller's
    // record. A caller has to read ycp_edit from fpip again after the call; a pointer it saved
    // earlier leads to the unmodified picture.
    abi::PIXEL_YC* edit = fpip->ycp_edit;
    fpip->ycp_edit = fpip->ycp_temp;
    fpip->ycp_temp = edit;
    return TRUE;
}

// --- half width --------------------------------------------------------------

char kHalfName[] = "Test half width";

BOOL __cdecl HalfProc(abi::FILTER*, abi::FILTER_PROC_INFO* fpip) {
    // Only the width in the record changes. Since max_w stays the same, the rows keep their
    // spacing and no pixel has to be moved. An odd width rounds down: 641 becomes 320.
    fpip->w /= 2;
    return TRUE;
}

// --- neighbours ----------------------------------------------------------------

char kNeighbourName[] = "Test neighbours";

BOOL __cdecl NeighbourProc(abi::FILTER* fp, abi::FILTER_PROC_INFO* fpip) {
    const abi::EXFUNC* ex = fp->exfunc;
    auto* self = static_cast<abi::PIXEL_YC*>(ex->get_ycp_source_cache(fpip->editp, fpip->frame, 0));
    auto* previous = static_cast<abi::PIXEL_YC*>(ex->get_ycp_source_cache(fpip->editp, fpip->frame, -1));
    auto* next = static_cast<abi::PIXEL_YC*>(ex->get_ycp_source_cache(fpip->editp, fpip->frame, 1));
    // All three frames are fetched and checked before anything is written, so a failure leaves
    // ycp_edit untouched.
    if (self == nullptr || previous == nullptr || next == nullptr) return FALSE;
    for (int y = 0; y < fpip->h; ++y) {
        // Copies row by row because only w pixels of each row belong to the picture. Using Pixel
        // for the source as well relies on the cached frame having the same max_w spacing.
        std::memcpy(Pixel(fpip, fpip->ycp_edit, 0, y), Pixel(fpip, self, 0, y),
                    static_cast<std::size_t>(fpip->w) * sizeof(abi::PIXEL_YC));
    }
    // These two writes must follow the copy, which would otherwise overwrite them. Both land in
    // the top row, so the test can tell from pixels 0 and 1 which neighbouring frames were
    // delivered.
    fpip->ycp_edit[0] = previous[0];
    fpip->ycp_edit[1] = next[0];
    return TRUE;
}

// --- threads -------------------------------------------------------------------

char kThreadsName[] = "Test threads";

void __cdecl Band(int id, int num, void* p1, void*) {
    auto* fpip = static_cast<abi::FILTER_PROC_INFO*>(p1);
    if (id >= 0 && id < testing::kMaxThreads) {
        // The atomic add keeps calls that share an id from losing a count. Ids outside the array
        // are not counted, but their band is still processed.
        reinterpret_cast<std::atomic<std::int32_t>*>(&g_control.callsPerThread[id])->fetch_add(1);
    }
    g_control.threadNum = num;
    // Each band ends where the next one starts, so no row is skipped or done twice. For h 10 and
    // num 3 the bands are 0 to 3, 3 to 6 and 6 to 10, end excluded. With more threads than rows
    // some bands are empty.
    const int start = fpip->h * id / num;
    const int end = fpip->h * (id + 1) / num;
    for (int y = start; y < end; ++y) {
        for (int x = 0; x < fpip->w; ++x) Pixel(fpip, fpip->ycp_edit, x, y)->y += 1;
    }
}

BOOL __cdecl ThreadsProc(abi::FILTER* fp, abi::FILTER_PROC_INFO* fpip) {
    // Cleared before the threads start, so the counts describe the latest frame only. A correct
    // run then shows 1 for each id below threadNum.
    std::memset(g_control.callsPerThread, 0, sizeof(g_control.callsPerThread));
    return fp->exfunc->exec_multi_thread_func(&Band, fpip, nullptr);
}

// --- ini -----------------------------------------------------------------------

char kIniName[] = "Test ini";
char kLoadsKey[] = "loads";
char kTextKey[] = "text";
char kTextDefault[] = "none yet";

BOOL __cdecl IniInit(abi::FILTER* fp) {
    const abi::EXFUNC* ex = fp->exfunc;
    // Loading comes before saving, so the record shows what the previous load left behind. A first
    // run reads 0 and "none yet" and stores 1 and "loaded before", which the next run then reads.
    g_control.iniLoads = ex->ini_load_int(fp, kLoadsKey, 0);
    ex->ini_load_str(fp, kTextKey, g_control.iniText, kTextDefault);
    ex->ini_save_int(fp, kLoadsKey, g_control.iniLoads + 1);
    char text[] = "loaded before";
    ex->ini_save_str(fp, kTextKey, text);
    return TRUE;
}

BOOL __cdecl PassProc(abi::FILTER*, abi::FILTER_PROC_INFO*) { return TRUE; }

// --- audio ---------------------------------------------------------------------

char kAudioName[] = "Test audio";

BOOL __cdecl AudioProc(abi::FILTER*, abi::FILTER_PROC_INFO* fpip) {
    // The samples of all channels lie in one array, hence audio_n times audio_ch. Division
    // truncates toward zero, so -3 becomes -1, where a right shift would give -2.
    for (int i = 0; i < fpip->audio_n * fpip->audio_ch; ++i) fpip->audiop[i] = static_cast<short>(fpip->audiop[i] / 2);
    return TRUE;
}

// --- every helper ----------------------------------------------------------------

char kEveryName[] = "Test every helper";

void __cdecl Nothing(int, int, void*, void*) {}

BOOL __cdecl EveryProc(abi::FILTER* fp, abi::FILTER_PROC_INFO* fpip) {
    abi::EXFUNC* ex = fp->exfunc;
    g_control.firstNullHelper = -1;
    // Reads the helper table as an array of pointers up to the reserve member. Dividing by the
    // pointer size gives the right entry count in 32-bit and 64-bit builds alike.
    void** entries = reinterpret_cast<void**>(ex);
    for (std::size_t i = 0; i < offsetof(abi::EXFUNC, reserve) / sizeof(void*); ++i) {
        if (entries[i] == nullptr) {
            g_control.firstNullHelper = static_cast<std::int32_t>(i);
            // Leaves before any helper is called, so helpersCalled keeps its earlier value and
            // firstNullHelper tells the test which slot was empty.
            return FALSE;
        }
    }
    void* ed = fpip->editp;
    const int n = fpip->frame;
    int count = 0;
    int w = 0, h = 0, s = 0, e = 0, id = 0, no = 0;
    static abi::PIXEL pixels[64 * 64 * 2];
    static short audio[48000 * 2];
    abi::FRAME_STATUS status{};
    abi::FILE_INFO info{};
    abi::SYS_INFO sys{};
    char key[] = "every";
    char text[MAX_PATH] = "";
    char def[] = "d";
    char file[] = "missing.bmp";
    // The comma raises count once the helper has returned. The total is published only at the end,
    // so a run that breaks off midway leaves helpersCalled unchanged.
    ex->get_ycp_ofs(ed, n, 0), ++count;
    ex->get_ycp(ed, n), ++count;
    ex->get_pixelp(ed, n), ++count;
    ex->get_audio(ed, n, audio), ++count;
    ex->is_editing(ed), ++count;
    ex->is_saving(ed), ++count;
    ex->get_frame(ed), ++count;
    ex->get_frame_n(ed), ++count;
    ex->get_frame_size(ed, &w, &h), ++count;
    g_control.frameSizeW = w;
    g_control.frameSizeH = h;
    ex->set_frame(ed, n), ++count;
    // Writes back the frame count just read, as the neighbouring setters do with the frame, status
    // and selection, so that the setters run without asking for a different state.
    ex->set_frame_n(ed, ex->get_frame_n(ed)), ++count;
    ex->copy_frame(ed, 0, 0), ++count;
    ex->copy_video(ed, 0, 0), ++count;
    ex->copy_audio(ed, 0, 0), ++count;
    ex->copy_clip(fp->hwnd, pixels, 1, 1), ++count;
    ex->paste_clip(fp->hwnd, ed, n), ++count;
    ex->get_frame_status(ed, n, &status), ++count;
    ex->set_frame_status(ed, n, &status), ++count;
    ex->is_saveframe(ed, n), ++count;
    ex->is_keyframe(ed, n), ++count;
    ex->is_recompress(ed, n), ++count;
    ex->filter_window_update(fp), ++count;
    ex->is_filter_window_disp(fp), ++count;
    ex->get_file_info(ed, &info), ++count;
    ex->get_config_name(ed, 0), ++count;
    ex->is_filter_active(fp), ++count;
    ex->get_pixel_filtered(ed, n, nullptr, &w, &h), ++count;
    ex->get_audio_filtered(ed, n, nullptr), ++count;
    ex->get_select_frame(ed, &s, &e), ++count;
    ex->set_select_frame(ed, s, e), ++count;
    abi::PIXEL_YC yc[4] = {};
    ex->rgb2yc(yc, pixels, 4), ++count;
    ex->yc2rgb(pixels, yc, 4), ++count;
    // The file dialogs are modal: the test counts them as present only.
    count += 2;
    ex->ini_load_int(fp, key, 0), ++count;
    ex->ini_save_int(fp, key, 1), ++count;
    ex->ini_load_str(fp, key, text, def), ++count;
    ex->ini_save_str(fp, key, def), ++count;
    ex->get_source_file_info(ed, &info, 0), ++count;
    ex->get_source_video_number(ed, n, &id, &no), ++count;
    ex->get_sys_info(ed, &sys), ++count;
    g_control.sysMaxW = sys.max_w;
    g_control.sysMaxH = sys.max_h;
    ex->get_filterp(0), ++count;
    ex->get_ycp_filtering(fp, ed, n, nullptr), ++count;
    ex->get_audio_filtering(fp, ed, n, nullptr), ++count;
    // Sets up the cache at the current picture size before the next call asks it for frame n.
    ex->set_ycp_filtering_cache_size(fp, fpip->w, fpip->h, 2, 0), ++count;
    ex->get_ycp_filtering_cache(fp, ed, n), ++count;
    ex->get_ycp_source_cache(ed, n, 0), ++count;
    ex->get_disp_pixelp(ed, 0), ++count;
    static std::uint8_t dib[4 * 1024 * 1024];
    // The buffer holds 4194304 bytes, exactly 1024 by 1024 pixels at 4 bytes. A larger picture
    // skips the call, but count still rises, so the expected total does not depend on the picture
    // size.
    if (fpip->w * fpip->h * 4 <= static_cast<int>(sizeof(dib))) ex->get_pixel_source(ed, n, dib, 0);
    ++count;
    ex->get_pixel_filtered_ex(ed, n, nullptr, &w, &h, 0), ++count;
    ex->get_ycp_filtering_cache_ex(fp, ed, n, &w, &h), ++count;
    ex->exec_multi_thread_func(&Nothing, nullptr, nullptr), ++count;
    // This buffer is the target of the resize, copy and text calls below, so delete_yc has to come
    // after them.
    abi::PIXEL_YC* extra = ex->create_yc();
    ++count;
    ex->load_image(nullptr, file, &w, &h, 0), ++count;
    ex->resize_yc(extra, 8, 8, fpip->ycp_edit, 0, 0, fpip->w, fpip->h), ++count;
    ex->copy_yc(extra, 1, 1, fpip->ycp_edit, 0, 0, fpip->w, fpip->h, 2048), ++count;
    ex->draw_text(extra, 0, 0, key, 255, 255, 255, 0, nullptr, &w, &h), ++count;
    ex->delete_yc(extra), ++count;
    void* avi = ex->avi_file_open(file, &info, 0);
    ++count;
    ex->avi_file_read_video(avi, fpip->ycp_temp, 0), ++count;
    ex->avi_file_read_audio(avi, audio, 0), ++count;
    ex->avi_file_get_video_pixelp(avi, 0), ++count;
    ex->get_avi_file_filter(0), ++count;
    ex->avi_file_read_audio_sample(avi, 0, 16, audio), ++count;
    ex->avi_file_set_audio_sample_rate(avi, 48000, 2), ++count;
    ex->avi_file_close(avi), ++count;
    ex->get_frame_status_table(ed, 0), ++count;
    ex->set_undo(ed), ++count;
    ex->add_menu_item(fp, key, fp->hwnd, 1, 0, 0), ++count;
    ex->edit_open(ed, file, 0), ++count;
    ex->edit_close(ed), ++count;
    ex->edit_output(ed, file, 0, nullptr), ++count;
    ex->set_config(ed, 0, key), ++count;
    void* handle = nullptr;
    // Create, get and delete share one handle variable, which create may fill in, so their order
    // matters.
    ex->create_shared_mem(1, 2, 16, &handle), ++count;
    ex->get_shared_mem(1, 2, handle), ++count;
    ex->delete_shared_mem(1, handle), ++count;
    g_control.helpersCalled = count;
    return TRUE;
}

abi::FILTER MakeFilter(char* name, abi::FilterProcFunc proc, std::int32_t flag) {
    abi::FILTER f{};
    f.name = name;
    f.flag = flag;
    f.func_proc = proc;
    return f;
}

// The order must match TestFilterIndex, since the test picks filters by those numbers. The array
// is static, so the addresses stored in g_list stay valid.
abi::FILTER g_filters[testing::kTestFilterCount] = {
    MakeAddY(),
    MakeFilter(kSwapName, &SwapProc, 0),
    MakeFilter(kHalfName, &HalfProc, 0),
    MakeFilter(kNeighbourName, &NeighbourProc, abi::kFilterFlagInterlaceFilter),
    MakeFilter(kThreadsName, &ThreadsProc, 0),
    [] {
        abi::FILTER f = MakeFilter(kIniName, &PassProc, 0);
        f.func_init = &IniInit;
        return f;
    }(),
    MakeFilter(kAudioName, &AudioProc, abi::kFilterFlagAudioFilter),
    MakeFilter(kEveryName, &EveryProc, 0),
};

// The extra slot holds the null pointer that ends the list. A new filter needs its own entry here
// as well as in g_filters and the enum.
abi::FILTER* g_list[testing::kTestFilterCount + 1] = {
    &g_filters[0], &g_filters[1], &g_filters[2], &g_filters[3],
    &g_filters[4], &g_filters[5], &g_filters[6], &g_filters[7], nullptr,
};

}  // namespace

extern "C" {

abi::FILTER** __stdcall GetFilterTableList() { return g_list; }

TestFilterControl* __cdecl TestFilterControl_() { return &g_control; }

}
