"""Independent check of the XML writer and readers.

Builds random documents, has the Windows driver write them, and checks the bytes against
this script's own rendering of the layout rules and the tree against Python's XML parser.
Then the driver reads the files back with the tree reader and the event parser (from a file
in blocks and from memory), and the results are compared with what Python's parser sees.
Block-size edges and malformed documents are checked the same way.

Usage: xml_oracle.py <driver.exe>   (ZOR_WINE_RUN names the Wine wrapper)
"""

import os
import random
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import xml.parsers.expat

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?>\n'
NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"
# Characters for texts and values: markup characters, quotes, UTF-8, blanks.
TEXT_CHARS = list("abcxyz019 &<>'\"=;/") + ["\u00e9", "\u20ac", "\U0001f600", "\n"]
VALUE_CHARS = [c for c in TEXT_CHARS if c != "\n"]


class Element:
    def __init__(self, name, attributes=None, text="", children=None):
        self.name = name
        self.attributes = attributes or []
        self.text = text
        self.children = children or []


def escape(text, in_attribute):
    out = []
    for c in text:
        if c == "&":
            out.append("&amp;")
        elif c == "'":
            out.append("&apos;")
        elif c == "<":
            out.append("&lt;")
        elif c == ">":
            out.append("&gt;")
        elif c == '"' and in_attribute:
            out.append("&quot;")
        else:
            out.append(c)
    return "".join(out)


def blen(text):
    return len(text.encode("utf-8"))


def render(element, depth):
    """The writer's layout, from the format description."""
    tabs = "\t" * depth
    out = tabs + "<" + element.name
    if element.attributes:
        pieces = ['%s="%s"' % (n, escape(v, True)) for n, v in element.attributes]
        width = blen(element.text) + 4 * depth + 2 * blen(element.name) + 5
        width += sum(blen(p) + 1 for p in pieces)
        if width > 69:
            for p in pieces:
                out += "\n" + tabs + "\t" + p
            out += "\n" + tabs
        else:
            for p in pieces:
                out += " " + p
    if not element.children and not element.text:
        return out + " />\n"
    out += ">" + escape(element.text, False)
    if element.children:
        out += "\n" + "".join(render(c, depth + 1) for c in element.children) + tabs
    return out + "</" + element.name + ">\n"


def render_document(root, extra=""):
    return DECLARATION + (extra + "\n" if extra else "") + render(root, 0)


def random_name(rng):
    return rng.choice(NAME_CHARS[:-1]) + "".join(
        rng.choice(NAME_CHARS) for _ in range(rng.randint(0, 8)))


def random_text(rng, chars, longest):
    return "".join(rng.choice(chars) for _ in range(rng.randint(0, longest)))


def random_element(rng, depth):
    element = Element(random_name(rng))
    names = set(random_name(rng) for _ in range(rng.choice([0, 0, 1, 2, 3])))
    for name in sorted(names, key=lambda _: rng.random()):
        element.attributes.append((name, random_text(rng, VALUE_CHARS, 30)))
    if depth < 4 and rng.random() < 0.6:
        element.children = [random_element(rng, depth + 1) for _ in range(rng.randint(1, 4))]
    if not element.children or rng.random() < 0.15:
        element.text = random_text(rng, TEXT_CHARS, 40)
    return element


def hexs(text):
    data = text.encode("utf-8")
    return data.hex() if data else "-"


def unhex(field):
    return "" if field == "-" else bytes.fromhex(field).decode("utf-8")


def describe(root, extra=""):
    lines = ["X " + hexs(extra)] if extra else []

    def walk(element, depth):
        lines.append("E %d %s" % (depth, hexs(element.name)))
        for n, v in element.attributes:
            lines.append("A %s %s" % (hexs(n), hexs(v)))
        if element.text:
            lines.append("T " + hexs(element.text))
        for c in element.children:
            walk(c, depth + 1)

    walk(root, 0)
    return "\n".join(lines) + "\n"


def parse_description(text):
    if text.strip() == "F":
        return None
    open_elements = []
    root = None
    for line in text.splitlines():
        fields = line.split()
        if fields[0] == "E":
            element = Element(unhex(fields[2]))
            depth = int(fields[1])
            if depth == 0:
                root = element
            else:
                open_elements[depth - 1].children.append(element)
            del open_elements[depth:]
            open_elements.append(element)
        elif fields[0] == "A":
            open_elements[-1].attributes.append((unhex(fields[1]), unhex(fields[2])))
        elif fields[0] == "T":
            open_elements[-1].text = unhex(fields[1])
    return root


