#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/.

Each seed is a small input that takes its target down one main path
(every DIB format, each conversion, AVI files with and without audio,
drop frames, block-coded audio), so that the fuzzers start from inputs
that get past the first checks. Run it again after changing a target's
input layout; the regression runs use whatever is checked in.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def dim(v):
    """A small dimension as FuzzBytes.TakeDimension reads it."""
    assert 0 <= v < 64
    return bytes([v])


def bitmap_header(width, height, bits, compression, size=40):
    header = u32(size) + u32(width) + u32(height) + u16(1) + u16(bits) + u32(compression) + u32(0) * 5
    return header + bytes(max(0, size - 40))


def pattern(count, seed=1):
    return bytes((i * 37 + seed * 11) & 0xFF for i in range(count))


def dib_seeds():
    w, h = 5, 3
    cases = {
        "indexed1": (bitmap_header(w, h, 1, 0) + pattern(8), 4 * h),
        "indexed4": (bitmap_header(w, -h, 4, 0) + pattern(64), 4 * h),
        "indexed8": (bitmap_header(w, h, 8, 0) + pattern(1024), 8 * h),
        "rgb555": (bitmap_header(w, h, 16, 0), 12 * h),
        "rgb565": (bitmap_header(w, h, 16, 3) + u32(0xF800) + u32(0x7E0) + u32(0x1F), 12 * h),
        "argb1555": (bitmap_header(w, h, 16, 3, 56)[:40] + u32(0x7C00) + u32(0x3E0) + u32(0x1F) + u32(0x8000), 12 * h),
        "rgb24": (bitmap_header(w, h, 24, 0), 16 * h),
        "rgb32": (bitmap_header(w, -h, 32, 0), 20 * h),
        "argb32": (bitmap_header(w, h, 32, 3, 108)[:40] + u32(0xFF0000) + u32(0xFF00) + u32(0xFF) + u32(0xFF000000)
                   + bytes(52), 20 * h),
        "bits12": (bitmap_header(w, h, 12, 0), 8 * h),
    }
    for name, (block, pixel_bytes) in cases.items():
        # Block, claimed size (the whole block), the classified format,
        # dimensions, row order, then the destination of the frame's size.
        seed = u16(len(block)) + block + u32(len(block)) + b"\x00" + dim(w) + dim(h) + b"\x00"
        if block[14] not in (1, 4, 8):
            seed += u16(0)  # no palette of the fuzzer's own
        seed += b"\x00" + pattern(pixel_bytes, 3)
        write("dib", name, seed)


def yuv_seeds():
    w, h = 5, 3
    # which, width, height, range, destination, flip row choice, scratch size, source
    write("yuv_to_bgra", "yuy2_full", b"\x00" + dim(w) + dim(h) + u32(0) + b"\x00" + b"\x00" + u16(0)
          + pattern(12 * h))
    write("yuv_to_bgra", "yuy2_compressed", b"\x00" + dim(w) + dim(h) + u32(1) + b"\x00" + b"\x00" + u16(0)
          + pattern(12 * h, 2))
    write("yuv_to_bgra", "yc48", b"\x01" + dim(w) + dim(h) + u32(0) + b"\x00" + b"\x00" + u16(0)
          + pattern(30 * h))
    write("yuv_to_bgra", "flip", b"\x02" + dim(w) + dim(h) + u32(0) + b"\x00" + b"\x00" + u16(20)
          + pattern(20 * h))


def packing_seeds():
    w, h = 5, 3
    bgr = pattern(16 * h)
    # which, width, height, range, chroma, destination, source
    write("output_packing", "bottom_up", b"\x00" + dim(w) + dim(h) + u32(0) + u32(0) + b"\x00" + bgr)
    for chroma in range(3):
        for rng in range(2):
            write("output_packing", "yuy2_r%d_c%d" % (rng, chroma),
                  b"\x01" + dim(w) + dim(h) + u32(rng) + u32(chroma) + b"\x00" + bgr)
    write("output_packing", "yc48", b"\x02" + dim(w) + dim(h) + u32(0) + u32(0) + b"\x00" + bgr)


