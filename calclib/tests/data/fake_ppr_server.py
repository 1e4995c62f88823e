#!/usr/bin/env python3
"""A fake PPR server for the client tests, on 127.0.0.1 with an ephemeral port.

Usage: fake_ppr_server.py SCRIPT REQUEST_LOG [--camera]

Prints the port on the first line of stdout, then serves connections one after
another until killed. Each 8-byte request (file code u32, frame u16, kind u16,
little-endian) is appended to REQUEST_LOG as "file_code frame kind" and
answered by the script, a JSON object:
  "sequence": answers used in order, one per request, before anything else;
  "kinds":    {"<kind>": answer} for requests of that kind, after the sequence;
  "default":  the answer otherwise (a count of 0 when missing).
An answer is one of
  {"floats": [...]} / {"ints": [...]}  a series of 32-bit values,
  {"raw": N}                           N bytes 0..N-1 announced as N,
  {"file": PATH}                       the file's bytes announced as their count,
  {"count0": true}                     a count of 0,
  {"short": [N, M]}                    count N, then M bytes, then close,
  {"announce": N}                      count N, then silence (the connection stays),
  {"silent": true}                     nothing at all (the connection stays),
  {"close": true}                      close the connection at once.

With --camera the server speaks as a rail-gap camera server: requests are
1024 bytes, logged as "value first second rest" with the signed 32-bit value
at offset 36, the fields at 0 (20 bytes) and 20 (16 bytes) in hex ("-" when
all zero) and rest 1 when bytes 40..1023 are all zero, else 0.
"""
import json
import socket
import struct
import sys
import time


def answer_bytes(answer):
    if "floats" in answer:
        values = answer["floats"]
        body = struct.pack("<%df" % len(values), *values)
        return struct.pack("<I", len(body)) + body
    if "ints" in answer:
        values = answer["ints"]
        body = struct.pack("<%di" % len(values), *values)
        return struct.pack("<I", len(body)) + body
    if "raw" in answer:
        n = answer["raw"]
        return struct.pack("<I", n) + bytes(i % 256 for i in range(n))
    if "file" in answer:
        body = open(answer["file"], "rb").read()
        return struct.pack("<I", len(body)) + body
    if "announce" in answer:
        return struct.pack("<I", answer["announce"])
    if "short" in answer:
        n, m = answer["short"]
        return struct.pack("<I", n) + bytes(m)
    return struct.pack("<I", 0)


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def main():
    script = json.load(open(sys.argv[1]))
    log = open(sys.argv[2], "a")
    sequence = list(script.get("sequence", []))
    kinds = script.get("kinds", {})
    default = script.get("default", {"count0": True})
    camera = "--camera" in sys.argv[3:]
    request_size = 1024 if camera else 8

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)

    while True:
        conn, _ = server.accept()
        with conn:
            while True:
                request = read_exact(conn, request_size)
                if request is None:
                    break
                if camera:
                    value = struct.unpack_from("<i", request, 36)[0]
                    fields = [request[0:20].rstrip(b"\0"), request[20:36].rstrip(b"\0")]
                    texts = [f.hex() if f else "-" for f in fields]
                    rest = 1 if not any(request[40:]) else 0
                    log.write("%d %s %s %d\n" % (value, texts[0], texts[1], rest))
                    kind = None
                else:
                    file_code, frame, kind = struct.unpack("<IHH", request)
                    log.write("%d %d %d\n" % (file_code, frame, kind))
                log.flush()
                if sequence:
                    answer = sequence.pop(0)
                else:
                    answer = kinds.get(str(kind), default)
                if answer.get("silent"):
                    # Keep the connection until the client gives up.
                    while conn.recv(4096):
                        pass
                    break
                if answer.get("close"):
                    break
                conn.sendall(answer_bytes(answer))
                if "announce" in answer:
                    while conn.recv(4096):
                        pass
                    break
                if "short" in answer:
                    time.sleep(0.2)
                    break


if __name__ == "__main__":
    main()
