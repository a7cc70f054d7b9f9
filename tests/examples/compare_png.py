"""Compares a frame aviutl-info wrote (a PNG) or the first frame of a clip with
ffmpeg's own decode of frame 0 of another clip.

The clip is Cinepak; Wine's decoder and ffmpeg's decode the same bitstream,
so the pictures agree closely but not bit for bit (rounding of the colour
conversion differs). The check: right size, mean absolute difference per
channel at most 3, and a handful of points of the test pattern within 16.
"""
import subprocess
import sys

png, clip, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])


def decode(args):
    return subprocess.run(["ffmpeg", "-v", "error"] + args + ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          check=True, capture_output=True).stdout


size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0", png],
                      check=True, capture_output=True, text=True).stdout.strip()
if size != f"{width},{height}":
    sys.exit(f"PNG is {size}, expected {width},{height}")
ours = decode(["-i", png, "-frames:v", "1"])  # a PNG, or the first frame of a clip
reference = decode(["-i", clip, "-frames:v", "1"])
if len(ours) != len(reference):
    sys.exit(f"sizes differ: {len(ours)} vs {len(reference)}")
mean = sum(abs(a - b) for a, b in zip(ours, reference)) / len(ours)
print(f"mean absolute difference {mean:.2f}")
if mean > 3:
    sys.exit("mean difference above 3")
for x, y in [(10, 10), (width // 2, height // 4), (width - 10, height // 2), (width // 4, height - 10)]:
    i = (y * width + x) * 3
    a, b = ours[i:i + 3], reference[i:i + 3]
    print(f"({x},{y}) ours {tuple(a)} ffmpeg {tuple(b)}")
    if max(abs(p - q) for p, q in zip(a, b)) > 16:
        sys.exit(f"pixel ({x},{y}) differs")
