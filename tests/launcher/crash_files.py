"""Readers of the crash report files, written apart from the launcher's code.

ERRORLOG.TXT: UTF-16LE without a byte-order mark, lines ending in CR LF, in the order heading,
handler line, system block, optional access-violation line, registers, bytes at the
instruction, stack, modules numbered from 1, end line. CRASH.DMP: a minidump, of which the
header and the thread, module and exception streams are read."""

import re
import struct

HEX = r"0x[0-9a-f]{8,16}"


class ReportError(Exception):
    pass


def _expect(pattern, line, what):
    match = re.fullmatch(pattern, line)
    if match is None:
        raise ReportError("%s: %r does not match %r" % (what, line, pattern))
    return match


def read_errorlog(data):
    """Parses the report and returns a dict of its items; raises ReportError on any deviation."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        raise ReportError("byte-order mark")
    if len(data) % 2:
        raise ReportError("odd length")
    text = data.decode("utf-16-le")
    if not text.endswith("\r\n") or re.search(r"(?<!\r)\n|\r(?!\n)", text):
        raise ReportError("line ends other than CR LF")
    lines = text[:-2].split("\r\n")
    report = {}
    at = 0

    def take(pattern, what):
        nonlocal at
        if at >= len(lines):
            raise ReportError("report ends before " + what)
        match = _expect(pattern, lines[at], what)
        at += 1
        return match

    m = take(r"(.+) caused (an? [A-Za-z+\- ]+) \((0x[0-9a-f]{8})\) ", "heading")
    report.update(program=m.group(1), description=m.group(2), code=int(m.group(3), 16))
    m = take(r"in module (.+) at ([0-9a-f]{4}):([0-9a-f]{8,16})\.", "fault module")
    report.update(module=m.group(1), segment=int(m.group(2), 16), address=int(m.group(3), 16))
    take(r"", "blank after heading")
    report["handler"] = take(r"Exception handler called in (.+)\.", "handler").group(1)
    take(r"Error occurred at \d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2}\.", "time")
    m = take(r"(.+), run by (.+)\.", "path and user")
    report.update(path=m.group(1), user=m.group(2))
    report["os"] = take(r"Operating system:  (.+) \((\d+\.\d+\.\d+)\)\.", "system").group(1)
    take(r"\d+ processor\(s\), type \d+\.", "processors")
    take(r"\d+% memory in use\.", "memory load")
    for kind in ("physical memory", "physical memory free", "paging file", "paging file free",
                 "user address space", "user address space free"):
        take(r"\d+ MBytes %s\." % kind, kind)
    report["access"] = None
    if lines[at].endswith("caused an access violation."):
        m = take(r"(Write to|Read from) location ([0-9a-f]{8,16}) caused an access violation\.", "access")
        report["access"] = (m.group(1), m.group(2))
    take(r"", "blank before context")
    take(r"Context:", "context")
    registers = {}
    for names in (("EDI", "ESI", "EAX"), ("EBX", "ECX", "EDX"), ("EIP", "EBP", "SegCs"), ("EFlags", "ESP", "SegSs")):
        pattern = r"%s:\s+(%s)  %s:\s+(%s)  %s:\s+(%s)" % (names[0], HEX, names[1], HEX, names[2], HEX)
        m = take(pattern, "registers " + names[0])
        for index, name in enumerate(names):
            registers[name] = int(m.group(index + 1), 16)
    report["registers"] = registers
    take(r"", "blank before bytes")
    take(r"Bytes at CS:EIP:", "bytes heading")
    m = take(r"((?:[0-9a-f]{2}|\?\?) ){16}", "bytes")
    report["bytes"] = lines[at - 1].split()
    take(r"", "blank before stack")
    take(r"Stack:", "stack heading")
    stack = []
    while at < len(lines) and lines[at] not in ("", "Exception encountered during stack dump."):
        m = take(r"(%s): ((?:[0-9a-f]{8} |         ){4})(.{1,16})" % HEX, "stack line")
        words = [int(word, 16) for word in m.group(2).split()]
        shown = m.group(3)
        raw = b"".join(struct.pack("<I", word) for word in words)
        if len(shown) != len(raw) or any(
                ch != (chr(b) if 0x20 <= b <= 0x7E else ".") for ch, b in zip(shown, raw)):
            raise ReportError("stack characters %r do not show %r" % (shown, raw))
        if stack and int(m.group(1), 16) != stack[-1][0] + 16:
            raise ReportError("stack lines not consecutive")
        stack.append((int(m.group(1), 16), words))
    report["stack"] = stack
    if at < len(lines) and lines[at] == "Exception encountered during stack dump.":
        at += 1
        report["stack_fault"] = True
    else:
        take(r"", "blank after stack")
        report["stack_fault"] = False
    modules = []
    while at < len(lines) and lines[at].startswith("Module "):
        number = int(take(r"Module (\d+)", "module number").group(1))
        if number != len(modules) + 1:
            raise ReportError("module %d after %d" % (number, len(modules)))
        path = take(r"(.+)", "module path").group(1)
        m = take(r"Image Base: (%s)  Image Size: (0x[0-9a-f]{8})" % HEX, "image base")
        base = int(m.group(1), 16)
        take(r"Checksum:   0x[0-9a-f]{8}  Time Stamp: 0x[0-9a-f]{8}", "checksum")
        take(r"File Size:  (\d+) *  File Time:  (\d{1,2}/\d{1,2}/\d{4} \d{2}:\d{2}:\d{2})?", "file size")
        take(r"Version Information:", "version heading")
        take(r"   Company:    .*", "company")
        take(r"   Product:    .*", "product")
        take(r"   FileDesc:   .*", "description")
        take(r"   FileVer:    \d+\.\d+\.\d+\.\d+", "file version")
        take(r"   ProdVer:    \d+\.\d+\.\d+\.\d+", "product version")
        take(r"", "blank after module")
        if modules and base <= modules[-1][1]:
            raise ReportError("modules not in address order")
        modules.append((path, base))
    report["modules"] = modules
    take(r"", "blank before end")
    take(r"===== \[end of ERRORLOG\.TXT\] =====", "end line")
    if at != len(lines):
        raise ReportError("text after the end line")
    return report


def _minidump_string(data, rva):
    (length,) = struct.unpack_from("<I", data, rva)
    return data[rva + 4:rva + 4 + length].decode("utf-16-le")


def read_minidump(data):
    """Header and the thread (3), module (4) and exception (6) streams of a minidump: thread
    identifiers with the memory range of each thread's stack, modules, and the exception's
    thread, code and address."""
    signature, version, count, directory = struct.unpack_from("<4sIII", data, 0)
    if signature != b"MDMP" or version & 0xFFFF != 0xA793:
        raise ReportError("not a minidump: %r %#x" % (signature, version))
    streams = {}
    for index in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * index)
        if rva + size > len(data):
            raise ReportError("stream %d beyond the file" % kind)
        streams[kind] = (size, rva)
    dump = {"threads": [], "stacks": {}, "modules": [], "exception": None, "exception_address": None}
    if 3 in streams:
        _, rva = streams[3]
        (threads,) = struct.unpack_from("<I", data, rva)
        for index in range(threads):
            entry = rva + 4 + 48 * index
            thread = struct.unpack_from("<I", data, entry)[0]
            start, size = struct.unpack_from("<QI", data, entry + 24)
            dump["threads"].append(thread)
            dump["stacks"][thread] = (start, size)
    if 4 in streams:
        _, rva = streams[4]
        (modules,) = struct.unpack_from("<I", data, rva)
        for index in range(modules):
            base, size, _, _, name_rva = struct.unpack_from("<QIIII", data, rva + 4 + 108 * index)
            dump["modules"].append((_minidump_string(data, name_rva), base, size))
    if 6 in streams:
        _, rva = streams[6]
        thread, _, code, _, _, address = struct.unpack_from("<IIIIQQ", data, rva)
        dump["exception"] = (thread, code)
        dump["exception_address"] = address
    return dump
