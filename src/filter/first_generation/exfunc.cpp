// The helper table handed to first-generation filters. Every entry is a
// callable function: a null entry is a crash in a filter that calls it, and
// filters call them without checking. What each one does outside the
// editor:
//
//   entry                          answer
//   get_ycp_ofs, get_ycp,          source frame n (+ofs), brought into the clip, as
//   get_ycp_source_cache           YC48 rows of the library's pitch (cached)
//   get_ycp_filtering              the same: no filter runs before this one
//   get_pixelp, get_pixel_source   source frame as a bottom-up 24-bit DIB (get_pixel_source:
//                                  format 0 only; other formats FALSE)
//   get_frame, get_frame_n         the caller's frame and frame count
//   get_frame_size                 the size of the frames before this filter
//   set_frame, set_frame_n         nothing moves: the current value
//   is_editing / is_saving         TRUE (a clip is open) / FALSE (no save runs)
//   get_file_info,                 the clip as the caller describes it (one video
//   get_source_file_info (id 0)    source, no name); other ids FALSE
//   get_source_video_number        source 0, frame n
//   get_frame_status               frame n plain (no flags, no interlace setting)
//   get_frame_status_table         a zero byte a frame
//   get_select_frame               the whole clip
//   is_saveframe, is_keyframe      TRUE (every frame is kept and stands alone)
//   filter_window_update           re-reads ranges and names, TRUE
//   is_filter_window_disp          whether the settings window is shown
//   is_filter_active               the filter's on/off state
//   get_config_name                "" (no profiles)
//   get_sys_info                   the library's limits, name and fonts
//   get_filterp                    the live filter objects, in the order they loaded
//   rgb2yc / yc2rgb                the editor's formulas
//   dlg_get_load_name / _save_name the system file dialogs, owned by the caller's window
//   ini_load_* / ini_save_*        the filter's per-user settings file
//   set_ycp_filtering_cache_size,  a cache of source frames in the width the
//   get_ycp_filtering_cache(_ex)   filter asked for
//   exec_multi_thread_func         every usable processor, each id once
//   create_yc / delete_yc          a zeroed buffer of the library's pitch
//   resize_yc / copy_yc            on those buffers, clipped
//   set_undo                       TRUE (nothing to undo)
//   draw_text                      draws nothing, measures 0 x 0
//   get_avi_file_filter            an empty filter list
//   everything else (audio, the   FALSE, 0 or null: copy_*, paste_clip, set_frame_status,
//   editor's edit and files)       is_recompress, get_pixel_filtered(_ex), get_audio*,
//                                  get_disp_pixelp, set_select_frame, load_image,
//                                  avi_file_*, add_menu_item, edit_*, set_config and
//                                  the shared-memory helpers

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "filter/first_generation/edit_state.hpp"
#include "filter/first_generation/filter_ini.hpp"
#include "filter/first_generation/frame_limits.hpp"
#include "filter/first_generation/multi_thread.hpp"
#include "filter/first_generation/yc_image_ops.hpp"
#include "pixels/bgr_to_yc48_rows.hpp"
#include "pixels/yc48_to_bgra_rows.hpp"