def collected_text(node):
    """All character data directly inside an element, as Python's parser sees it."""
    return (node.text or "") + "".join(child.tail or "" for child in node)


def from_etree(node):
    """The tree reader's expected view: whitespace-only texts become empty."""
    text = collected_text(node)
    if text.strip(" \t\n\r") == "":
        text = ""
    return Element(node.tag, list(node.attrib.items()), text, [from_etree(c) for c in node])


def same_tree(a, b, where="/"):
    if a is None or b is None:
        return "missing tree at " + where
    if a.name != b.name:
        return "name %r != %r at %s" % (a.name, b.name, where)
    if a.attributes != b.attributes:
        return "attributes %r != %r at %s" % (a.attributes, b.attributes, where)
    if a.text != b.text:
        return "text %r != %r at %s" % (a.text, b.text, where)
    if len(a.children) != len(b.children):
        return "child count %d != %d at %s" % (len(a.children), len(b.children), where)
    for i, (x, y) in enumerate(zip(a.children, b.children)):
        problem = same_tree(x, y, "%s%s[%d]/" % (where, a.name, i))
        if problem:
            return problem
    return None


def expected_events(node):
    """Start calls, then children, then the end call with every piece of character data and
    the element's own attributes (the last value of a repeated name) read back."""
    lines = []
    if node.attrib:
        for n, v in node.attrib.items():
            lines.append("S %s %s" % (hexs(n), hexs(v)))
    else:
        lines.append("S - -")
    for child in node:
        lines.extend(expected_events(child))
    lines.append("E " + hexs(collected_text(node)))
    for n in sorted(node.attrib, key=lambda s: s.encode("utf-8")):
        lines.append("G %s %s" % (hexs(n), hexs(node.attrib[n])))
    return lines


def names_file(root_node):
    elements, attributes = set(), set()
    for node in root_node.iter():
        elements.add(node.tag)
        attributes.update(node.attrib)
    order = lambda s: s.encode("utf-8")
    return "".join(["E %s\n" % hexs(n) for n in sorted(elements, key=order)] +
                   ["A %s\n" % hexs(n) for n in sorted(attributes, key=order)])


def expected_error(data):
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as error:
        return "F %d %s" % (error.lineno, hexs(xml.parsers.expat.ErrorString(error.code)))
    return None


