#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small, well-formed examples of each input, so the fuzzer starts
from inputs that reach deep into the code instead of finding every signature
and length field on its own. Archives are made with bsdtar (ZIP, 7z and an
encrypted ZIP) or written here byte by byte (RAR 4 and RAR 5, for which no
free writer exists). Run it again after changing it; the output is committed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(HERE), "corpus")

TOKEN = b"fuzz-token-0123456789abcdef"  # the host_connection target's token
PASSWORD = "secret"                      # the package_archive target's password


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- bridge frames (host/wire/protocol.h) ---------------------------------

def text(b):
    return struct.pack("<I", len(b)) + b


def value(kind, payload=b""):
    return bytes([kind]) + payload


UNDEFINED = value(0)
NULL = value(1)


def number(n):
    return value(2, struct.pack("<d", n))


def string(s):
    return value(3, text(s.encode("utf-8") if isinstance(s, str) else s))


def boolean(b):
    return value(4, bytes([1 if b else 0]))


def obj(j):
    return value(5, text(j.encode()))


def arr(j):
    return value(6, text(j.encode()))


def frame(ftype, payload):
    return struct.pack("<IB", len(payload) + 1, ftype) + payload


def hello_payload(token=TOKEN, version=1, pid=4242):
    return struct.pack("<II", version, pid) + text(token)


def call_payload(page, name, args, kind=0):
    return struct.pack("<QB", page, kind) + text(name.encode()) + struct.pack("<H", len(args)) + b"".join(args)


def eval_payload(eval_id, page, wants_done, script):
    return struct.pack("<IQB", eval_id, page, 1 if wants_done else 0) + text(script.encode())


def bridge_seeds():
    # frame_to_host: a type byte, then the payload.
    write("frame_to_host", "hello", b"\x01" + hello_payload())
    write("frame_to_host", "call-no-args", b"\x02" + call_payload(1, "SYS.GetVersion", []))
    write("frame_to_host", "call-every-kind", b"\x02" + call_payload(
        7, "IO.WriteFile", [UNDEFINED, NULL, number(1.5), string("héllo"), boolean(True),
                            obj('{"a":1}'), arr("[1,2]")]))
    write("frame_to_host", "call-setter", b"\x02" + call_payload(3, "Title", [string("x")], kind=2))
    write("frame_to_host", "eval-done", b"\x05" + struct.pack("<I", 9))
    write("frame_to_host", "page-attached", b"\x06" + struct.pack("<Q", 1))

    # frame_to_extension: a mode byte (0 payloads, 1 idle stream, 2 stream in a call).
    write("frame_to_extension", "reply-string", b"\x00" + string("answer"))
    write("frame_to_extension", "eval", b"\x00" + eval_payload(1, 1, True, "f()"))
    idle = frame(4, eval_payload(1, 1, False, "idle()")) + frame(4, eval_payload(2, 1, True, "call me"))
    write("frame_to_extension", "idle-evals", b"\x01" + idle)
    in_call = (frame(4, eval_payload(3, 1, True, "call nested")) + frame(3, string("inner")) +
               frame(3, number(42)) + frame(4, eval_payload(4, 2, False, "later()")))
    write("frame_to_extension", "call-with-nested-eval", b"\x02" + in_call)

    # host_connection: the stream a web process sends.
    hello = frame(1, hello_payload())
    attach = frame(6, struct.pack("<Q", 1))
    write("host_connection", "hello-only", hello)
    write("host_connection", "wrong-token", frame(1, hello_payload(b"not-the-token")))
    write("host_connection", "calls", hello + attach + frame(2, call_payload(1, "echo", [string("hi")])) +
          frame(2, call_payload(1, "echo", [number(3)])) + frame(7, struct.pack("<Q", 1)))
    write("host_connection", "nested-run", hello + attach +
          frame(2, call_payload(1, "run", [string("inner()")])) +
          frame(2, call_payload(1, "echo", [boolean(True)])) + frame(5, struct.pack("<I", 1)))
    write("host_connection", "before-hello", frame(2, call_payload(1, "echo", [])) + hello)

    # bridge_values: one value as it stands in a frame.
    for name, v in [("undefined", UNDEFINED), ("null", NULL), ("number", number(-0.000001)),
                    ("number-big", number(1e21)), ("string-hex", string(" 0x1F ")),
                    ("string-utf8", string("Grüße €𝄞")), ("string-bad-utf8", string(b"\xc3\x28\xed\xa0\x80")),
                    ("boolean", boolean(False)), ("object", obj('{"k":[1,"v",null]}')),
                    ("array", arr('[1,"two",{"3":4}]'))]:
        write("bridge_values", name, v)
    write("bridge_values", "raw-text", "Infinity")


# ---- archives ---------------------------------------------------------------

def crc16(data):
    return zlib.crc32(data) & 0xFFFF


