"""A small reader of PE files (DLLs and programs, 32 and 64 bits), standard library only:
export names with ordinals, imported and delay-loaded DLLs with their function names, and the
resource tree as (type, name, language) -> bytes. Written apart from the library code it checks."""

import struct


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.is64 = magic == 0x20B
        directories = optional + (112 if self.is64 else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, rawsize, rawptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), va, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for _, va, size, rawptr in self.sections:
            if va <= rva < va + size:
                return rawptr + rva - va
        raise ValueError("RVA %#x outside every section" % rva)

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def exports(self):
        """{name: ordinal}, plus the number of exported addresses."""
        rva, size = self.directories[0]
        if size == 0:
            return {}, 0
        (_, _, _, _, _, base, functions, names, functions_rva, names_rva,
         ordinals_rva) = struct.unpack_from("<IIHHIIIIIII", self.data, self.offset(rva))
        result = {}
        for i in range(names):
            name_rva = struct.unpack_from("<I", self.data, self.offset(names_rva) + 4 * i)[0]
            index = struct.unpack_from("<H", self.data, self.offset(ordinals_rva) + 2 * i)[0]
            result[self.cstring(name_rva)] = base + index
        return result, functions

    def imports(self):
        """{dll name: [function names]}"""
        rva, size = self.directories[1]
        result = {}
        position = self.offset(rva)
        while True:
            lookup, _, _, name_rva, thunks = struct.unpack_from("<IIIII", self.data, position)
            if name_rva == 0:
                break
            result[self.cstring(name_rva)] = self._thunk_names(lookup or thunks)
            position += 20
        return result

    def delay_imports(self):
        """{dll name: [function names]} of the delay-load descriptors (attributes 1, RVAs). GNU ld
        leaves the delay-import directory empty, so without it each descriptor is found by the
        RVA of its DLL's name, which follows the attributes word."""
        descriptors = []
        rva, size = self.directories[13] if len(self.directories) > 13 else (0, 0)
        if size:
            position = self.offset(rva)
            while struct.unpack_from("<I", self.data, position + 4)[0]:
                descriptors.append(position)
                position += 32
        else:
            # Debugging sections (long names start with "/") hold neither names nor descriptors.
            image = [(va, rawptr, size) for name, va, size, rawptr in self.sections
                     if not name.startswith(("/", ".debug"))]
            for name_rva in self._dll_name_rvas(image):
                pattern = struct.pack("<II", 1, name_rva)
                for _, rawptr, size in image:
                    found = self.data.find(pattern, rawptr, rawptr + size)
                    while found >= 0:
                        if found % 4 == 0:
                            descriptors.append(found)
                        found = self.data.find(pattern, found + 1, rawptr + size)
        result = {}
        for position in sorted(set(descriptors)):
            _, name_rva, _, _, names_rva = struct.unpack_from("<IIIII", self.data, position)
            result.setdefault(self.cstring(name_rva), []).extend(self._thunk_names(names_rva))
        return result

    def _thunk_names(self, rva):
        """Function names (or "#ordinal") of a zero-ended table of thunks at rva."""
        names = []
        entry = self.offset(rva)
        width = 8 if self.is64 else 4
        flag = 1 << (63 if self.is64 else 31)
        while True:
            value = struct.unpack_from("<Q" if self.is64 else "<I", self.data, entry)[0]
            if value == 0:
                return names
            names.append("#%d" % (value & 0xFFFF) if value & flag else self.cstring((value & 0x7FFFFFFF) + 2))
            entry += width

    def _dll_name_rvas(self, image):
        """RVAs of the strings "<name>.dll" in the given (va, rawptr, size) sections."""
        for va, rawptr, size in image:
            for ending in (b".dll\0", b".DLL\0"):
                end = self.data.find(ending, rawptr, rawptr + size)
                while end >= 0:
                    start = end
                    while start > rawptr and (chr(self.data[start - 1]).isalnum() or self.data[start - 1] in b"_-."):
                        start -= 1
                    if start < end:
                        yield va + start - rawptr
                    end = self.data.find(ending, end + 1, rawptr + size)

    def resources(self):
        """{(type, name, language): bytes}; ids as ints, names as strings."""
        rva, size = self.directories[2]
        if size == 0:
            return {}
        root = self.offset(rva)
        result = {}

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = root + (key & 0x7FFFFFFF)
                    length = struct.unpack_from("<H", self.data, at)[0]
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, target

        for kind, to_names in entries(root):
            for name, to_languages in entries(root + (to_names & 0x7FFFFFFF)):
                for language, to_data in entries(root + (to_languages & 0x7FFFFFFF)):
                    data_rva, data_size, _, _ = struct.unpack_from("<IIII", self.data, root + to_data)
                    start = self.offset(data_rva)
                    result[(kind, name, language)] = self.data[start:start + data_size]
        return result


def read(path):
    with open(path, "rb") as pe:
        return PeFile(pe.read())


def _align(position):
    return (position + 3) & ~3


def _sz_or_ord(data, position):
    """A dialog template's name or ordinal field: (value, next position)."""
    first = struct.unpack_from("<H", data, position)[0]
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, position + 2)[0], position + 4
    end = position
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[position:end].decode("utf-16-le"), end + 2


def parse_dialog_ex(data):
    """An extended dialog template as a dict with its controls."""
    version, signature, _, exstyle, style, count, x, y, cx, cy = struct.unpack_from("<HHIIIHhhhh", data, 0)
    if (version, signature) != (1, 0xFFFF):
        raise ValueError("not an extended dialog template")
    position = 26
    menu, position = _sz_or_ord(data, position)
    window_class, position = _sz_or_ord(data, position)
    title, position = _sz_or_ord(data, position)
    dialog = {"style": style, "exstyle": exstyle, "rect": (x, y, cx, cy), "menu": menu, "class": window_class,
              "title": title}
    if style & 0x40:  # DS_SETFONT
        points, weight, italic, charset = struct.unpack_from("<HHBB", data, position)
        face, position = _sz_or_ord(data, position + 6)
        dialog["font"] = (points, weight, italic, charset, face)
    controls = []
    for _ in range(count):
        position = _align(position)
        _, exstyle, style, x, y, cx, cy, identifier = struct.unpack_from("<IIIhhhhI", data, position)
        control_class, position = _sz_or_ord(data, position + 24)
        text, position = _sz_or_ord(data, position)
        extra = struct.unpack_from("<H", data, position)[0]
        position += 2 + extra
        names = {0x80: "button", 0x81: "edit", 0x82: "static"}
        controls.append({"id": identifier, "class": names.get(control_class, control_class), "style": style,
                         "exstyle": exstyle, "rect": (x, y, cx, cy), "text": text})
    dialog["controls"] = controls
    return dialog
