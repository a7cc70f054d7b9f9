#pragma once

// The bodies of the filter requests and answers both sides agree on.
//
//   FilterLoad          path, index            -> failure, required, host version, filter count,
//                                                 types, name, info, settings, values
//   FilterNames         path                   -> failure, required, host version, names
//   FilterRelease       -                      -> -
//   FilterProcessImage  values, width, height, -> width, height, data values; the frame (top-down
//                       context; the frame at     BGRA) at data offset 0
//                       data offset 0
//   FilterProcessAudio  values, channels,      -> data values; the samples at data offset 0
//                       sample count, first
//                       sample, context; the
//                       samples (float) at data
//                       offset 0
//
// The values are the caller's side's: it keeps them (reading one costs no
// round trip) and sends them all with each call; the answer hands back the
// data blocks the filter wrote (index, bytes). A frame the section cannot
// hold is answered Refused with the bytes it needs (u64).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bridge/message_body.hpp"
#include "kestrom/aviutl/plugins/filter_plugin.hpp"

namespace kestrom::aviutl::plugins::bridge {

// At most this many settings or choices cross in one message.
inline constexpr std::uint32_t kMaxFilterItems = 4096;
inline constexpr std::uint32_t kMaxFilterChoices = 65536;

inline void PutFilterSetting(BodyWriter& body, const FilterSetting& setting) {
    body.Put(setting.kind).PutText(setting.name);
    body.Put(setting.minimum).Put(setting.maximum).Put(setting.step).Put(setting.defaultValue);
    body.Put(static_cast<std::uint32_t>(setting.choices.size()));
    for (const auto& [name, value] : setting.choices) body.PutText(name).Put(value);
    body.PutText(setting.fileFilter).Put(setting.dataSize);
}

inline FilterSetting GetFilterSetting(BodyReader& body) {
    FilterSetting setting;
    setting.kind = body.Get<FilterSettingKind>();
    if (setting.kind < FilterSettingKind::Track || setting.kind > FilterSettingKind::Unknown) {
        setting.kind = FilterSettingKind::Unknown;
    }
    setting.name = body.GetText();
    setting.minimum = body.Get<double>();
    setting.maximum = body.Get<double>();
    setting.step = body.Get<double>();
    setting.defaultValue = body.Get<double>();
    const auto choices = body.Get<std::uint32_t>();
    for (std::uint32_t i = 0; i < choices && i < kMaxFilterChoices && !body.Failed(); ++i) {
        std::wstring name = body.GetText();
        setting.choices.emplace_back(std::move(name), body.Get<std::int32_t>());
    }
    if (choices > kMaxFilterChoices) body.Fail();
    setting.fileFilter = body.GetText();
    setting.dataSize = body.Get<std::int32_t>();
    return setting;
}

inline void PutFilterValue(BodyWriter& body, const FilterValue& value) {
    body.Put(static_cast<std::uint8_t>(value.index()));
    if (const auto* d = std::get_if<double>(&value)) body.Put(*d);
    else if (const auto* b = std::get_if<bool>(&value)) body.PutBool(*b);
    else if (const auto* u = std::get_if<std::uint32_t>(&value)) body.Put(*u);
    else if (const auto* i = std::get_if<std::int32_t>(&value)) body.Put(*i);
    else if (const auto* t = std::get_if<std::wstring>(&value)) body.PutText(*t);
    else body.PutBytes(std::get<std::vector<std::uint8_t>>(value));
}

inline FilterValue GetFilterValue(BodyReader& body) {
    switch (body.Get<std::uint8_t>()) {
        case 0: return body.Get<double>();
        case 1: return body.GetBool();
        case 2: return body.Get<std::uint32_t>();
        case 3: return body.Get<std::int32_t>();
        case 4: return body.GetText();
        case 5: return body.GetBytes();
        default: body.Fail(); return false;
    }
}

inline void PutFilterValues(BodyWriter& body, const std::vector<FilterValue>& values) {
    body.Put(static_cast<std::uint32_t>(values.size()));
    for (const FilterValue& value : values) PutFilterValue(body, value);
}

// `count` values, or none (the reader failed) when more than the limit.
inline std::vector<FilterValue> GetFilterValues(BodyReader& body) {
    const auto count = body.Get<std::uint32_t>();
    std::vector<FilterValue> values;
    if (count > kMaxFilterItems) {
        body.Fail();
        return values;
    }
    for (std::uint32_t i = 0; i < count && !body.Failed(); ++i) values.push_back(GetFilterValue(body));
    return values;
}

inline void PutFilterContext(BodyWriter& body, const FilterFrameContext& context) {
    body.Put(context.frame).Put(context.frameCount).Put(context.rate).Put(context.scale);
    body.Put(context.sceneWidth).Put(context.sceneHeight).Put(context.sampleRate);
}

// The other frames of the source stay on the caller's side.
inline FilterFrameContext GetFilterContext(BodyReader& body) {
    FilterFrameContext context;
    context.frame = body.Get<std::int32_t>();
    context.frameCount = body.Get<std::int32_t>();
    context.rate = body.Get<std::int32_t>();
    context.scale = body.Get<std::int32_t>();
    context.sceneWidth = body.Get<std::int32_t>();
    context.sceneHeight = body.Get<std::int32_t>();
    context.sampleRate = body.Get<std::int32_t>();
    return context;
}

// The data blocks the filter wrote: index, bytes.
using WrittenData = std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>;

inline void PutWrittenData(BodyWriter& body, const WrittenData& written) {
    body.Put(static_cast<std::uint32_t>(written.size()));
    for (const auto& [index, bytes] : written) body.Put(index).PutBytes(bytes);
}

inline WrittenData GetWrittenData(BodyReader& body) {
    const auto count = body.Get<std::uint32_t>();
    WrittenData written;
    if (count > kMaxFilterItems) {
        body.Fail();
        return written;
    }
    for (std::uint32_t i = 0; i < count && !body.Failed(); ++i) {
        const auto index = body.Get<std::int32_t>();
        written.emplace_back(index, body.GetBytes());
    }
    return written;
}

}  // namespace kestrom::aviutl::plugins::bridge