def rar4(files):
    out = b"Rar!\x1a\x07\x00"
    main = struct.pack("<BHH", 0x73, 0, 13) + b"\x00" * 6
    out += struct.pack("<H", crc16(main)) + main
    for name, data in files:
        nb = name.encode()
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), 0x5A8E3100, 20, 0x30,
                           len(nb), 0o100644) + nb
        head = struct.pack("<BHH", 0x74, 0x8000, 7 + len(body)) + body
        out += struct.pack("<H", crc16(head)) + head + data
    end = struct.pack("<BHH", 0x7B, 0x4000, 7)
    return out + struct.pack("<H", crc16(end)) + end


def vint(n):
    out = bytearray()
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def rar5_block(fields, data=b""):
    header = vint(len(fields)) + fields
    return struct.pack("<I", zlib.crc32(header)) + header + data


def rar5(files):
    out = b"Rar!\x1a\x07\x01\x00"
    out += rar5_block(vint(1) + vint(0) + vint(0))  # main header, no flags
    for name, data in files:
        nb = name.encode()
        fields = (vint(2) + vint(0x0002) + vint(len(data)) +      # file header with a data area
                  vint(0x0004) + vint(len(data)) + vint(0o100644) +   # CRC present, size, attributes
                  struct.pack("<I", zlib.crc32(data)) +
                  vint(0) + vint(1) + vint(len(nb)) + nb)          # stored, Unix, name
        out += rar5_block(fields, data)
    out += rar5_block(vint(5) + vint(0) + vint(0))  # end of archive
    return out


PACKAGE = {
    "preload.json": b'{"MainWindow":{"url":"orvex://app/index.html","Title":"Demo","Width":640}}',
    "index.html": b"<!doctype html><title>Demo</title><p>Hello</p>",
    "js/app.js": b"console.log('hi');\n",
}


def bsdtar(fmt, extra=()):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        for name, data in PACKAGE.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        out = os.path.join(tmp, "out")
        subprocess.run(["bsdtar", "--format", fmt, *extra, "-cf", out, "-C", src, "."], check=True)
        with open(out, "rb") as f:
            return f.read()


def archive_seeds():
    plain, with_password = b"\x00", b"\x01"
    if shutil.which("bsdtar"):
        write("package_archive", "zip", plain + bsdtar("zip"))
        write("package_archive", "zip-stored", plain + bsdtar("zip", ["--options", "zip:compression=store"]))
        write("package_archive", "7z", plain + bsdtar("7zip"))
        write("package_archive", "7z-stored", plain + bsdtar("7zip", ["--options", "7zip:compression=store"]))
        write("package_archive", "zip-encrypted", with_password + bsdtar(
            "zip", ["--options", "zip:encryption=zipcrypt", "--passphrase", PASSWORD]))
        write("package_archive", "zip-aes", with_password + bsdtar(
            "zip", ["--options", "zip:encryption=aes256", "--passphrase", PASSWORD]))
    else:
        print("make_seeds: bsdtar is missing; ZIP and 7z seeds left as they are", file=sys.stderr)
    files = list(PACKAGE.items())
    write("package_archive", "rar4", plain + rar4([(n, d) for n, d in files]))
    write("package_archive", "rar5", plain + rar5([(n, d) for n, d in files]))
    write("package_archive", "empty", plain)


# ---- texts ------------------------------------------------------------------