def wide_format_seeds():
    w, h = 5, 3
    # which, width, height, destination, source
    halves = b"".join(u16(v) for v in (0x3C00, 0x3800, 0x7E00, 0xFC00, 0x4000, 0x0001, 0x1805, 0x3555) * 8)
    write("wide_formats", "pa64", b"\x00" + dim(w) + dim(h) + b"\x00" + pattern(40 * h))
    write("wide_formats", "hf64", b"\x01" + dim(w) + dim(h) + b"\x00" + halves[:40 * h])
    write("wide_formats", "bgr_to_pa64", b"\x02" + dim(w) + dim(h) + b"\x00" + pattern(16 * h))
    write("wide_formats", "bgr_to_hf64", b"\x03" + dim(w) + dim(h) + b"\x00" + pattern(16 * h, 2))
    write("wide_formats", "pcm16", b"\x04" + dim(w) + dim(h) + b"\x00" + pattern(2 * w * h))


def project_config_seeds():
    header = b"kestrom output plug-in project configuration 1\n"
    write("project_config", "file", header + b"s a%20key 50%25%20off\nb data 00abff\ns \xe8\xa8\xad\xe5\xae\x9a \xe6\x97\xa5\n")
    write("project_config", "crlf", header.replace(b"\n", b"\r\n") + b"s k v\r\n\r\n")
    write("project_config", "refused", header + b"s a 1\ns a 2\n")
    write("project_config", "writes", b"quality\x00high\x00table\x00\x00\xff\x01\x00sp ace\x00\x80%\n")


def filter_seeds():
    write("file_filter", "pair", b"Test File (*.tst)\x00*.tst")
    write("file_filter", "three", b"AVI File\x00*.avi\x00extra")
    write("file_filter", "empty", b"")
    write("file_filter", "stops_at_empty", b"a|b\x00\x00c")


# --- AVI files -------------------------------------------------------------

def chunk(fourcc, data):
    return fourcc + u32(len(data)) + data + (b"\x00" if len(data) & 1 else b"")


def riff_list(kind, body):
    return b"LIST" + u32(len(body) + 4) + kind + body


def strh(kind, scale, rate, sample_size, length):
    return (kind + u32(0) + u32(0) + u32(0) + u32(0) + u32(scale) + u32(rate) + u32(0) + u32(length) + u32(0)
            + u32(0) + u32(sample_size) + bytes(8))


def wave_format(tag, channels, rate, block_align, bits, extension=b""):
    return (u16(tag) + u16(channels) + u32(rate) + u32(rate * block_align) + u16(block_align) + u16(bits)
            + u16(len(extension)) + extension)


def avi(streams, chunks, absolute_index=False):
    """streams: (strh, strf) pairs; chunks: (stream, twocc, data)."""
    avih = chunk(b"avih", u32(100000) + bytes(52))
    strls = b"".join(riff_list(b"strl", chunk(b"strh", s) + chunk(b"strf", f)) for s, f in streams)
    hdrl = riff_list(b"hdrl", avih + strls)
    head = b"RIFF" + u32(0) + b"AVI " + hdrl
    movi_start = len(head) + 8  # position of the 'movi' type
    body = b""
    index = b""
    for stream, twocc, data in chunks:
        ckid = ("%02d" % stream).encode() + twocc
        at = movi_start + 4 + len(body)
        index += ckid + u32(0x10) + u32(at if absolute_index else at - movi_start) + u32(len(data))
        body += chunk(ckid, data)
    movi = riff_list(b"movi", body)
    whole = head + movi + chunk(b"idx1", index)
    return whole[:4] + u32(len(whole) - 8) + whole[8:]


