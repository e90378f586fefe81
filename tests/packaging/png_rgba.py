"""A small PNG reader for what the rendering and browser tests need: the
pixels of an 8-bit RGBA or RGB, non-interlaced image, as rsvg-convert and
Chromium's screenshots write it."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _with_alpha(rgb, width):
    rgba = bytearray(b"\xff" * (4 * width))
    for channel in range(3):
        rgba[channel::4] = rgb[channel::3]
    return bytes(rgba)


def read_rgba(data):
    """(width, height, rows): rows is a list of bytes objects holding
    R, G, B, A for each pixel of the row (not premultiplied; 255 where the
    image has no alpha)."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG file")
    position, header, compressed = 8, None, []
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        crc = struct.unpack(">I", data[position + 8 + length:position + 12 + length])[0]
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r} chunk")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed.append(body)
        elif kind == b"IEND":
            break
        position += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"only 8-bit RGBA or RGB without interlace is read, not {header}")
    raw = zlib.decompress(b"".join(compressed))
    bpp = 4 if colour == 6 else 3
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise ValueError("image data has the wrong size")
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                up_left = previous[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + _paeth(left, previous[i], up_left)) & 0xFF
        elif kind != 0:
            raise ValueError(f"unknown filter type {kind} in row {y}")
        rows.append(bytes(line) if bpp == 4 else _with_alpha(line, width))
        previous = line
    return width, height, rows