def text_seeds():
    write("preload_config", "full", """{"MainWindow":{"url":"orvex://app/index.html","Title":"Demo",
 "Left":10,"Top":20,"Width":1024,"Height":768,"Center":true,"Transparent":false},
 "Bridge":{"TrustedOrigins":["https://example.org",5,"http://localhost:8080"]}}""")
    write("preload_config", "minimal", '{"MainWindow":{"url":"index.html"}}')
    write("preload_config", "wrong-kinds", '{"MainWindow":{"url":"a","Width":1e3,"Height":-2147483649,"Title":7}}')
    write("preload_config", "nested", '{"MainWindow":{"url":"a"},"x":[[[[{"y":[null]}]]]]}')

    # file_text: JSON documents and text files as IO and NET read them.
    write("file_text", "object", '{ "b": 1, "a": [2, {"z": null, "y": "\u00e9"}] }\n')
    write("file_text", "marked-object", b"\xef\xbb\xbf{\"a\":1}")
    write("file_text", "array", "[1, 2, 3]")
    write("file_text", "utf16le", b"\xff\xfe" + "Aé😀".encode("utf-16-le"))
    write("file_text", "utf16be", b"\xfe\xff" + "Aé😀".encode("utf-16-be"))
    write("file_text", "blank-braces", " \r\n{}\t")

    # byte_range: a shape byte, eight bytes of content size, the header.
    size = lambda n, shape=0: bytes([shape]) + struct.pack("<Q", n)
    for name, header in [("first-last", "bytes=0-99"), ("open-end", "bytes=100-"), ("suffix", "bytes=-500"),
                         ("list", "bytes=0-1,5-6"), ("spaces", " Bytes = 5 - 10 "), ("past-end", "bytes=5000-")]:
        write("byte_range", name, size(1000) + header.encode())
    write("byte_range", "huge", size(2**64 - 1, 1) + b"bytes=18446744073709551614-")

    # media_request: bytes a connection sends (also read as a page's media address).
    secret = "/fuzzsecret"
    for name, request in [
            ("get", f"GET {secret}/srv/app/v.webm HTTP/1.1\r\nHost: 127.0.0.1:1\r\n\r\n"),
            ("range", f"GET {secret}/a%20b/c.ogg HTTP/1.1\r\nRange: bytes=100-\r\nIcy-MetaData: 1\r\n\r\n"),
            ("head-lf", f"HEAD {secret}/x.wav HTTP/1.0\n\n"),
            ("wrong-secret", "GET /fuzzsecreT/x.wav HTTP/1.1\r\n\r\n"),
            ("dots", f"GET {secret}/a/../../%2e%2e/x.wav?q#f HTTP/1.1\r\n\r\n"),
            ("two-ranges", f"GET {secret}/x HTTP/1.1\r\nRange: bytes=0-\r\nrange: bytes=1-\r\n\r\n"),
            ("address", "orvex://app/srv/a%20b/v.webm?x=1#t=2"),
            ("answer", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/300\r\n\r\n")]:
        write("media_request", name, request)

    # callback_encoding: a name length and name, then the data.
    write("callback_encoding", "json", b"\x06OnData" + '{"a":"b c","d":"ü\n\u2028"}'.encode())
    write("callback_encoding", "controls", b"\x01f" + bytes(range(0, 40)) + b"\x7f\xe2\x80\xa9\\\"")

    # process_output: a length byte and that many block/read size bytes, the output.
    write("process_output", "mixed-ends", b"\x02\x00\x03" + "a\r\nb\n\n\rc\rdée中".encode())
    write("process_output", "character-at-border",
          b"\x01\xff" + b"x" * 4095 + "é".encode() + b"y" * 5000 + b"\r\n")

    # copydata_payload: an options byte (1: GB18030, 2: convert back), the bytes.
    write("copydata_payload", "helper-answer", b"\x00" + b'{"window":12345,"text":"abc"}')
    write("copydata_payload", "helper-answer-gb18030", b"\x03" + '{"window":-1,"t":"中文"}'.encode("gb18030"))
    write("copydata_payload", "channel-data", b"\x00" + b'{"method":"Ping","data":{"n":[1,2,3]}}')
    write("copydata_payload", "broken-utf8", b"\x02" + b'{"window":1\xff\xfe}')

    ini = ("; comment\n[Main]\nName = Demo\nQuoted=\"  spaced  \"\n[main]\nName=second\n"
           "[Paths]\r\nData='C:\\data'\r\nEmpty=\r\nNoEquals\r\n")
    # host_ini: options byte (1: also load from a file), section, key, text.
    write("host_ini", "utf8", b"\x00Main\x00name\x00" + ini.encode())
    write("host_ini", "bom-file", b"\x01Paths\x00Data\x00\xef\xbb\xbf" + ini.encode())
    write("host_ini", "utf16-file", b"\x01Main\x00Quoted\x00\xff\xfe" + ini.encode("utf-16-le"))
    # util_ini: operation byte (0 set, 1 delete key, 2 delete section), section, key, value, text.
    write("util_ini", "set-existing", b"\x00Main\x00Name\x00New value\x00" + ini.encode())
    write("util_ini", "set-new-section", b"\x00Other\x00Key\x00v\x00" + ini.encode())
    write("util_ini", "delete-key", b"\x01paths\x00data\x00\x00" + ini.encode())
    write("util_ini", "delete-section", b"\x02MAIN\x00\x00\x00" + ini.encode())
    write("util_ini", "no-newline-at-end", b"\x00a\x00b\x00c\x00[a]\nb=1")

    def utf16(s):
        return s.encode("utf-16-le")
    write("registry_data", "text", utf16("C:\\Program Files\\Demo") + b"\x00\x00")
    write("registry_data", "multi", utf16("one\0two\0\U0001d11e\0\0"))
    write("registry_data", "dword", struct.pack("<I", 0xDEADBEEF))
    write("registry_data", "qword", struct.pack("<Q", 2**63 + 5))
    write("registry_data", "odd-surrogate", b"\x00\xd8\x41")

    # desktop_entry: name, program, arguments, folder, icon (zero-separated).
    write("desktop_entry", "plain", b"Demo\0/opt/demo/Demo\0--start hidden\0/opt/demo\0/opt/demo/Demo.png")
    write("desktop_entry", "quoting", b" Lead\0/opt/my app/$x`y`\0'a b' \"c\\\"d\" 100% e\\ f\0/tmp\0icon")
    write("desktop_entry", "broken-quotes", b"x\0/bin/true\0\"unterminated\0\0")


def main():
    bridge_seeds()
    archive_seeds()
    text_seeds()


if __name__ == "__main__":
    main()
