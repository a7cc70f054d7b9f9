// A second-generation test filter (64-bit, .auf2) with an item of every
// kind: it inverts the picture when "反転" is on, then scales each channel
// by the percentages of the "倍率" track group, rounding half up; it counts
// its calls in a data item, keeps a userdata per instance, and records
// what it saw (test_filter2_seen.hpp). Its select list is filled in
// InitializePlugin, as real filters do.

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <vector>

#include "plugin_abi/second_generation_filter_abi.hpp"
#include "plugins/test_filter2_seen.hpp"

namespace {

namespace abi2 = kestrom::aviutl::plugins::abi2;
using kestrom::aviutl::plugins::testing::TestFilter2Seen;

// Exercises a host's handling of filter items, per-instance data and the video entry, leaving the
// evidence in gSeen. The item structs are shared state: ProcVideo copies their current values into
// gSeen, probes the record's function members, then transforms the picture and writes it back.
// Create makes the userdata that ProcVideo checks and Destroy frees. InitializePlugin must run
// before the select list is read, because gChoices starts out zeroed. Call counters add up over
// the module's life, while most other fields are overwritten by the next call.
TestFilter2Seen gSeen;

struct Instance {
    std::int64_t effectId;
};

abi2::FILTER_ITEM_CHECK gInvert{L"check", L"反転", false, false};
abi2::FILTER_ITEM_TRACK gRed{L"track2", L"赤", 100, 0, 200, 0.1, nullptr, 1};
abi2::FILTER_ITEM_TRACK gGreen{L"track2", L"緑", 100, 0, 200, 0.1, nullptr, 1};
abi2::FILTER_ITEM_TRACK gBlue{L"track2", L"青", 100, 0, 200, 0.1, nullptr, 1};
// The group keeps its own null-terminated list, so the three colour tracks are reachable through
// gScale and do not appear in gItems themselves.
abi2::FILTER_ITEM_HEAD* gScaleTracks[] = {reinterpret_cast<abi2::FILTER_ITEM_HEAD*>(&gRed),
                                          reinterpret_cast<abi2::FILTER_ITEM_HEAD*>(&gGreen),
                                          reinterpret_cast<abi2::FILTER_ITEM_HEAD*>(&gBlue), nullptr};
abi2::FILTER_ITEM_TRACK_GROUP gScale{L"trackgroup", L"倍率", gScaleTracks};
abi2::FILTER_ITEM_TRACK_LEGACY gLegacy{L"track", L"Legacy", 5, 0, 10, 1};
abi2::FILTER_ITEM_TRACK gFine{L"track2", L"Fine", 0.5, -1, 1, 0.01, L"off", 1};
abi2::FILTER_ITEM_CHECK gSections{L"checksection2", L"Sections", true, false};
abi2::FILTER_ITEM_CHECK gOldSection{L"checksection", L"OldSection", false, false};
abi2::FILTER_ITEM_CHECK gGrow{L"check", L"Grow", false, false};
abi2::FILTER_ITEM_COLOR gColor{L"color", L"色", 0x112233};
// Room for three choices and the entry with a null name that ends the list.
abi2::FILTER_ITEM_SELECT_ITEM gChoices[4] = {};
abi2::FILTER_ITEM_SELECT gMethod{L"select", L"方式", 3, gChoices};
abi2::FILTER_ITEM_FILE gFile{L"file", L"ファイル", L"", L"Images\0*.png;*.bmp\0All\0*.*\0"};
abi2::FILTER_ITEM_STRING gName{L"string", L"名前", L"初期値"};
abi2::FILTER_ITEM_STRING gNote{L"text", L"メモ", L"a\nb"};
abi2::FILTER_ITEM_STRING gFolder{L"folder", L"フォルダ", L""};
// The item carries its own storage: value starts out pointing at default_value in the same object.
// If nothing repoints or changes it, the first successful ProcVideo call records 7 and leaves 8
// behind.
struct DataInt {
    const wchar_t* type = L"data";
    const wchar_t* name = L"Counter";
    void* value = &default_value;
    std::int32_t size = sizeof(std::int32_t);
    std::int32_t default_value = 7;
} gCounter;
abi2::FILTER_ITEM_GROUP gDetails{L"group", L"詳細", true};
void Pressed(abi2::EDIT_SECTION*) {}
abi2::FILTER_ITEM_BUTTON gButton{L"button", L"押す", &Pressed};
abi2::FILTER_ITEM_HEAD gHeading{L"separator", L"見出し"};
abi2::FILTER_ITEM_HEAD gMystery{L"sparkle", L"謎"};
abi2::FILTER_ITEM_GROUP gEnd{L"group", L"", true};

void* gItems[] = {&gInvert, &gScale, &gLegacy, &gFine, &gSections, &gOldSection, &gGrow, &gColor, &gMethod,
                  &gFile, &gName, &gNote, &gFolder, &gCounter, &gDetails, &gButton, &gHeading, &gMystery, &gEnd,
                  nullptr};

// The size counts wide characters including the terminator and must be at least 1. Since wcsncpy
// adds no terminator when the text fills the space, the last slot is set by hand: a 64-character
// field keeps at most 63 characters. A null text is recorded as "(null)", which tells it apart
// from an empty one.
void CopyText(wchar_t* out, std::size_t size, const wchar_t* text) {
    std::wcsncpy(out, text != nullptr ? text : L"(null)", size - 1);
    out[size - 1] = L'\0';
}

// Runs before ProcVideo raises the counter, so data holds the value the call was given. A null
// data pointer is recorded as -1.
void RecordValues() {
    gSeen.tracks[0] = gRed.value;
    gSeen.tracks[1] = gGreen.value;
    gSeen.tracks[2] = gBlue.value;
    gSeen.tracks[3] = gLegacy.value;
    gSeen.tracks[4] = gFine.value;
    gSeen.checks[0] = gInvert.value;
    gSeen.checks[1] = gSections.value;
    gSeen.checks[2] = gOldSection.value;
    gSeen.color = gColor.value;
    gSeen.select = gMethod.value;
    CopyText(gSeen.file, std::size(gSeen.file), gFile.value);
    CopyText(gSeen.string, std::size(gSeen.string), gName.value);
    CopyText(gSeen.text, std::size(gSeen.text), gNote.value);
    CopyText(gSeen.folder, std::size(gSeen.folder), gFolder.value);
    gSeen.dataSize = gCounter.size;
    gSeen.data = gCounter.value != nullptr ? *static_cast<std::int32_t*>(gCounter.value) : -1;
}

// The record declares these entries without their arguments; a plug-in
// calls them with the arguments the editor's headers give.
template <typename To, typename From>
To As(From function) {
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types. The call is valid only if To matches the real signature of the entry.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}

// Counts the null function members and the answers of the entries a host
// without a GPU answers false or null.
void RecordEntries(abi2::FILTER_PROC_VIDEO* video) {
    gSeen.nullEntries = 0;
    const auto* members = reinterpret_cast<void* const*>(video);
    // Reads the record as an array of 8-byte pointers, which holds in a 64-bit build only. It
    // begins past the first 16 bytes and skips the three data pointers, so that just function
    // members are counted; offset 48, for example, is members[6].
    for (std::size_t offset = 16; offset < sizeof(abi2::FILTER_PROC_VIDEO); offset += 8) {
        if (offset == 48 || offset == 56 || offset == 280) continue;  // edit, param, userdata
        if (members[offset / 8] == nullptr) ++gSeen.nullEntries;
    }
    // The calls below go through these members, so one null is enough to stop here. drawingAnswers
    // and editInfoNull then keep what an earlier call left in them.
    if (gSeen.nullEntries != 0) return;
    int answers = 0;
    if (video->get_image_texture2d() != nullptr) ++answers;
    if (video->get_framebuffer_texture2d() != nullptr) ++answers;
    if (video->get_image_object(0, 0) != nullptr) ++answers;
    abi2::OBJECT_IMAGE_PARAM param{};
    if (video->get_output_image_param(nullptr, 0, &param, sizeof param)) ++answers;
    using CreateResource = abi2::PluginBool (*)(const wchar_t*, const abi2::PIXEL_RGBA*, int, int);
    if (As<CreateResource>(video->create_image_resource)(L"resource:0", nullptr, 4, 4)) ++answers;
    using ExecShader = abi2::PluginBool (*)(const wchar_t*, const wchar_t*, const wchar_t**, int, const void*, int,
                                            int, int);
    if (As<ExecShader>(video->exec_pixelshader_file)(L"a.cso", L"object", nullptr, 0, nullptr, 0, 0, 0)) {
        ++answers;
    }
    // Starting from 5 shows whether the host cleared the sizes: a false answer that leaves them
    // untouched still counts as an answer.
    int width = 5, height = 5;
    if (video->get_image_resource_size(L"image:x.png", &width, &height) || width != 0 || height != 0) ++answers;
    using GetTexture = void* (*)(const wchar_t*);
    if (As<GetTexture>(video->get_image_resource_texture2d)(L"image:x.png") != nullptr) ++answers;
    gSeen.drawingAnswers = answers;
    // Becomes 1 only when edit is present and its info is null; a null edit gives 0, as does an
    // info that is set.
    gSeen.editInfoNull = video->edit != nullptr && video->edit->info == nullptr;
}

// Adding 0.5 before floor rounds halves up: 255 at 50 percent is 127.5 and gives 128. The clamp
// comes before the cast because converting an out-of-range double to an integer is undefined; 200
// at 200 percent is 400 and gives 255.
std::uint8_t Scaled(int value, double percent) {
    const double scaled = std::floor(value * percent / 100.0 + 0.5);
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : scaled > 255 ? 255 : scaled);
}

