"""Independent checks of the built-in translation resource.

Reads bootstrap/resources/translations.xml with Python's own XML parser and checks its layout
(declaration, root, token order, language order, the token with only French, translator
notes), that the texts are real translations with the same argument markers and line breaks
in every language, and then compares every look-up of the compiled resource, made by the
test driver under Wine for each language index, with the text this script expects.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

DUMP = sys.argv[1]
SOURCE = os.environ["ZOR_SOURCE"]
WINE_RUN = os.environ["ZOR_WINE_RUN"]
RESOURCE = os.path.join(SOURCE, "bootstrap", "resources", "translations.xml")

RESOURCE_ORDER = ["ENGLISH", "FRENCH", "ITALIAN", "GERMAN", "RUSSIAN", "DUTCH", "SPANISH"]
# Language index -> element.
INDEX_ELEMENT = {0: "ENGLISH", 1: "FRENCH", 2: "ITALIAN", 3: "GERMAN", 4: "DUTCH", 5: "SPANISH", 6: "RUSSIAN"}

TOKENS = """
TXT_CANCEL_BUTTON_TEXT TXT_AUTOPLAY_BUTTON_TEXT TXT_LOWDETAIL_BUTTON_TEXT TXT_PLAY_BUTTON_TEXT
TXT_REGISTER_YES_BUTTON_TEXT TXT_REGISTER_NO_BUTTON_TEXT TXT_REGISTER_HEADING TXT_REGISTER_TEXT
TXT_MSG_CHECK_UPDATES TXT_MSG_PREPARE_LAUNCH TXT_MSG_INITIALIZING TXT_MSG_READ_UPDATE_INFO
TXT_MSG_LAUNCH_ZOR TXT_MSG_PATCHING TXT_MSG_OPTIMIZING_DATA TXT_MSG_UPDATING_ENGINE
TXT_MSG_INSTALLATION_ERROR TXT_MSG_INSTALL_FAILED TXT_MSG_NO_DIRECTX_ERROR TXT_NO_ERROR
TXT_CANT_CONTACT_ASSET_SERVER TXT_FAILED_TO_SELF_UPDATE TXT_FAILED_TO_SELF_UPDATE_2
TXT_FAILED_TO_SELF_LAUNCH TXT_FAILED_TO_SELF_LAUNCH_2 TXT_MACOSX_MINREQUIREMENTS
TXT_VISTA_NEEDS_ADMIN_RIGHTS TXT_FAILED_TO_COPY_BOOTSTRAPPER TXT_FAILED_TO_UPDATE_MANIFEST
TXT_FAILED_TO_INIT_MANIFEST TXT_FAILED_TO_UPDATE_HASH_FILES TXT_FAILED_TO_DOWNLOAD_ALL_FILES
TXT_FAILED_TO_LAUNCH_ZORGAME TXT_ARCHIVE_PROBLEM TXT_CONNECTION_OFFLINE TXT_NO_INTERNET
TXT_NO_ZOR_SERVER TXT_NO_1ST_SERVER_2ND_EXISTS_BUT_NOT_UPTODATE TXT_INVALID_SERVER_PATH
TXT_FAILED_TO_UPDATE_UI TXT_FAILED_TO_UPDATE_ARCHIVES TXT_FAILED_TO_LOAD_VALUE_FROM_INI_FILE
TXT_UNKNOWN TXT_ERROR TXT_CANCELLED_YES_BUTTON_TEXT TXT_CANCELLED_NO_BUTTON_TEXT
TXT_DOWNLOAD_CANCELLED_HEADING TXT_DOWNLOAD_CANCELLED_TEXT TXT_MSG_CLICK_PLAY TXT_MSG_DECOMPRESSING
TXT_MSG_APPLYING_PATCH TXT_MSG_DOWNLOADING TXT_MSG_CONVERTING_ARCHIVE TXT_MUI_ZOR_FINISHPAGE_RUN_TEXT
TXT_MUI_VELT_FINISHPAGE_RUN_TEXT TXT_MUI_DEDEDA_FINISHPAGE_RUN_TEXT TXT_PLAYZOR_LNK_NAME
TXT_PLAYVELT_LNK_NAME TXT_PLAYDEDEDA_LNK_NAME TXT_MULTIPLE_INST_RUNNING TXT_NEED_MORE_RECENT_IE
TXT_MULTIPLE_INST_SHORT TXT_MULTIPLE_DEDEDA_SHORT TXT_NEED_MORE_RECENT_DX TXT_DIRECTX_INSTALL_FAILED
TXT_INSTALLING_CORE_FILES TXT_UNINSTALL_INFO TXT_INSTALLING_START_MENU TXT_REMOVING_KEYS
TXT_REMOVING_FILES TXT_MB_PER_SEC TXT_KB_PER_SEC TXT_B_PER_SEC TXT_REMAINING_TIME TXT_HOURS_SHORT
TXT_MINUTES_SHORT TXT_SECONDS_SHORT TXT_ZOR_ALREADY_RUNNING TXT_PLAY_ZOR_LITE_TITLE
TXT_PLAY_ZOR_LITE_MESSAGE TXT_PLAY_ZOR_LITE_YES_PLAY TXT_AND
""".split()

# Texts that may equal the English one: words and units that these languages share.
SAME_AS_ENGLISH = {
    ("TXT_REGISTER_NO_BUTTON_TEXT", "ITALIAN"), ("TXT_REGISTER_NO_BUTTON_TEXT", "SPANISH"),
    ("TXT_CANCELLED_NO_BUTTON_TEXT", "ITALIAN"), ("TXT_CANCELLED_NO_BUTTON_TEXT", "SPANISH"),
    ("TXT_ERROR", "SPANISH"),
    ("TXT_HOURS_SHORT", "FRENCH"), ("TXT_HOURS_SHORT", "ITALIAN"), ("TXT_HOURS_SHORT", "SPANISH"),
    ("TXT_MINUTES_SHORT", "FRENCH"), ("TXT_MINUTES_SHORT", "ITALIAN"), ("TXT_MINUTES_SHORT", "DUTCH"),
    ("TXT_MINUTES_SHORT", "SPANISH"),
    ("TXT_SECONDS_SHORT", "FRENCH"), ("TXT_SECONDS_SHORT", "ITALIAN"), ("TXT_SECONDS_SHORT", "DUTCH"),
    ("TXT_SECONDS_SHORT", "SPANISH"),
}
for unit in ("TXT_MB_PER_SEC", "TXT_KB_PER_SEC", "TXT_B_PER_SEC"):
    for language in ("ITALIAN", "GERMAN", "DUTCH", "SPANISH"):
        SAME_AS_ENGLISH.add((unit, language))

CYRILLIC = re.compile("[\u0400-\u04ff]")
MARKER = re.compile(r"%s\d")

failures = []


def fail(message):
    failures.append(message)


def stored(text):
    """The stored form of a resource text: backslash-n pairs become line feeds."""
    while "\\n" in text:
        text = text.replace("\\n", "\n", 1)
    return text


def check_layout(raw, root):
    if not raw.startswith(b'<?xml version="1.0" encoding="utf-8"?>'):
        fail("declaration is not utf-8")
    if root.tag != "language":
        fail("root element is %r" % root.tag)
    children = list(root)
    if not children or children[0].tag is not ET.Comment:
        fail("no comment before the first token")
    elements = [child for child in children if child.tag == "element"]
    tokens = [element.get("TOKEN") for element in elements]
    if tokens != TOKENS:
        fail("tokens differ from the expected list or order")
    notes = [element.get("TOKEN") for element in elements if element.find("COMMENTS") is not None]
    if len(notes) != 9:
        fail("translator notes in %d tokens, expected 9" % len(notes))
    for element in elements:
        token = element.get("TOKEN")
        languages = [child.tag for child in element if child.tag != "COMMENTS"]
        expected = ["FRENCH"] if token == "TXT_AND" else RESOURCE_ORDER
        if languages != expected:
            fail("%s: languages %s" % (token, languages))
        for child in element:
            if child.attrib:
                fail("%s/%s carries attributes %s" % (token, child.tag, child.attrib))
    return elements


def check_texts(elements):
    for element in elements:
        token = element.get("TOKEN")
        texts = {child.tag: child.text or "" for child in element if child.tag != "COMMENTS"}
        if token == "TXT_AND":
            if texts != {"FRENCH": "et"}:
                fail("TXT_AND: %s" % texts)
            continue
        english = texts["ENGLISH"]
        for language, text in texts.items():
            where = "%s/%s" % (token, language)
            if not text.strip() or text != text.strip():
                fail("%s: empty or padded text %r" % (where, text))
            if "<" in text or ">" in text:
                fail("%s: markup in the text" % where)
            if sorted(MARKER.findall(text)) != sorted(MARKER.findall(english)):
                fail("%s: argument markers differ from English" % where)
            if text.count("\\n") != english.count("\\n"):
                fail("%s: line breaks differ from English" % where)
            if bool(CYRILLIC.search(text)) != (language == "RUSSIAN"):
                fail("%s: script does not fit the language" % where)
            if language != "ENGLISH" and text == english and (token, language) not in SAME_AS_ENGLISH:
                fail("%s: same as English %r" % (where, text))


def expected_lookups(elements):
    table = {}
    for element in elements:
        token = element.get("TOKEN")
        texts = {child.tag: stored(child.text or "") for child in element if child.tag != "COMMENTS"}
        table[token] = {index: texts.get(name) or token for index, name in INDEX_ELEMENT.items()}
    return table


def check_compiled(elements):
    table = expected_lookups(elements)
    asked = TOKENS + ["TXT_NOT_IN_TABLE"]
    result = subprocess.run([WINE_RUN, DUMP] + asked, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        fail("dump driver failed: %s" % result.stdout)
        return
    seen = 0
    for line in result.stdout.splitlines():
        index, token, hexed = line.split(" ")
        text = "" if hexed == "-" else bytes.fromhex(hexed).decode("utf-8")
        expected = table.get(token, {}).get(int(index), token)
        seen += 1
        if text != expected:
            fail("look-up %s in language %s gave %r, expected %r" % (token, index, text, expected))
    if seen != len(asked) * len(INDEX_ELEMENT):
        fail("dump gave %d look-ups, expected %d" % (seen, len(asked) * len(INDEX_ELEMENT)))


def main():
    with open(RESOURCE, "rb") as f:
        raw = f.read()
    parser = ET.XMLParser(target=ET.TreeBuilder(insert_comments=True))
    parser.feed(raw)
    root = parser.close()
    elements = check_layout(raw, root)
    check_texts(elements)
    check_compiled(elements)
    for failure in failures:
        print("FAIL", failure)
    print("%d tokens checked, %d failures" % (len(elements), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