namespace kestrom::aviutl::plugins::filter::first_generation {
namespace {

// The live states, in the order they were registered.
std::mutex g_statesMutex;
// The vector is allocated once and never freed, so a filter object that unregisters, or a helper
// that looks up a handle, while the process shuts down still finds it alive. Callers hold
// g_statesMutex for as long as they use the reference.
std::vector<EditState*>& States() {
    static auto* states = new std::vector<EditState*>();
    return *states;
}

// Buffers of create_yc, by address.
std::mutex g_buffersMutex;
// Never freed either, for the same reason. The key is the buffer's own pixel address, the one
// thing delete_yc is given; callers hold g_buffersMutex.
std::map<abi::PIXEL_YC*, YcBuffer>& Buffers() {
    static auto* buffers = new std::map<abi::PIXEL_YC*, YcBuffer>();
    return *buffers;
}

// The ini string helpers are not told the buffer's size; filters hand
// path-sized buffers.
constexpr std::size_t kIniStringCapacity = MAX_PATH;

// One shared answer for the helpers that return or fill in an empty text. The second NUL lets it
// also end a list of NUL-terminated strings, as get_avi_file_filter needs.
char g_emptyText[2] = {0, 0};
// The file dialogs are not told which filter asks: the window the caller
// last gave (ShowConfig's owner) owns them.
std::atomic<HWND> g_dialogOwner{nullptr};
char g_libraryName[] = "kestrom.aviutl.plugins";

// The handle is only compared with the registered addresses, so a stale one gives null without
// being dereferenced.
EditState* State(void* editp) noexcept { return FindEditState(editp); }

// The state of `fp` where it has a settings file (never the system's own
// ini files, which an empty path would reach).
EditState* IniState(abi::FILTER* fp) noexcept {
    // An unknown filter and a state without a path both end as null, which the ini entries answer
    // with the caller's default number or FALSE.
    EditState* s = FindEditStateByFilter(fp);
    return s != nullptr && !s->iniPath.empty() ? s : nullptr;
}

// resize_yc and copy_yc receive bare pointers, so the size is taken from the current limits. A
// buffer passed to them must therefore be laid out like create_yc's: rows of maxWidth pixels,
// maxHeight of them.
YcImage LimitsImage(abi::PIXEL_YC* pixels) noexcept {
    const FrameLimits limits = CurrentFrameLimits();
    return YcImage{pixels, limits.maxWidth, limits.maxHeight};
}

// The common path of get_ycp, get_ycp_filtering and get_ycp_source_cache. Only the sum reaches the
// sources: n = 10 with ofs = -1 asks for frame 9. No range test is made here, so bringing the
// number into the clip is left to SourceFrames.
void* KESTROM_CDECL GetYcpOfs(void* editp, int n, int ofs) {
    EditState* s = State(editp);
    return s != nullptr ? s->sources.Yc48(n + ofs) : nullptr;
}
void* KESTROM_CDECL GetYcp(void* editp, int n) { return GetYcpOfs(editp, n, 0); }
void* KESTROM_CDECL GetPixelp(void* editp, int n) {
    EditState* s = State(editp);
    if (s == nullptr) return nullptr;
    // An empty image becomes null, so the filter has one failure value to test. The cast only fits
    // the helper's untyped return; the pixels still belong to the state's sources.
    const auto dib = s->sources.Dib24(n);
    return dib.empty() ? nullptr : const_cast<std::uint8_t*>(dib.data());
}
int KESTROM_CDECL GetAudio(void*, int, void*) { return 0; }
// Being registered is the whole test, so a stale handle answers FALSE. is_saveframe, is_keyframe
// and set_undo rest on the same test.
BOOL KESTROM_CDECL IsEditing(void* editp) { return State(editp) != nullptr; }
BOOL KESTROM_CDECL IsSaving(void* editp) {
    EditState* s = State(editp);
    return s != nullptr && s->saving;
}
int KESTROM_CDECL GetFrame(void* editp) {
    EditState* s = State(editp);
    return s != nullptr ? s->frame : 0;
}
int KESTROM_CDECL GetFrameN(void* editp) {
    EditState* s = State(editp);
    return s != nullptr ? s->frameCount : 0;
}
BOOL KESTROM_CDECL GetFrameSize(void* editp, int* w, int* h) {
    EditState* s = State(editp);
    // Both outputs are required, and neither is written when the call fails.
    if (s == nullptr || w == nullptr || h == nullptr) return FALSE;
    *w = s->frameWidth;
    *h = s->frameHeight;
    return TRUE;
}
// The requested position is ignored. Going through the getter also gives an unknown handle the
// getter's 0.
int KESTROM_CDECL SetFrame(void* editp, int) { return GetFrame(editp); }
int KESTROM_CDECL SetFrameN(void* editp, int) { return GetFrameN(editp); }
BOOL KESTROM_CDECL CopyFrame(void*, int, int) { return FALSE; }
BOOL KESTROM_CDECL CopyClip(HWND, void*, int, int) { return FALSE; }
BOOL KESTROM_CDECL PasteClip(HWND, void*, int) { return FALSE; }
BOOL KESTROM_CDECL GetFrameStatus(void* editp, int n, abi::FRAME_STATUS* fsp) {
    EditState* s = State(editp);
    // The last valid number is frameCount - 1: in a clip of 10 frames, 9 is answered and 10 is
    // refused, with the caller's structure left untouched.
    if (s == nullptr || fsp == nullptr || n < 0 || n >= s->frameCount) return FALSE;
    *fsp = abi::FRAME_STATUS{};
    // Nothing has been cut or moved, so a frame's picture and sound both come from its own number.
    fsp->video = n;
    fsp->audio = n;
    return TRUE;
}
BOOL KESTROM_CDECL SetFrameStatus(void*, int, abi::FRAME_STATUS*) { return FALSE; }
BOOL KESTROM_CDECL IsSaveFrame(void* editp, int) { return State(editp) != nullptr; }
BOOL KESTROM_CDECL IsRecompress(void*, int) { return FALSE; }
BOOL KESTROM_CDECL FilterWindowUpdate(abi::FILTER* fp) {
    EditState* s = FindEditStateByFilter(fp);
    if (s == nullptr) return FALSE;
    // The callback may be unset, and calling an empty std::function throws. The answer is TRUE
    // either way, since the filter itself was found.
    if (s->windowUpdate) s->windowUpdate();
    return TRUE;
}
BOOL KESTROM_CDECL IsFilterWindowDisp(abi::FILTER* fp) {
    EditState* s = FindEditStateByFilter(fp);
    return s != nullptr && s->windowShown;
}
void FillFileInfo(const EditState& s, abi::FILE_INFO& info) {
    // Clearing the whole structure first makes every member not assigned below read as zero
    // instead of what the caller's memory held.
    info = abi::FILE_INFO{};
    info.flag = 1;
    info.name = g_emptyText;
    // This is the size before this filter, the same one get_frame_size reports.
    info.w = s.frameWidth;
    info.h = s.frameHeight;
    info.video_rate = s.rate;
    info.video_scale = s.scale;
    info.frame_n = s.frameCount;
    // Format and depth describe what get_pixelp and get_pixel_source hand out, so they must change
    // together with Dib24.
    info.video_decode_format = 0;  // BI_RGB
    info.video_decode_bit = 24;
}
BOOL KESTROM_CDECL GetFileInfo(void* editp, abi::FILE_INFO* fip) {
    EditState* s = State(editp);
    if (s == nullptr || fip == nullptr) return FALSE;
    FillFileInfo(*s, *fip);
    return TRUE;
}
LPSTR KESTROM_CDECL GetConfigName(void*, int) { return g_emptyText; }
BOOL KESTROM_CDECL IsFilterActive(abi::FILTER* fp) {
    EditState* s = FindEditStateByFilter(fp);
    return s != nullptr && s->active;
}
BOOL KESTROM_CDECL GetPixelFiltered(void*, int, void*, int*, int*) { return FALSE; }
int KESTROM_CDECL GetAudioFiltered(void*, int, void*) { return 0; }
BOOL KESTROM_CDECL GetSelectFrame(void* editp, int* start, int* end) {
    EditState* s = State(editp);
    // The end is inclusive: 100 frames give 0 to 99. The std::max below keeps it at 0 when the
    // count is 0.
    if (s == nullptr || start == nullptr || end == nullptr) return FALSE;
    *start = 0;
    *end = std::max(s->frameCount - 1, 0);
    return TRUE;
}
BOOL KESTROM_CDECL SetSelectFrame(void*, int, int) { return FALSE; }

// Allowed inside multi-threaded functions: no lock, no allocation.
BOOL KESTROM_CDECL Rgb2Yc(abi::PIXEL_YC* ycp, abi::PIXEL* pixelp, int n) {
    // A negative count is refused before it reaches the row kernel.
    if (ycp == nullptr || pixelp == nullptr || n < 0) return FALSE;
    kernels::BgrToYc48RowReference(reinterpret_cast<const std::uint8_t*>(pixelp), reinterpret_cast<std::uint8_t*>(ycp),
                                   n);
    return TRUE;
}
BOOL KESTROM_CDECL Yc2Rgb(abi::PIXEL* pixelp, abi::PIXEL_YC* ycp, int n) {
    if (ycp == nullptr || pixelp == nullptr || n < 0) return FALSE;
    // The kernel writes four bytes a pixel while the filter's pixels take three, so the row goes
    // through a small stack buffer in pieces and needs no allocation. With n = 150 the pieces are
    // 64, 64 and 22 pixels.
    constexpr int kChunk = 64;
    std::uint8_t bgra[kChunk * 4];
    auto* src = reinterpret_cast<const std::uint8_t*>(ycp);
    auto* dst = reinterpret_cast<std::uint8_t*>(pixelp);
    for (int x = 0; x < n; x += kChunk) {
        const int count = std::min(kChunk, n - x);
        // A YC48 pixel is three 16-bit values, hence 6 bytes: the second piece, at x = 64, reads
        // from byte 384 and is written from byte 192.
        kernels::Yc48RowReference(src + static_cast<std::size_t>(x) * 6, bgra, count);
        // Copies blue, green and red and drops the fourth byte. Copying four would run one byte
        // past the end of the filter's row at the last pixel.
        for (int i = 0; i < count; ++i) std::memcpy(dst + static_cast<std::size_t>(x + i) * 3, bgra + i * 4, 3);
    }
    return TRUE;
}

// The ANSI file dialog into the filter's MAX_PATH buffer; `filter` is the
// dialog's list of pairs, each NUL-terminated.
BOOL FileDialog(LPSTR name, LPSTR filter, LPSTR def, bool save) {
    if (name == nullptr) return FALSE;
    // The dialog works on a local buffer, so the filter's own text stays as it was when the user
    // cancels.
    char buffer[MAX_PATH] = {};
    if (def != nullptr) {
        // At most MAX_PATH - 1 bytes go into a zeroed buffer, so the last byte stays NUL even when
        // the default is too long and gets cut.
        std::strncpy(buffer, def, MAX_PATH - 1);
    }
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = g_dialogOwner.load();
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = MAX_PATH;
    // Saving asks before replacing an existing file; loading accepts only names that exist.
    dialog.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? ::GetSaveFileNameA(&dialog) : ::GetOpenFileNameA(&dialog);
    // Cancelling and a dialog error look the same to the filter: FALSE, with nothing written.
    if (!chosen) return FALSE;
    // The full MAX_PATH bytes are copied whatever the length of the name, so the filter's buffer
    // must really be that large.
    std::memcpy(name, buffer, MAX_PATH);
    return TRUE;
}
BOOL KESTROM_CDECL DlgGetLoadName(LPSTR name, LPSTR filter, LPSTR def) { return FileDialog(name, filter, def, false); }
BOOL KESTROM_CDECL DlgGetSaveName(LPSTR name, LPSTR filter, LPSTR def) { return FileDialog(name, filter, def, true); }

int KESTROM_CDECL IniLoadIntEntry(abi::FILTER* fp, LPSTR key, int n) {
    EditState* s = IniState(fp);
    // Without a settings file the caller's default comes back, just as for a key that was never
    // saved.
    return s != nullptr ? IniLoadInt(s->iniPath, s->iniSection, key, n) : n;
}
int KESTROM_CDECL IniSaveIntEntry(abi::FILTER* fp, LPSTR key, int n) {
    EditState* s = IniState(fp);
    return s != nullptr && IniSaveInt(s->iniPath, s->iniSection, key, n) ? TRUE : FALSE;
}
BOOL KESTROM_CDECL IniLoadStrEntry(abi::FILTER* fp, LPSTR key, LPSTR str, LPSTR def) {
    EditState* s = IniState(fp);
    // Here the filter's buffer is not touched, not even with def. Once a state is found,
    // IniLoadString fills in def itself for a missing key and the answer is TRUE.
    if (s == nullptr) return FALSE;
    return IniLoadString(s->iniPath, s->iniSection, key, str, kIniStringCapacity, def) ? TRUE : FALSE;
}
BOOL KESTROM_CDECL IniSaveStrEntry(abi::FILTER* fp, LPSTR key, LPSTR str) {
    EditState* s = IniState(fp);
    return s != nullptr && IniSaveString(s->iniPath, s->iniSection, key, str) ? TRUE : FALSE;
}
BOOL KESTROM_CDECL GetSourceFileInfo(void* editp, abi::FILE_INFO* fip, int id) {
    // The clip counts as one source, so only id 0 exists and it has the same description as the
    // clip.
    return id == 0 ? GetFileInfo(editp, fip) : FALSE;
}
BOOL KESTROM_CDECL GetSourceVideoNumber(void* editp, int n, int* id, int* number) {
    EditState* s = State(editp);
    // The same range rule as get_frame_status: n runs from 0 to frameCount - 1.
    if (s == nullptr || id == nullptr || number == nullptr || n < 0 || n >= s->frameCount) return FALSE;
    *id = 0;
    *number = n;
    return TRUE;
}
BOOL KESTROM_CDECL GetSysInfo(void* editp, abi::SYS_INFO* sip) {
    // Only the output pointer is required. With an unknown handle the limits are still reported,
    // and just the edit flag is left out.
    if (sip == nullptr) return FALSE;
    const FrameLimits limits = CurrentFrameLimits();
    *sip = abi::SYS_INFO{};
    sip->flag = (State(editp) != nullptr ? abi::kSysInfoFlagEdit : 0) | abi::kSysInfoFlagUseSse |
                abi::kSysInfoFlagUseSse2;
    sip->info = g_libraryName;
    {
        // The lock covers only the count. FindEditState takes the same non-recursive mutex, so a
        // State() call inside this block would lock up the thread.
        std::lock_guard lock(g_statesMutex);
        sip->filter_n = static_cast<std::int32_t>(States().size());
    }
    sip->min_w = kMinImageSize;
    sip->min_h = kMinImageSize;
    sip->max_w = limits.maxWidth;
    sip->max_h = limits.maxHeight;
    // The largest signed 32-bit value: the library sets no frame limit of its own.
    sip->max_frame = 0x7FFFFFFF;
    sip->edit_name = g_emptyText;
    sip->project_name = g_emptyText;
    sip->output_name = g_emptyText;
    // The frame memory is described with the same limits that create_yc allocates by and
    // LimitsImage assumes. Filters step through rows by these numbers, so they have to agree.
    sip->vram_w = limits.maxWidth;
    sip->vram_h = limits.maxHeight;
    sip->vram_yc_size = sizeof(abi::PIXEL_YC);
    // Bytes from one row to the next: a maxWidth of 1280 would give 1280 * 6 = 7680.
    sip->vram_line_size = limits.maxWidth * static_cast<std::int32_t>(sizeof(abi::PIXEL_YC));
    // A stock object belongs to the system, so nobody has to delete it.
    sip->hfont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    sip->build = 1;
    return TRUE;
}
abi::FILTER* KESTROM_CDECL GetFilterp(int id) {
    std::lock_guard lock(g_statesMutex);
    auto& states = States();
    // Ids are positions in the registration list, so they are not lasting: when the filter at 0
    // unregisters, the one at 1 becomes 0. A filter can count up until null comes back, or up to
    // filter_n from get_sys_info.
    if (id < 0 || static_cast<std::size_t>(id) >= states.size()) return nullptr;
    return states[static_cast<std::size_t>(id)]->record->fp();
}
void* KESTROM_CDECL GetYcpFiltering(abi::FILTER*, void* editp, int n, void*) { return GetYcpOfs(editp, n, 0); }
int KESTROM_CDECL GetAudioFiltering(abi::FILTER*, void*, int, void*) { return 0; }
BOOL KESTROM_CDECL SetYcpFilteringCacheSize(abi::FILTER* fp, int w, int h, int d, int) {
    EditState* s = FindEditStateByFilter(fp);
    // Zero is accepted and turns the cache off, because FilteringCacheFrame answers null unless
    // all three sizes are positive.
    if (s == nullptr || w < 0 || h < 0 || d < 0) return FALSE;
    FilteringCache& cache = s->filteringCache;
    // Repeating the same sizes keeps the frames, so a filter may call this for every frame it
    // processes. Any change drops them all, since their rows were laid out with the old width;
    // pointers handed out before then are no longer valid.
    if (cache.width != w || cache.height != h || cache.depth != d) {
        cache.frames.clear();
        cache.width = w;
        cache.height = h;
        cache.depth = d;
    }
    return TRUE;
}
abi::PIXEL_YC* FilteringCacheFrame(abi::FILTER* fp, void* editp, int n, int* w, int* h) {
    EditState* s = FindEditStateByFilter(fp);
    // fp and editp must lead to the same state; a filter cannot reach another filter's cache by
    // mixing handles.
    if (s == nullptr || s != State(editp)) return nullptr;
    FilteringCache& cache = s->filteringCache;
    if (cache.width <= 0 || cache.height <= 0 || cache.depth <= 0) return nullptr;
    // Looks for frame n first and makes a copy only on a miss. Even a hit reorders the list, so
    // calls for one filter must not overlap.
    for (auto it = cache.frames.begin(); it != cache.frames.end(); ++it) {
        if (it->frame != n) continue;
        // Moves the list node to the front without copying pixels; the iterator and the pixel
        // address stay valid. This keeps the list ordered by last use, which the eviction below
        // relies on.
        cache.frames.splice(cache.frames.begin(), cache.frames, it);
        if (w != nullptr) *w = it->width;
        if (h != nullptr) *h = it->height;
        return it->pixels.data();
    }
    const abi::PIXEL_YC* source = s->sources.Yc48(n);
    if (source == nullptr) return nullptr;
    // The source rows lie maxWidth pixels apart, the cached rows cache.width apart, so the two
    // sides of the copy step differently.
    const std::int32_t pitch = CurrentFrameLimits().maxWidth;
    // The picture is cut to the cache, not scaled. With a 1280 x 720 cache, a 1920 x 1080 source
    // keeps its top left 1280 x 720, while a 640 x 480 source stays 640 x 480 within rows of 1280.
    const std::int32_t width = std::min(s->sources.Width(), cache.width);
    const std::int32_t height = std::min(s->sources.Height(), cache.height);
    try {
        // The new frame is complete before anything is evicted, so a failed allocation leaves the
        // cached frames as they were. The buffer has the full cache size even for a smaller
        // picture, so the filter can rely on a pitch of cache.width.
        FilteringCache::Frame frame{n, width, height, YcBuffer(cache.width, cache.height)};
        for (std::int32_t y = 0; y < height; ++y) {
            // For a cache width of 640 and a source pitch of 1280, row 2 is read from pixel 2560
            // and written at pixel 1280.
            std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * cache.width,
                        source + static_cast<std::size_t>(y) * pitch, static_cast<std::size_t>(width) * 6);
        }
        // The back holds the frame unused for longest. Depth is at least 1 here, so a full list is
        // never empty. With depth 3, the fourth distinct frame pushes out the one least recently
        // asked for.
        if (cache.frames.size() >= static_cast<std::size_t>(cache.depth)) cache.frames.pop_back();
        cache.frames.push_front(std::move(frame));
    } catch (...) {
        return nullptr;
    }
    if (w != nullptr) *w = width;
    if (h != nullptr) *h = height;
    // The pointer stays good until later misses push this frame out or the cache size changes, so
    // a filter that needs several frames at once must ask for at least that depth.
    return cache.frames.front().pixels.data();
}
void* KESTROM_CDECL GetYcpFilteringCache(abi::FILTER* fp, void* editp, int n) {
    return FilteringCacheFrame(fp, editp, n, nullptr, nullptr);
}
void* KESTROM_CDECL GetYcpSourceCache(void* editp, int n, int ofs) { return GetYcpOfs(editp, n, ofs); }
void* KESTROM_CDECL GetDispPixelp(void*, DWORD) { return nullptr; }
BOOL KESTROM_CDECL GetPixelSource(void* editp, int n, void* pixelp, DWORD format) {
    EditState* s = State(editp);
    if (s == nullptr || pixelp == nullptr || format != 0) return FALSE;
    const auto dib = s->sources.Dib24(n);
    if (dib.empty()) return FALSE;
    // The helper is not told how large the target is; the filter must provide room for the whole
    // image, row padding included.
    std::memcpy(pixelp, dib.data(), dib.size());
    return TRUE;
}
BOOL KESTROM_CDECL GetPixelFilteredEx(void*, int, void*, int*, int*, DWORD) { return FALSE; }
abi::PIXEL_YC* KESTROM_CDECL GetYcpFilteringCacheEx(abi::FILTER* fp, void* editp, int n, int* w, int* h) {
    return FilteringCacheFrame(fp, editp, n, w, h);
}
BOOL KESTROM_CDECL ExecMultiThreadFunc(abi::MultiThreadFunc func, void* param1, void* param2) {
    return ExecMultiThread(func, param1, param2) ? TRUE : FALSE;
}
abi::PIXEL_YC* KESTROM_CDECL CreateYc() {
    try {
        const FrameLimits limits = CurrentFrameLimits();
        // Allocated before the lock is taken, so other threads do not wait on a large allocation.
        YcBuffer buffer(limits.maxWidth, limits.maxHeight);
        abi::PIXEL_YC* pixels = buffer.data();
        std::lock_guard lock(g_buffersMutex);
        // The address was read before the move and serves as the key, which relies on moving a
        // YcBuffer leaving its pixels where they are.
        Buffers().emplace(pixels, std::move(buffer));
        return pixels;
    } catch (...) {
        // No exception may pass into the filter that called through the table, so a failed
        // allocation becomes null.
        return nullptr;
    }
}
void KESTROM_CDECL DeleteYc(abi::PIXEL_YC* ycp) {
    std::lock_guard lock(g_buffersMutex);
    // Erasing the entry frees the pixels. An address that create_yc did not hand out, or one
    // already deleted, matches no entry and nothing happens.
    Buffers().erase(ycp);
}
BOOL KESTROM_CDECL LoadImageEntry(abi::PIXEL_YC*, LPSTR, int*, int*, int) { return FALSE; }
void KESTROM_CDECL ResizeYc(abi::PIXEL_YC* ycp, int w, int h, abi::PIXEL_YC* src, int sx, int sy, int sw, int sh) {
    ResizeYcRectangle(LimitsImage(ycp), w, h, LimitsImage(src), sx, sy, sw, sh);
}
void KESTROM_CDECL CopyYc(abi::PIXEL_YC* ycp, int x, int y, abi::PIXEL_YC* src, int sx, int sy, int sw, int sh,
                          int tr) {
    CopyYcRectangle(LimitsImage(ycp), x, y, LimitsImage(src), sx, sy, sw, sh, tr);
}
void KESTROM_CDECL DrawTextEntry(abi::PIXEL_YC*, int, int, LPSTR, int, int, int, int, HFONT, int* w, int* h) {
    // The sizes are written although nothing is drawn, so a filter that lays out text by them does
    // not read uninitialised values.
    if (w != nullptr) *w = 0;
    if (h != nullptr) *h = 0;
}
void* KESTROM_CDECL AviFileOpen(LPSTR, abi::FILE_INFO*, int) { return nullptr; }
void KESTROM_CDECL AviFileClose(void*) {}
BOOL KESTROM_CDECL AviFileReadVideo(void*, abi::PIXEL_YC*, int) { return FALSE; }
int KESTROM_CDECL AviFileReadAudio(void*, void*, int) { return 0; }
void* KESTROM_CDECL AviFileGetVideoPixelp(void*, int) { return nullptr; }
LPSTR KESTROM_CDECL GetAviFileFilter(int) { return g_emptyText; }
int KESTROM_CDECL AviFileReadAudioSample(void*, int, int, void*) { return 0; }
int KESTROM_CDECL AviFileSetAudioSampleRate(void*, int, int) { return 0; }
BYTE* KESTROM_CDECL GetFrameStatusTable(void* editp, int) {
    EditState* s = State(editp);
    if (s == nullptr) return nullptr;
    // Rebuilt on each call: whatever the filter wrote into the table is gone afterwards, and a
    // longer clip may move the table, so the pointer should be fetched again rather than kept. At
    // least one byte is held, so the pointer is not null even for a count of 0.
    s->frameStatusTable.assign(static_cast<std::size_t>(std::max(s->frameCount, 1)), 0);
    return s->frameStatusTable.data();
}
BOOL KESTROM_CDECL SetUndo(void* editp) { return State(editp) != nullptr; }
BOOL KESTROM_CDECL AddMenuItem(abi::FILTER*, LPSTR, HWND, int, int, int) { return FALSE; }
BOOL KESTROM_CDECL EditOpen(void*, LPSTR, int) { return FALSE; }
BOOL KESTROM_CDECL EditClose(void*) { return FALSE; }
BOOL KESTROM_CDECL EditOutput(void*, LPSTR, int, LPSTR) { return FALSE; }
BOOL KESTROM_CDECL SetConfig(void*, int, LPSTR) { return FALSE; }
void* KESTROM_CDECL CreateSharedMem(int, int, int, void** handle) {
    // Clearing the handle keeps the caller from passing on an uninitialised value later.
    if (handle != nullptr) *handle = nullptr;
    return nullptr;
}
void* KESTROM_CDECL GetSharedMem(int, int, void*) { return nullptr; }
void KESTROM_CDECL DeleteSharedMem(int, void*) {}

}  // namespace

