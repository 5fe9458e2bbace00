#!/usr/bin/env python3
"""Prints the deb-src entry for Debian bookworm's source packages, derived from the machine's own
apt sources: the URIs and Signed-By of its bookworm "deb" entry, from the deb822 files under
sources.list.d, else from the one-line lists. Exits 1 when no such entry exists.

usage: apt_source.py [--etc DIR] [--skip NAME]   (DIR defaults to /etc/apt)"""

import argparse
import glob
import os
import sys

SUITE = "bookworm"


def deb822_stanzas(text):
    """Stanzas as lists of (field, value) with continuation lines kept in the value."""
    stanzas, fields = [], []
    for raw in text.splitlines():
        if raw.startswith("#"):
            continue
        if not raw.strip():
            if fields:
                stanzas.append(fields)
            fields = []
            continue
        if raw[0] in " \t" and fields:
            name, value = fields[-1]
            fields[-1] = (name, value + "\n" + raw)
            continue
        name, sep, value = raw.partition(":")
        if sep:
            fields.append((name.strip(), value.strip()))
    if fields:
        stanzas.append(fields)
    return stanzas


def entry_from_deb822(text):
    for stanza in deb822_stanzas(text):
        fields = {name.lower(): value for name, value in stanza}
        if fields.get("enabled", "yes").strip().lower() == "no":
            continue
        if "deb" not in fields.get("types", "").split():
            continue
        if SUITE not in fields.get("suites", "").split() or not fields.get("uris", "").split():
            continue
        return fields["uris"].split(), fields.get("signed-by")
    return None


def entry_from_one_line(text):
    for raw in text.splitlines():
        words = raw.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        options = {}
        if words and words[0].startswith("["):
            option_words = []
            while words:
                word = words.pop(0)
                option_words.append(word.strip("[]"))
                if word.endswith("]"):
                    break
            for option in option_words:
                name, _, value = option.partition("=")
                options[name] = value
        if len(words) >= 2 and words[1] == SUITE:
            return [words[0]], options.get("signed-by")
    return None


def derive(etc, skip=()):
    """The deb-src entry text, or None when the machine has no bookworm entry."""
    parts = os.path.join(etc, "sources.list.d")
    for path in sorted(glob.glob(os.path.join(parts, "*.sources"))):
        if os.path.basename(path) in skip:
            continue
        with open(path, encoding="utf-8") as f:
            found = entry_from_deb822(f.read())
        if found:
            return render(*found)
    lists = [os.path.join(etc, "sources.list")] + sorted(glob.glob(os.path.join(parts, "*.list")))
    for path in lists:
        if os.path.basename(path) in skip or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            found = entry_from_one_line(f.read())
        if found:
            return render(*found)
    return None


def render(uris, signed_by):
    lines = ["Types: deb-src", "URIs: " + " ".join(uris), "Suites: " + SUITE, "Components: main"]
    if signed_by:
        lines.append("Signed-By: " + signed_by)
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--etc", default="/etc/apt")
    parser.add_argument("--skip", action="append", default=[])
    args = parser.parse_args()
    text = derive(args.etc, args.skip)
    if text is None:
        print("no Debian bookworm 'deb' entry in %s/sources.list.d/*.sources or the one-line lists"
              % args.etc, file=sys.stderr)
        return 1
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
