"""Checks the linker's cross-reference table of zor.exe: every TLS function of the import list
is defined by its library's delay-load thunks, and no code of the network library, the launcher
library or the program's own objects refers to a symbol that a static copy of the TLS libraries
defines (libcrypto.a comes in for MD5, so a call that is not listed would bind to it silently).

usage: check_tls_binding.py <map file written with --cref> <import list>
Exit 0 when the binding holds; 1 with one line per fault otherwise."""

import os
import re
import sys

STATIC_COPIES = ("libcrypto.a", "libssl.a")
# Archives whose code calls the TLS libraries only through the delay-load thunks.
TLS_CLIENTS = ("libzornet.a", "libzorlauncher.a")


def read_import_list(path):
    """[(library, function)] from lines "<library> <function>"; # starts a comment."""
    entries = []
    with open(path, encoding="utf-8") as listing:
        for line in listing:
            words = line.split("#", 1)[0].split()
            if len(words) == 2:
                entries.append((words[0], words[1]))
    return entries


def read_cross_references(lines):
    """{symbol: (defining file, [referring files])} from the map's "Cross Reference Table"."""
    table = {}
    inside = False
    symbol = None
    for line in lines:
        line = line.rstrip("\n")
        if not inside:
            inside = line.strip() == "Cross Reference Table"
            continue
        if not line.strip() or line.startswith("Symbol "):
            continue
        if not line[0].isspace():
            words = line.split(None, 1)
            symbol = words[0]
            table[symbol] = (words[1].strip() if len(words) > 1 else None, [])
        elif symbol is not None:
            defining, referring = table[symbol]
            if defining is None:
                table[symbol] = (line.strip(), referring)
            else:
                referring.append(line.strip())
    return table


def archive_of(member):
    """The archive's file name of "path/libx.a(member.o)", or None for a plain object."""
    match = re.match(r"(.*)\((.*)\)$", member)
    return os.path.basename(match.group(1)) if match else None


def is_tls_client(member):
    archive = archive_of(member)
    return archive is None or archive in TLS_CLIENTS or archive == "objects.a"


def faults(table, imports):
    found = []
    if not table:
        return ["no cross-reference table in the map (link with --cref)"]
    for library, function in imports:
        # 32-bit C symbols carry a leading underscore.
        entry = table.get(function) or table.get("_" + function)
        if entry is None:
            found.append("%s is not linked" % function)
        elif archive_of(entry[0]) != "lib%s-delay.a" % library:
            found.append("%s is bound to %s, not to the delay-load library of %s.dll" % (function, entry[0], library))
    for symbol, (defining, referring) in sorted(table.items()):
        if defining is None or archive_of(defining) not in STATIC_COPIES:
            continue
        for member in referring:
            if is_tls_client(member):
                found.append("%s in %s binds to the static copy %s" % (symbol, member, defining))
    return found


def main(arguments):
    if len(arguments) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(arguments[0], encoding="utf-8", errors="replace") as linker_map:
        table = read_cross_references(linker_map)
    problems = faults(table, read_import_list(arguments[1]))
    for problem in problems:
        print("check_tls_binding: %s" % problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