// One owner for the whole process, stored atomically because it can be set on one thread while a
// filter opens a dialog on another.
void SetDialogOwner(HWND owner) noexcept { g_dialogOwner.store(owner); }

// Only the address is kept, and it doubles as the handle: the state must stay where it is and be
// unregistered before it is destroyed. The order of these calls decides the ids of get_filterp.
void RegisterEditState(EditState& state) {
    std::lock_guard lock(g_statesMutex);
    States().push_back(&state);
}

void UnregisterEditState(EditState& state) noexcept {
    std::lock_guard lock(g_statesMutex);
    auto& states = States();
    // Removes each entry with this address and keeps the order of the rest. A state that was not
    // registered changes nothing.
    states.erase(std::remove(states.begin(), states.end(), &state), states.end());
}

// The lock ends with the search while the caller goes on using the result, so a state has to stay
// registered until the helper calls on it have returned.
EditState* FindEditState(void* editp) noexcept {
    if (editp == nullptr) return nullptr;
    std::lock_guard lock(g_statesMutex);
    for (EditState* state : States()) {
        if (state == editp) return state;
    }
    return nullptr;
}

EditState* FindEditStateByFilter(const abi::FILTER* fp) noexcept {
    if (fp == nullptr) return nullptr;
    std::lock_guard lock(g_statesMutex);
    for (EditState* state : States()) {
        // A state whose record is not set yet is passed over, so it can be registered before its
        // filter record exists.
        if (state->record != nullptr && state->record->fp() == fp) return state;
    }
    return nullptr;
}

