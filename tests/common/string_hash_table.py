#!/usr/bin/env python3
"""Prints the expected-value table of tests/common/StringHashTest.cpp.

An independent, plain transcription of the 64-bit string hash over Python integers, used to
derive the expected hashes of the byte pattern (0x9b + 167 * i) mod 256 for every length from 0
to 300. Run it and paste its output into the table when the pattern or the lengths change.
"""

MASK = (1 << 64) - 1
K0 = 0xC3A5C85C97CB3127
K1 = 0xB492B66FBE98F273
K2 = 0x9AE16A3B2F90404F
K3 = 0xC949D7C7509E6557
KMUL = 0x9DDFEA08EB382D69


def w64(s, i):
    return int.from_bytes(s[i:i + 8], "little")


def w32(s, i):
    return int.from_bytes(s[i:i + 4], "little")


def rotr(v, r):
    return v if r == 0 else ((v >> r) | (v << (64 - r))) & MASK


def shiftmix(v):
    return v ^ (v >> 47)


def h16(u, v):
    a = shiftmix(((u ^ v) * KMUL) & MASK)
    b = shiftmix(((v ^ a) * KMUL) & MASK)
    return (b * KMUL) & MASK


def weak_pair(s, p, a, b):
    w, x, y, z = w64(s, p), w64(s, p + 8), w64(s, p + 16), w64(s, p + 24)
    a = (a + w) & MASK
    b = rotr((b + a + z) & MASK, 21)
    c = a
    a = (a + x + y) & MASK
    b = (b + rotr(a, 44)) & MASK
    return (a + z) & MASK, (b + c) & MASK


def string_hash(s):
    n = len(s)
    if n == 0:
        return K2
    if n <= 3:
        y = s[0] + 256 * s[n >> 1]
        z = n + 4 * s[n - 1]
        return (shiftmix(((y * K2) ^ (z * K3)) & MASK) * K2) & MASK
    if n <= 8:
        u = n + ((w32(s, 0) << 3) & 0xFFFFFFFF)
        return h16(u, w32(s, n - 4))
    if n <= 16:
        a, b = w64(s, 0), w64(s, n - 8)
        return h16(a, rotr((b + n) & MASK, n)) ^ b
    if n <= 32:
        a = (w64(s, 0) * K1) & MASK
        b = w64(s, 8)
        c = (w64(s, n - 8) * K2) & MASK
        d = (w64(s, n - 16) * K0) & MASK
        return h16((rotr((a - b) & MASK, 43) + rotr(c, 30) + d) & MASK,
                   (a + rotr(b ^ K3, 20) - c + n) & MASK)
    if n <= 64:
        z = w64(s, 24)
        a = (w64(s, 0) + (n + w64(s, n - 16)) * K0) & MASK
        b = rotr((a + z) & MASK, 52)
        c = rotr(a, 37)
        a = (a + w64(s, 8)) & MASK
        c = (c + rotr(a, 7)) & MASK
        a = (a + w64(s, 16)) & MASK
        vf = (a + z) & MASK
        vs = (b + rotr(a, 31) + c) & MASK
        a = (w64(s, 16) + w64(s, n - 32)) & MASK
        z = (z + w64(s, n - 8)) & MASK
        b = rotr((a + z) & MASK, 52)
        c = rotr(a, 37)
        a = (a + w64(s, n - 24)) & MASK
        c = (c + rotr(a, 7)) & MASK
        a = (a + w64(s, n - 16)) & MASK
        wf = (a + z) & MASK
        ws = (b + rotr(a, 31) + c) & MASK
        r = shiftmix(((vf + ws) * K2 + (wf + vs) * K0) & MASK)
        return (shiftmix((r * K0 + vs) & MASK) * K2) & MASK

    x = w64(s, n - 40)
    y = (w64(s, n - 16) + w64(s, n - 56)) & MASK
    z = h16((w64(s, n - 48) + n) & MASK, w64(s, n - 24))
    va, vb = weak_pair(s, n - 64, n, z)
    wa, wb = weak_pair(s, n - 32, (y + K1) & MASK, x)
    x = (x * K1 + w64(s, 0)) & MASK
    for o in range(0, ((n - 1) // 64) * 64, 64):
        x = (rotr((x + y + va + w64(s, o + 8)) & MASK, 37) * K1) & MASK
        y = (rotr((y + vb + w64(s, o + 48)) & MASK, 42) * K1) & MASK
        x ^= wb
        y = (y + va + w64(s, o + 40)) & MASK
        z = (rotr((z + wa) & MASK, 33) * K1) & MASK
        va, vb = weak_pair(s, o, (vb * K1) & MASK, (x + wa) & MASK)
        wa, wb = weak_pair(s, o + 32, (z + wb) & MASK, (y + w64(s, o + 16)) & MASK)
        x, z = z, x
    return h16((h16(va, wa) + shiftmix(y) * K1 + z) & MASK, (h16(vb, wb) + x) & MASK)


WORKED = [
    (b"", 11160318154034397263),
    (b"a", 2603192927274642682),
    (b"abc", 4220206313085259313),
    (b"abcd", 8979402121050354847),
    (b"abcdefghi", 7406163328168016081),
    (b"abcdefghijklmnopqrstuvwxyz", 15358950491435023419),
    (b"abcdefghijklmnopqrstuvwxyz0123456789", 16135339717342503906),
    (b"abcdefghijklmnopqrstuvwxyz" * 3, 4095282343956748170),
]


def pattern(length):
    return bytes((0x9B + 167 * i) & 0xFF for i in range(length))


if __name__ == "__main__":
    for text, value in WORKED:
        assert string_hash(text) == value, text
    for length in range(301):
        print("    %dULL," % string_hash(pattern(length)))