// Everything is recorded before the pixels are touched, so gSeen describes the call even when
// fetching or storing the picture fails. Such a failure returns false and leaves the data item's
// counter alone, although gSeen.calls has already gone up.
abi2::PluginBool ProcVideo(abi2::FILTER_PROC_VIDEO* video) {
    ++gSeen.calls;
    RecordValues();
    const abi2::OBJECT_INFO* object = video->object;
    gSeen.userdataMatched = video->userdata != nullptr &&
                            static_cast<Instance*>(video->userdata)->effectId == object->effect_id;
    gSeen.effectId = object->effect_id;
    gSeen.width = object->width;
    gSeen.height = object->height;
    gSeen.sceneWidth = video->scene->width;
    gSeen.sceneHeight = video->scene->height;
    gSeen.rate = video->scene->rate;
    gSeen.scale = video->scene->scale;
    gSeen.sampleRate = video->scene->sample_rate;
    gSeen.frame = object->frame;
    gSeen.frameTotal = object->frame_total;
    gSeen.objectFlag = object->flag;
    RecordEntries(video);
    // Written and ignored by a host without an output item.
    video->param->x = 10;

    const int width = object->width, height = object->height;
    std::vector<abi2::PIXEL_RGBA> pixels(static_cast<std::size_t>(width) * height);
    if (!video->get_image_data(pixels.data())) return false;
    for (auto& pixel : pixels) {
        // Inverting has to come before scaling, as the order changes the result: 0 inverted is 255
        // and at 50 percent becomes 128, while scaling first would keep 0 and end at 255. Alpha is
        // left as it was.
        if (gInvert.value) {
            pixel.r = static_cast<std::uint8_t>(255 - pixel.r);
            pixel.g = static_cast<std::uint8_t>(255 - pixel.g);
            pixel.b = static_cast<std::uint8_t>(255 - pixel.b);
        }
        pixel.r = Scaled(pixel.r, gRed.value);
        pixel.g = Scaled(pixel.g, gGreen.value);
        pixel.b = Scaled(pixel.b, gBlue.value);
    }
    // Stays -1 when no resize is tried, which sets that case apart from a refusal recorded as 0.
    gSeen.resizeAnswer = -1;
    if (gGrow.value) {
        // One column wider than the picture and not filled from it, since the host's answer is
        // what is wanted. The real picture is stored afterwards at its original size, so that is
        // the last image the host is handed.
        std::vector<abi2::PIXEL_RGBA> grown(static_cast<std::size_t>(width + 1) * height);
        gSeen.resizeAnswer = video->set_image_data(grown.data(), width + 1, height);
    }
    if (!video->set_image_data(pixels.data(), width, height)) return false;
    // Counts the calls in the data item: a write the host keeps.
    if (gCounter.value != nullptr && gCounter.size >= 4) ++*static_cast<std::int32_t*>(gCounter.value);
    return true;
}

