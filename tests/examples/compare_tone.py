"""Compares the audio of a transcoded clip with ffmpeg's own conversion of
the source's audio to 48 kHz stereo, sample frame by sample frame.

The source is a 440 Hz tone; the library resamples it through the system
converter, ffmpeg through its own resampler. Checks: the same length (within
one video frame's worth, where the job ends), no isolated all-zero sample
frame inside the tone (a click), and a correlation of at least BOUND with
ffmpeg's samples on each side, at the best of a few samples of lag. The
figures are printed.
"""
import array
import math
import subprocess
import sys

ours_path, source_path, bound = sys.argv[1], sys.argv[2], float(sys.argv[3])


def samples(args):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-nostdin"] + args + ["-f", "s16le", "-ac", "2", "-"],
                         check=True, capture_output=True).stdout
    return array.array("h", raw)


ours = samples(["-i", ours_path, "-map", "0:a"])
theirs = samples(["-i", source_path, "-map", "0:a", "-ar", "48000"])
frames = min(len(ours), len(theirs)) // 2
print(f"frames: ours {len(ours) // 2}, ffmpeg {len(theirs) // 2}")
failed = False
if abs(len(ours) // 2 - len(theirs) // 2) > 1602:
    print("FAIL: the lengths differ by more than a frame's samples")
    failed = True

clicks = [f for f in range(1, len(ours) // 2 - 1)
          if ours[2 * f] == 0 and ours[2 * f + 1] == 0
          and abs(ours[2 * f - 2]) > 2000 and abs(ours[2 * f + 2]) > 2000]
print(f"isolated zero sample frames: {len(clicks)} {clicks[:8]}")
if clicks:
    failed = True

# Leave out the first and last 10 ms, where the two resamplers start and stop.
edge = 480
for side in (0, 1):
    best = -1.0
    for lag in range(-3, 4):
        sxy = sxx = syy = 0.0
        for f in range(edge, frames - edge):
            x = ours[2 * f + side]
            y = theirs[2 * (f + lag) + side]
            sxy += x * y
            sxx += x * x
            syy += y * y
        best = max(best, sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else 0.0)
    print(f"side {side}: correlation with ffmpeg's conversion {best:.6f} (bound {bound})")
    if best < bound:
        failed = True
sys.exit(1 if failed else 0)