class Driver:
    def __init__(self, exe, workdir):
        self.exe = exe
        self.workdir = workdir
        self.jobs = []

    def add(self, line):
        self.jobs.append(line)

    def run(self):
        with open(os.path.join(self.workdir, "jobs.txt"), "w") as f:
            f.write("\n".join(self.jobs) + "\n")
        wine = os.environ.get("ZOR_WINE_RUN")
        command = ([wine] if wine else []) + [self.exe, "batch", "jobs.txt"]
        result = subprocess.run(command, cwd=self.workdir, capture_output=True, text=True,
                                timeout=600)
        self.jobs = []
        if result.returncode != 0:
            raise SystemExit("driver failed (%d): %s" % (result.returncode, result.stderr))

    def path(self, name):
        return os.path.join(self.workdir, name)

    def read(self, name, mode="rb"):
        with open(self.path(name), mode) as f:
            return f.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def fixed_cases():
    """Hand-made documents at the layout edges, each with the bytes spelled out."""
    x57, x58, y37, y38 = "x" * 57, "x" * 58, "y" * 37, "y" * 38
    deep = Element("element", [("a", "value1"), ("b", "value2")])
    for level in range(9, -1, -1):
        deep = Element("d%d" % level, [], "", [deep])
    deep_text = (DECLARATION + "".join("\t" * i + "<d%d>\n" % i for i in range(10)) +
                 "\t" * 10 + "<element\n" + "\t" * 11 + 'a="value1"\n' + "\t" * 11 +
                 'b="value2"\n' + "\t" * 10 + " />\n" +
                 "".join("\t" * i + "</d%d>\n" % i for i in range(9, -1, -1)))
    return [
        # width 12 + 57 = 69
        ("width 69 stays on one line", Element("e", [("v", x57)]),
         DECLARATION + '<e v="%s" />\n' % x57),
        ("width 70 wraps", Element("e", [("v", x58)]),
         DECLARATION + '<e\n\tv="%s"\n />\n' % x58),
        # at depth 1: 2 (unescaped text) + 4 + 4 + 5 + 12 (escaped p) + 5 + n
        ("escaped attribute and unescaped text in the width",
         Element("r", [], "", [Element("ab", [("p", "q&r"), ("s", y37)], "h&"),
                               Element("ab", [("p", "q&r"), ("s", y38)], "h&")]),
         DECLARATION + "<r>\n" + '\t<ab p="q&amp;r" s="%s">h&amp;</ab>\n' % y37 +
         '\t<ab\n\t\tp="q&amp;r"\n\t\ts="%s"\n\t>h&amp;</ab>\n' % y38 + "</r>\n"),
        ("quotes in text and attribute",
         Element("q", [("a", 'x "y" &\'z\'')], 'a "b" <c>'),
         DECLARATION + '<q a="x &quot;y&quot; &amp;&apos;z&apos;">a "b" &lt;c&gt;</q>\n'),
        ("two short attributes at depth 10 wrap", deep, deep_text),
        ("short attributes at depth 0 stay", Element("element", [("a", "value1"), ("b", "value2")]),
         DECLARATION + '<element a="value1" b="value2" />\n'),
    ]


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def main():
    exe = sys.argv[1]
    failures = []
    rng = random.Random(20261218)
    with tempfile.TemporaryDirectory(prefix="xml-oracle-") as workdir:
        driver = Driver(exe, workdir)

        # Fixed layout cases, then random documents.
        documents = []
        for label, root, literal in fixed_cases():
            check(render_document(root) == literal, "%s: checker's own layout is off" % label,
                  failures)
            documents.append((label, root, ""))
        for i in range(60):
            extra = "<!-- build %d -->" % i if i % 5 == 0 else ""
            documents.append(("random %d" % i, random_element(rng, 0), extra))
        for i, (label, root, extra) in enumerate(documents):
            driver.write("doc%d.txt" % i, describe(root, extra))
            driver.add("write doc%d.txt doc%d.xml" % (i, i))
        driver.run()

        for i, (label, root, extra) in enumerate(documents):
            data = driver.read("doc%d.xml" % i)
            expected = render_document(root, extra).encode("utf-8")
            check(data == expected, "%s: writer bytes differ\n got %r\nwant %r" %
                  (label, data, expected), failures)
            try:
                parsed = ET.fromstring(data)
            except ET.ParseError as error:
                failures.append("%s: Python cannot parse the writer's output: %s" % (label, error))
                continue
            # Python's tree holds the original names, attribute order and values, and texts
            # once the writer's own layout whitespace is left out.
            problem = same_tree(root, strip_layout(parsed, 0), "/")
            check(problem is None, "%s: Python's tree differs: %s" % (label, problem), failures)
            driver.write("doc%d.names" % i, names_file(parsed))
            driver.add("read doc%d.xml doc%d.back" % (i, i))
            driver.add("events 65536 doc%d.xml doc%d.names doc%d.ev" % (i, i, i))
            driver.add("events 7 doc%d.xml doc%d.names doc%d.ev7" % (i, i, i))
            driver.add("memory doc%d.xml doc%d.names doc%d.mem" % (i, i, i))
        driver.run()

        for i, (label, root, extra) in enumerate(documents):
            parsed = ET.fromstring(driver.read("doc%d.xml" % i))
            back = parse_description(driver.read("doc%d.back" % i, "r"))
            problem = same_tree(from_etree(parsed), back)
            check(problem is None, "%s: tree reader differs: %s" % (label, problem), failures)
            want = expected_events(parsed) + ["OK"]
            for suffix in ("ev", "ev7", "mem"):
                got = driver.read("doc%d.%s" % (i, suffix), "r").splitlines()
                check(got == want, "%s: event parser (%s) differs\n got %s\nwant %s" %
                      (label, suffix, got[:12], want[:12]), failures)

        check_block_edges(driver, failures)
        check_malformed(driver, failures)

    for failure in failures:
        print("FAIL:", failure)
    print("%s" % ("all checks passed" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


def strip_layout(node, depth):
    """Python's tree with the writer's indentation removed: an element with children had its
    text written before a line break and the first child's indent."""
    text = node.text or ""
    children = list(node)
    if children:
        layout = "\n" + "\t" * (depth + 1)
        text = text[:-len(layout)] if text.endswith(layout) else text + "<layout missing>"
    return Element(node.tag, list(node.attrib.items()), text,
                   [strip_layout(c, depth + 1) for c in children])


def padded_document(total, body_text="v"):
    """A document of exactly total bytes: the declaration, a padding comment as the extra
    line, and a root element with one child."""
    root = Element("root", [("k", "1")], "", [Element("leaf", [], body_text)])
    base = len(render_document(root, "<!---->").encode("utf-8"))
    if total < base:
        raise ValueError("too small")
    return render_document(root, "<!--" + "p" * (total - base) + "-->").encode("utf-8")


def check_block_edges(driver, failures):
    cases = []
    for block in (16, 4096, 65536):
        for multiple in (4, 1) if block < 4096 else (1, 2):
            for delta in (-1, 0, 1):
                size = block * multiple + delta
                if size >= len(padded_document(200)) or block >= 4096:
                    cases.append((block, size))
    cases.append((16, 256))
    cases.append((16, 255))
    cases.append((8192, 8192))
    cases.append((8192, 16384))
    for i, (block, size) in enumerate(cases):
        data = padded_document(size)
        assert len(data) == size
        driver.write("edge%d.xml" % i, data)
        driver.write("edge%d.names" % i, names_file(ET.fromstring(data)))
        driver.add("events %d edge%d.xml edge%d.names edge%d.ev" % (block, i, i, i))
        driver.add("read edge%d.xml edge%d.back" % (i, i))
    driver.run()
    for i, (block, size) in enumerate(cases):
        data = driver.read("edge%d.xml" % i)
        parsed = ET.fromstring(data)
        got = driver.read("edge%d.ev" % i, "r").splitlines()
        want = expected_events(parsed) + ["OK"]
        check(got == want, "block %d, size %d: event parser gave %s" % (block, size, got[-2:]),
              failures)
        back = parse_description(driver.read("edge%d.back" % i, "r"))
        problem = same_tree(from_etree(parsed), back)
        check(problem is None, "size %d: tree reader differs: %s" % (size, problem), failures)


MALFORMED = [
    ("unclosed element at the end", b'<?xml version="1.0"?>\n<a>\n\t<b>x</b>\n'),
    ("mismatched closing tag", b"<a>\n<b>\n</a>\n"),
    ("empty input", b""),
    ("text outside the root", b"<a/>\njunk"),
    ("unquoted attribute", b"<a>\n\n<b c=d/></a>"),
    ("bad entity", b"<a>&nope;</a>"),
    ("zero byte inside", b"<a>x\x00y</a>"),
    ("two roots", b"<a/>\n<b/>"),
]


def check_malformed(driver, failures):
    for i, (label, data) in enumerate(MALFORMED):
        driver.write("bad%d.xml" % i, data)
        driver.write("bad%d.names" % i, "E %s\nE %s\n" % (hexs("a"), hexs("b")))
        driver.add("events 65536 bad%d.xml bad%d.names bad%d.ev" % (i, i, i))
        driver.add("events 3 bad%d.xml bad%d.names bad%d.ev3" % (i, i, i))
        driver.add("memory bad%d.xml bad%d.names bad%d.mem" % (i, i, i))
        driver.add("read bad%d.xml bad%d.back" % (i, i))
    driver.run()
    for i, (label, data) in enumerate(MALFORMED):
        want = expected_error(data)
        check(want is not None, "%s: Python's parser accepts it" % label, failures)
        for suffix in ("ev", "ev3", "mem"):
            got = driver.read("bad%d.%s" % (i, suffix), "r").splitlines()
            check(got and got[-1] == want, "%s (%s): got %r, want %r" %
                  (label, suffix, got[-1:] if got else got, want), failures)
        check(driver.read("bad%d.back" % i, "r").strip() == "F",
              "%s: tree reader accepted it" % label, failures)


if __name__ == "__main__":
    sys.exit(main())
