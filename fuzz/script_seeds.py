#!/usr/bin/env python3
"""Writes seeds for fuzz_script: the action lists of the corpus's movies (DoAction and
DoInitAction tags, in sprites too), each as one file: the movie's version byte, then the code.

    fuzz/script_seeds.py CORPUS_DIR OUT_DIR [MAX]
"""
import hashlib
import os
import struct
import sys
import zlib


def tags(body):
    at = 0
    while at + 2 <= len(body):
        code_len = struct.unpack_from('<H', body, at)[0]
        at += 2
        code, length = code_len >> 6, code_len & 0x3F
        if length == 0x3F:
            if at + 4 > len(body):
                return
            length = struct.unpack_from('<I', body, at)[0]
            at += 4
        yield code, body[at:at + length]
        at += length
        if code == 0:
            return


def actions(body):
    for code, data in tags(body):
        if code == 12:
            yield data
        elif code == 59 and len(data) > 2:
            yield data[2:]
        elif code == 39 and len(data) > 4:
            yield from actions(data[4:])


def movie_body(data):
    if len(data) < 8 or data[1:3] != b'WS':
        return None, None
    version = data[3]
    if data[0:1] == b'F':
        raw = data[8:]
    elif data[0:1] == b'C':
        try:
            raw = zlib.decompressobj().decompress(data[8:])
        except zlib.error:
            return None, None
    else:
        return None, None
    # Skip the frame rectangle, the frame rate and the frame count.
    if not raw:
        return None, None
    nbits = raw[0] >> 3
    rect = (5 + 4 * nbits + 7) // 8
    return version, raw[rect + 4:]


def main():
    corpus, out = sys.argv[1], sys.argv[2]
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    os.makedirs(out, exist_ok=True)
    seen = set()
    for root, _dirs, files in sorted(os.walk(corpus)):
        for name in sorted(files):
            if not name.endswith('.swf'):
                continue
            try:
                with open(os.path.join(root, name), 'rb') as f:
                    version, body = movie_body(f.read())
            except OSError:
                continue
            if body is None:
                continue
            for code in actions(body):
                seed = bytes([max(0, min(version, 10) - 4)]) + code
                digest = hashlib.sha1(seed).hexdigest()
                if digest in seen or len(seed) > 65536:
                    continue
                seen.add(digest)
                with open(os.path.join(out, digest[:16]), 'wb') as f:
                    f.write(seed)
                if len(seen) >= limit:
                    return


if __name__ == '__main__':
    main()