// The instance belongs to the caller until it is passed to Destroy. Keeping the effect id inside
// lets ProcVideo and Destroy check that the userdata came back with the right effect.
void* Create(std::int64_t effectId) {
    ++gSeen.creates;
    gSeen.lastCreatedEffect = effectId;
    return new Instance{effectId};
}

// The comparison must precede the delete, because it reads the instance. A null userdata is
// recorded as not matching, and deleting it does nothing.
void Destroy(std::int64_t effectId, void* userdata) {
    ++gSeen.destroys;
    gSeen.lastDestroyedEffect = effectId;
    auto* instance = static_cast<Instance*>(userdata);
    gSeen.destroyedUserdataMatched = instance != nullptr && instance->effectId == effectId;
    delete instance;
}

abi2::FILTER_PLUGIN_TABLE gTable{abi2::kFilterVideo | abi2::kFilterObject | abi2::kFilterUserdata,
                                 L"Test Filter 2",
                                 L"Test",
                                 L"Test Filter 2 version 1.0",
                                 gItems,
                                 &ProcVideo,
                                 nullptr,
                                 &Create,
                                 &Destroy};

}  // namespace

extern "C" {

__declspec(dllexport) abi2::FILTER_PLUGIN_TABLE* GetFilterPluginTable() { return &gTable; }

__declspec(dllexport) std::uint32_t RequiredVersion() {
    ++gSeen.requiredVersionCalls;
    return 2003300;
}

// gMethod already points at gChoices, so filling the array in place is enough. The second members
// are the values of the choices, not positions: gMethod's initial 3 names the third entry, whereas
// index 3 is the terminator.
__declspec(dllexport) bool InitializePlugin(std::uint32_t) {
    ++gSeen.initializeCalls;
    gChoices[0] = {L"速い", 1};
    gChoices[1] = {L"きれい", 5};
    gChoices[2] = {L"普通", 3};
    gChoices[3] = {nullptr, 0};
    return true;
}

// Clearing the first name is enough to make the list read as empty. A later InitializePlugin
// writes all four entries again.
__declspec(dllexport) void UninitializePlugin() {
    ++gSeen.uninitializeCalls;
    gChoices[0] = {nullptr, 0};
}

__declspec(dllexport) TestFilter2Seen* TestFilter2SeenRecord() { return &gSeen; }

}  // extern "C"