void FillExfunc(abi::EXFUNC& t) noexcept {
    // Entries not assigned below stay null, so a member added to EXFUNC needs a function here,
    // even if that function only answers FALSE.
    t = abi::EXFUNC{};
    t.get_ycp_ofs = &GetYcpOfs;
    t.get_ycp = &GetYcp;
    t.get_pixelp = &GetPixelp;
    t.get_audio = &GetAudio;
    t.is_editing = &IsEditing;
    t.is_saving = &IsSaving;
    t.get_frame = &GetFrame;
    t.get_frame_n = &GetFrameN;
    t.get_frame_size = &GetFrameSize;
    t.set_frame = &SetFrame;
    t.set_frame_n = &SetFrameN;
    t.copy_frame = &CopyFrame;
    // The three copy entries share one function because they take the same arguments and all
    // refuse.
    t.copy_video = &CopyFrame;
    t.copy_audio = &CopyFrame;
    t.copy_clip = &CopyClip;
    t.paste_clip = &PasteClip;
    t.get_frame_status = &GetFrameStatus;
    t.set_frame_status = &SetFrameStatus;
    t.is_saveframe = &IsSaveFrame;
    // The same function answers both questions, because frames are neither dropped nor dependent
    // on others.
    t.is_keyframe = &IsSaveFrame;
    t.is_recompress = &IsRecompress;
    t.filter_window_update = &FilterWindowUpdate;
    t.is_filter_window_disp = &IsFilterWindowDisp;
    t.get_file_info = &GetFileInfo;
    t.get_config_name = &GetConfigName;
    t.is_filter_active = &IsFilterActive;
    t.get_pixel_filtered = &GetPixelFiltered;
    t.get_audio_filtered = &GetAudioFiltered;
    t.get_select_frame = &GetSelectFrame;
    t.set_select_frame = &SetSelectFrame;
    t.rgb2yc = &Rgb2Yc;
    t.yc2rgb = &Yc2Rgb;
    t.dlg_get_load_name = &DlgGetLoadName;
    t.dlg_get_save_name = &DlgGetSaveName;
    t.ini_load_int = &IniLoadIntEntry;
    t.ini_save_int = &IniSaveIntEntry;
    t.ini_load_str = &IniLoadStrEntry;
    t.ini_save_str = &IniSaveStrEntry;
    t.get_source_file_info = &GetSourceFileInfo;
    t.get_source_video_number = &GetSourceVideoNumber;
    t.get_sys_info = &GetSysInfo;
    t.get_filterp = &GetFilterp;
    t.get_ycp_filtering = &GetYcpFiltering;
    t.get_audio_filtering = &GetAudioFiltering;
    t.set_ycp_filtering_cache_size = &SetYcpFilteringCacheSize;
    t.get_ycp_filtering_cache = &GetYcpFilteringCache;
    t.get_ycp_source_cache = &GetYcpSourceCache;
    t.get_disp_pixelp = &GetDispPixelp;
    t.get_pixel_source = &GetPixelSource;
    t.get_pixel_filtered_ex = &GetPixelFilteredEx;
    t.get_ycp_filtering_cache_ex = &GetYcpFilteringCacheEx;
    t.exec_multi_thread_func = &ExecMultiThreadFunc;
    t.create_yc = &CreateYc;
    t.delete_yc = &DeleteYc;
    t.load_image = &LoadImageEntry;
    t.resize_yc = &ResizeYc;
    t.copy_yc = &CopyYc;
    t.draw_text = &DrawTextEntry;
    t.avi_file_open = &AviFileOpen;
    t.avi_file_close = &AviFileClose;
    t.avi_file_read_video = &AviFileReadVideo;
    t.avi_file_read_audio = &AviFileReadAudio;
    t.avi_file_get_video_pixelp = &AviFileGetVideoPixelp;
    t.get_avi_file_filter = &GetAviFileFilter;
    t.avi_file_read_audio_sample = &AviFileReadAudioSample;
    t.avi_file_set_audio_sample_rate = &AviFileSetAudioSampleRate;
    t.get_frame_status_table = &GetFrameStatusTable;
    t.set_undo = &SetUndo;
    t.add_menu_item = &AddMenuItem;
    t.edit_open = &EditOpen;
    t.edit_close = &EditClose;
    t.edit_output = &EditOutput;
    t.set_config = &SetConfig;
    t.create_shared_mem = &CreateSharedMem;
    t.get_shared_mem = &GetSharedMem;
    t.delete_shared_mem = &DeleteSharedMem;
}

}  // namespace kestrom::aviutl::plugins::filter::first_generation
