#pragma once

// The messages between the library (the caller's side) and a host process.
// Every message is a fixed header followed by a body of the size the header
// states; bodies are sequences of little-endian fields whose every length is
// explicit (see message_body.hpp). The caller's side sends requests, the host
// answers each with a message of the same kind; during an output job the
// host sends requests of its own (the plug-in's callbacks) before it answers.
// Nothing in a message is a pointer: frames and audio travel through the
// shared section by offsets the reader checks against the section.

#include <cstdint>

namespace kestrom::aviutl::plugins::bridge {

inline constexpr std::uint32_t kMessageMagic = 0x4248414b;  // "KAHB"
// A host answering another version is refused at start-up.
inline constexpr std::uint16_t kProtocolVersion = 10;
// Texts, formats and configuration bytes only; frames use the section.
inline constexpr std::uint32_t kMaxBodyBytes = 1u << 20;

enum class MessageKind : std::uint16_t {
    Hello = 1,          // over the pipe, caller: section, its size, own process handle, mailbox and its
                        // two events, the leftover mailbox and its two events (handle values in the
                        // host); host: pointer bits. Every later message goes through the mailbox
                        // (mailbox.hpp); the leftover mailbox carries only the callbacks of an output
                        // job whose output call returned while the caller's side served one of them,
                        // and that job's OutputExecute answer (output_messages.hpp).
    Ping = 2,           // empty, answered empty
    SectionChanged = 3, // caller: a new section replaces the old one (handle value in the host, size)
    Quit = 4,           // caller: end now; the host answers, releases and exits
    HostLog = 5,        // host, while a request of the caller runs: a plug-in's message (level i32,
                        // text), delivered to the caller's log sink; answered empty

    InputLoad = 16,        // path -> load result and the plug-in's description
    InputRelease = 17,     // -> nothing
    InputHasConfig = 18,   // -> bool
    InputShowConfig = 19,  // owner window -> bool
    InputOpen = 20,        // path, tracks -> bool, media description, track counts
    InputClose = 21,       // -> bool, and the state after it
    InputReadImage = 22,   // frame, YUY2 range -> bool, frame placement in the section
    InputReadAudio = 23,   // start, length -> bool, byte count at section offset 0
    InputState = 24,       // -> the state (after an open that raised)

    // Output (output_messages.hpp).
    OutputLoad = 32,
    OutputUnload = 33,
    OutputDescribe = 34,
    // 35 to 37 were the settings file's steps, once carried out by the host;
    // the file is the caller's side's now, and the numbers are not reused.
    OutputShowConfig = 38,
    OutputConfigText = 39,
    OutputExecute = 40,
    OutputCanSetConfig = 41,
    OutputSetConfig = 42,
    OutputGetConfig = 43,
    OutputGetConfigBytes = 44,
    // The host's requests while OutputExecute runs: the plug-in's callbacks.
    CallbackImage = 48,
    CallbackAudio = 49,
    CallbackProgress = 50,
    CallbackPreview = 51,
    CallbackFrameFlags = 52,
    CallbackSampleSize = 53,
    CallbackFrameSize = 54,
    // A second-generation plug-in's read-ahead hint (frames, audio blocks).
    CallbackReadAheadHint = 55,

    // Filters (filter_messages.hpp).
    FilterLoad = 64,
    FilterNames = 65,
    FilterRelease = 66,
    FilterProcessImage = 67,
    FilterProcessAudio = 68,
};

// Status of an answer.
enum class AnswerStatus : std::uint32_t {
    Ok = 0,
    Refused = 1,       // the request could not be carried out (reported in the body where it matters)
    Failed = 2,        // an exception in the host; the body holds its message
    Unknown = 3,       // a kind the host does not know
};

struct MessageHeader {
    std::uint32_t magic;
    std::uint16_t version;
    std::uint16_t kind;
    std::uint32_t status;    // AnswerStatus of answers, 0 in requests
    std::uint32_t bodyBytes;
};
static_assert(sizeof(MessageHeader) == 16);

// The first bytes of the section: flags either side reads without a round
// trip. Data starts at kSectionDataOffset.
struct SectionControl {
    std::uint32_t abortRequested;  // output jobs: the caller's abort state
    std::uint32_t reserved[15];
};
static_assert(sizeof(SectionControl) == 64);
inline constexpr std::uint64_t kSectionDataOffset = sizeof(SectionControl);

}  // namespace kestrom::aviutl::plugins::bridge
