#pragma once

// Why an AVI file was refused.

#include <string_view>

namespace kestrom::examples::avi {

enum class AviError {
    None,
    NotRiffAvi,        // no RIFF 'AVI ' header at the start
    Truncated,         // the RIFF chunk claims more bytes than the file has
    BadChunk,          // a chunk's size runs past the end of the list holding it
    ReadFailed,        // the byte source failed inside its own bounds
    MissingHeaders,    // no LIST 'hdrl' with an 'avih'
    BadStreamHeader,   // a 'strh' or 'strf' too short, or absurdly long
    BadVideoFormat,    // the video stream's BITMAPINFOHEADER is unusable
    NoStreams,         // neither a video nor an audio stream
    MissingMovi,       // no LIST 'movi'
    BadIndex,          // the index does not match the chunks of 'movi'
    IndexOutsideMovi,  // an index entry points outside the 'movi' list
    BadOpenDmlIndex,   // an 'indx' or 'ix##' index is malformed, loops or overlaps
    OpenDmlIndexOutsideMovi,  // an OpenDML index entry points outside every 'movi' list
    TooManyParts,      // more OpenDML RIFF 'AVIX' parts than kMaxRiffParts
    IndexTooLarge,     // an OpenDML index lists more entries than its limit
};

constexpr std::string_view ToString(AviError error) {
    switch (error) {
        case AviError::None: return "no error";
        case AviError::NotRiffAvi: return "not a RIFF AVI file";
        case AviError::Truncated: return "the file is shorter than its RIFF header says";
        case AviError::BadChunk: return "a chunk runs past the end of the list holding it";
        case AviError::ReadFailed: return "the file could not be read";
        case AviError::MissingHeaders: return "no AVI main header";
        case AviError::BadStreamHeader: return "a stream header or format is malformed";
        case AviError::BadVideoFormat: return "the video format is unusable";
        case AviError::NoStreams: return "no video or audio stream";
        case AviError::MissingMovi: return "no movi list";
        case AviError::BadIndex: return "the idx1 index does not match the movi chunks";
        case AviError::IndexOutsideMovi: return "an index entry points outside the movi list";
        case AviError::BadOpenDmlIndex: return "an OpenDML index is malformed";
        case AviError::OpenDmlIndexOutsideMovi: return "an OpenDML index entry points outside the movi lists";
        case AviError::TooManyParts: return "the file has more OpenDML RIFF parts than the reader accepts (65536)";
        case AviError::IndexTooLarge: return "an OpenDML index lists more entries than the reader accepts";
    }
    return "unknown error";
}

}  // namespace kestrom::examples::avi
