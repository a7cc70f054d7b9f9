#pragma once

// Interleaving: after each video frame the file carries the audio that
// plays until the end of that frame, so a reader never has to look far
// ahead for the sound that goes with a picture.

#include <cstdint>

namespace kestrom::examples::avi_output {

class AudioPacer {
public:
    // Frames per second = frameRate / frameScale; both must be positive.
    AudioPacer(std::uint32_t sampleRate, std::uint32_t frameRate, std::uint32_t frameScale,
               std::uint32_t totalSamples)
        : _step(std::uint64_t{sampleRate} * frameScale), _rate(frameRate), _total(totalSamples) {}

    // The sample position at which the next frame ends: after n calls,
    // floor(n * sampleRate * frameScale / frameRate), never above the total.
    // Kept as whole and remainder so that no product of three 32-bit values
    // is ever formed.
    std::uint32_t NextFrameEnd() {
        if (_whole < _total) {
            _whole += _step / _rate;
            _remainder += _step % _rate;
            if (_remainder >= _rate) {
                _remainder -= _rate;
                ++_whole;
            }
        }
        return _whole < _total ? static_cast<std::uint32_t>(_whole) : _total;
    }

private:
    std::uint64_t _step;  // sampleRate * frameScale, below 2^64
    std::uint64_t _rate;
    std::uint32_t _total;
    std::uint64_t _whole = 0;
    std::uint64_t _remainder = 0;
};

}  // namespace kestrom::examples::avi_output