def odml(streams, parts, field=False):
    """An OpenDML file: streams as for avi(), parts a list of chunk lists
    (stream, twocc, data, key); RIFF 'AVI ' with idx1 for the first part,
    then RIFF 'AVIX' parts, an 'ix##' per stream at the end of each part's
    movi, 'indx' super indexes and 'dmlh'. `field`: video standard indexes
    are field indexes (three values an entry)."""
    frames = sum(1 for part in parts for c in part if c[0] == 0)

    def ckid(stream, twocc):
        return ("%02d" % stream).encode() + twocc

    def head(supers):
        avih = chunk(b"avih", u32(100000) + bytes(12) + u32(frames) + bytes(36))
        strls = b""
        for i, (sh, sf) in enumerate(streams):
            twocc = b"db" if i == 0 and sh[:4] == b"vids" else b"wb"
            body = u16(4) + bytes([0, 0]) + u32(len(supers[i])) + ckid(i, twocc) + bytes(12)
            for pos, size, duration in supers[i]:
                body += u32(pos) + u32(pos >> 32) + u32(size) + u32(duration)
            body += bytes(24 + 16 * len(parts) - len(body))
            strls += riff_list(b"strl", chunk(b"strh", sh) + chunk(b"strf", sf) + chunk(b"indx", body))
        odml_list = riff_list(b"odml", chunk(b"dmlh", u32(frames) + bytes(244)))
        return riff_list(b"hdrl", avih + strls + odml_list)

    supers = [[] for _ in streams]
    out = b"RIFF" + u32(0) + b"AVI " + head([[(0, 0, 0)] * len(parts) for _ in streams])
    riff_starts = [0]
    for p, part in enumerate(parts):
        if p > 0:
            riff_starts.append(len(out))
            out += b"RIFF" + u32(0) + b"AVIX"
        movi_at = len(out)
        base = movi_at + 8
        body = b""
        index = b""
        entries = [[] for _ in streams]
        for stream, twocc, data, key in part:
            at = base + 4 + len(body)
            entries[stream].append((at + 8 - base, len(data) | (0 if key else 0x80000000), at + 8 + len(data) // 2))
            index += ckid(stream, twocc) + u32(0x10 if key else 0) + u32(at - base) + u32(len(data))
            body += chunk(ckid(stream, twocc), data)
        for i in range(len(streams)):
            if not entries[i]:
                continue
            twocc = part[[c[0] for c in part].index(i)][1]
            longs = 3 if field and i == 0 else 2
            ix = u16(longs) + bytes([1 if longs == 3 else 0, 1]) + u32(len(entries[i])) + ckid(i, twocc)
            ix += u32(base) + u32(base >> 32) + u32(0)
            for offset, size, second in entries[i]:
                ix += u32(offset) + u32(size) + (u32(second - base) if longs == 3 else b"")
            supers[i].append((base + 4 + len(body), len(ix) + 8, len(entries[i])))
            body += chunk(("ix%02d" % i).encode(), ix)
        out += b"LIST" + u32(len(body) + 4) + b"movi" + body
        if p == 0:
            out += chunk(b"idx1", index)
        start = riff_starts[p]
        out = out[:start + 4] + u32(len(out) - start - 8) + out[start + 8:]
    hdrl = head(supers)
    return out[:12] + hdrl + out[12 + len(hdrl):]


def avi_without_index(streams, chunks):
    """An AVI 1.0 file without idx1, its chunks in 'rec ' lists of two."""
    whole = avi(streams, [])
    head = whole[:whole.rindex(b"LIST")]
    recs = b""
    for i in range(0, len(chunks), 2):
        recs += riff_list(b"rec ", b"".join(chunk(("%02d" % s).encode() + t, d) for s, t, d in chunks[i:i + 2]))
    out = head + riff_list(b"movi", recs)
    return out[:4] + u32(len(out) - 8) + out[8:]


def avi_seeds():
    steer = pattern(32, 5)  # the first 32 bytes steer the reads
    w, h = 4, 2
    frame = pattern(12 * h, 7)
    video = (strh(b"vids", 1, 10, 0, 3), bitmap_header(w, h, 24, 0))
    write("avi_parser", "video_only", steer + avi([video], [(0, b"db", frame), (0, b"db", b""), (0, b"db", frame)]))
    pcm = (strh(b"auds", 1, 8000, 4, 100), wave_format(1, 2, 8000, 4, 16))
    write("avi_parser", "video_and_pcm", steer + avi(
        [video, pcm], [(0, b"db", frame), (1, b"wb", pattern(40, 2)), (0, b"db", frame), (1, b"wb", pattern(44, 3))]))
    write("avi_parser", "pcm_absolute_index", steer + avi([pcm], [(0, b"wb", pattern(64, 4))], absolute_index=True))
    # Mono IMA ADPCM, 36-byte blocks of 65 samples; a short last block.
    ima = (strh(b"auds", 36, 8000 * 36 // 65, 36, 3), wave_format(0x11, 1, 8000, 36, 4, u16(65)))
    write("avi_parser", "ima_adpcm", steer + avi([ima], [(0, b"wb", pattern(72, 6)), (0, b"wb", pattern(20, 8))]))
    alaw = (strh(b"auds", 1, 8000, 1, 50), wave_format(6, 1, 8000, 1, 8))
    write("avi_parser", "alaw", steer + avi([alaw], [(0, b"wb", pattern(50, 9))]))
    write("avi_parser", "compressed_video", steer + avi(
        [(strh(b"vids", 1001, 30000, 0, 2), bitmap_header(w, h, 24, 0x44495658))],
        [(0, b"dc", pattern(9, 1)), (0, b"dc", pattern(5, 2))]))
    write("avi_parser", "opendml_three_parts", steer + odml(
        [video, pcm],
        [[(0, b"db", frame, True), (1, b"wb", pattern(40, 2), True), (0, b"db", frame, False)],
         [(1, b"wb", pattern(44, 3), True), (0, b"db", frame, True)],
         [(0, b"db", b"", False), (1, b"wb", pattern(8, 4), True)]]))
    write("avi_parser", "opendml_field_index", steer + odml(
        [(strh(b"vids", 1, 25, 0, 3), bitmap_header(w, h, 24, 0x44495658))],
        [[(0, b"dc", pattern(9, 1), True), (0, b"dc", pattern(6, 2), False)], [(0, b"dc", pattern(7, 3), False)]],
        field=True))
    # Dimensions whose frame size leaves 64 bits: the largest width, a
    # height of -(2^31 - 1), 65535 bits a pixel.
    write("avi_parser", "huge_dimensions", steer + avi(
        [(strh(b"vids", 1, 25, 0, 1), bitmap_header(0x7FFFFFFF, 0x80000001, 65535, 0x44495658))],
        [(0, b"dc", pattern(9, 1))]))
    write("avi_parser", "no_index_rec_lists", steer + avi_without_index(
        [video, pcm], [(0, b"db", frame), (1, b"wb", pattern(40, 2)), (0, b"db", frame), (1, b"wb", pattern(4, 3))]))


def audio_seeds():
    def wave(tag, channels, block_align, bits, extension=b""):
        return (u16(tag) + u16(channels) + u32(44100) + u32(44100 * block_align) + u16(block_align) + u16(bits)
                + u16(len(extension)) + extension)

    def extension(bits, mask, sub_format):
        return u16(bits) + u32(mask) + u32(sub_format) + bytes(
            [0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])

    frames = 7
    cases = {
        "s16_stereo": (wave(1, 2, 4, 16), 4),
        "u8_mono": (wave(1, 1, 1, 8), 1),
        "s24_stereo": (wave(1, 2, 6, 24), 6),
        "s32_stereo": (wave(1, 2, 8, 32), 8),
        "f32_stereo": (wave(3, 2, 8, 32), 8),
        "f64_mono": (wave(3, 1, 8, 64), 8),
        "extensible_51_s16": (wave(0xFFFE, 6, 12, 16, extension(16, 0x60F, 1)), 12),
        "extensible_71_f32": (wave(0xFFFE, 8, 32, 32, extension(32, 0x63F, 3)), 32),
    }
    for name, (block, frame_bytes) in cases.items():
        # Mode 1 (a WAVEFORMATEX), its size and bytes, the frame count, a
        # destination of the size needed, then the samples.
        write("audio_samples", name, b"\x01" + bytes([len(block)]) + block + u16(frames) + b"\x00"
              + pattern(frames * frame_bytes, len(name)))
    # Fields given directly: 24-bit in padded 8-byte frames, 3 channels.
    write("audio_samples", "raw_padded_s24", b"\x00" + b"\x02" + b"\x03" + u16(12) + u32(0x10F) + u16(frames)
          + b"\x00" + pattern(frames * 12, 3))


def host_answer_seeds():
    """Answers as the host program writes them (input_service.cpp,
    output_service.cpp, error_transfer.cpp), for a file of 8 x 4."""
    def u64(v):
        return struct.pack("<Q", v)

    def text(t):
        return u32(len(t)) + t.encode("utf-16-le")

    def case(which, status, fields, body, section=b""):
        return bytes([which, status]) + fields + body + section

    w, h = 8, 4
    image = lambda room: dim(w) + dim(h) + u32(room) + b"\x00"
    sized = lambda body: u16(len(body)) + body

    def raw(kind, nbytes, dib=0, top=1, palette=b""):
        return bytes([2]) + u64(nbytes) + u32(kind) + u32(w) + u32(h) + bytes([top]) + u32(dib) + u32(len(palette)) + palette

    def decoded(nbytes, top, dib):
        return bytes([3]) + u64(nbytes) + u32(w) + u32(h) + bytes([top]) + u32(dib)

    images = {
        "image_raw_yuy2": (0, raw(4, w * 2 * h), w * 2 * h),
        "image_raw_pa64": (0, raw(2, w * 8 * h), w * 8 * h),
        "image_raw_rgb24": (0, raw(1, 24 * h, 0x21808, 0), 24 * h),
        "image_raw_indexed8": (0, raw(1, w * h, 0x30803, 0, pattern(1024, 5)), w * h),
        "image_decoded_argb32": (0, decoded(w * 4 * h, 1, 0x26200A), w * 4 * h),
        "image_decoded_rgb24": (0, decoded(24 * h, 0, 0x21808), 24 * h),
        "image_converted": (0, bytes([1]) + u64(w * 4 * h), w * 4 * h),
        "image_none": (0, bytes([0]) + u64(0), 0),
        "image_refused": (1, u64(w * 8 * h), 0),
    }
    for name, (status, body, section) in images.items():
        write("host_answers", name, case(0, status, image(64), sized(body), pattern(section, len(name))))
    audio = lambda expected, front: u16(expected) + u16(front) + u32(expected + front)
    write("host_answers", "audio_behind_picture",
          case(1, 0, audio(64, 96), sized(b"\x01" + u64(64) + u64(96)), pattern(160, 2)))
    write("host_answers", "audio_none", case(1, 0, audio(64, 0), sized(b"\x00" + u64(0) + u64(0))))
    # Made room for the audio alone; the host asks for the picture in front too.
    write("host_answers", "audio_refused", case(1, 1, u16(64) + u16(96) + u32(64), sized(u64(96 + 64))))
    state = (b"\x01" + u32(3) + u32(w) + u32(h) + u32(30) + u32(1) + u32(10) + u32(16000)
             + b"\x01" + text("C:\\clip.avi") + u32(1) + u32(1))
    write("host_answers", "open_state", case(2, 0, b"", b"\x01" + state))
    write("host_answers", "close_state", case(2, 0, b"", b"\x01" + b"\x00\x00" + u32(0) + u32(0)))
    write("host_answers", "state_after_open", case(3, 0, b"", state))
    write("host_answers", "load", case(4, 0, b"", u32(0) * 3 + u32(3) + text("Reader") + text("Reader|*.avi")
                                       + text("Reader 1.0")))
    write("host_answers", "bool", case(5, 0, b"", b"\x01"))
    write("host_answers", "describe", case(6, 0, b"", u32(3) + text("Writer") + text("Writer|*.avi")
                                           + text("Writer 1.0") + b"\x01\x01\x00"))
    write("host_answers", "config_text", case(7, 0, b"", b"\x01" + text("quality 80")))
    size = b"\x01" + u64(12)
    write("host_answers", "config_bytes",
          case(8, 0, bytes([len(size)]) + size + bytes([8]) + u64(12), b"", pattern(12, 7)))
    failed = u32(3) + text("length out of range") + text("length") + struct.pack("<q", -1)
    write("host_answers", "failed_out_of_range", case(9, 2, b"", failed))
    write("host_answers", "failed_memory", case(9, 2, b"", u32(6) + text("") + text("") + u64(0)))


if __name__ == "__main__":
    dib_seeds()
    yuv_seeds()
    packing_seeds()
    wide_format_seeds()
    filter_seeds()
    project_config_seeds()
    avi_seeds()
    audio_seeds()
    host_answer_seeds()
