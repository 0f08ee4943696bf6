#!/usr/bin/env bash
# windows_resources_test.sh TARNEX-EXE VERSION: tarnex.exe carries its application manifest
# (long paths, Windows 10 and 11, run as invoked) and a version resource naming the company,
# the product and VERSION. The resource directory is read from objdump, the resources'
# bytes from the .rsrc section.
set -euo pipefail
exe=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

x86_64-w64-mingw32-objdump -p "$exe" >"$tmp/private"
x86_64-w64-mingw32-objdump -h "$exe" >"$tmp/headers"
x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" "$tmp/rsrc"

python3 - "$tmp" "$version" <<'EOF'
import re, struct, sys
import xml.etree.ElementTree as ET

tmp, version = sys.argv[1], sys.argv[2]
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)

private = open(f"{tmp}/private").read()
image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", private, re.M).group(1), 16)
rsrc_vma = None
for line in open(f"{tmp}/headers"):
    parts = line.split()
    if len(parts) > 3 and parts[1] == ".rsrc":
        rsrc_vma = int(parts[3], 16)
if rsrc_vma is None:
    sys.exit("FAIL: tarnex.exe has no .rsrc section")
rsrc = open(f"{tmp}/rsrc", "rb").read()

# The resource tree as objdump prints it: type, name and language entries, each
# indented two more than the one above, then the leaf with the data's address.
leaves = {}
section = private.split("The .rsrc Resource Directory section:", 1)
if len(section) < 2:
    sys.exit("FAIL: objdump shows no resource directory")
path = []
for line in section[1].splitlines():
    entry = re.match(r"^[0-9a-f]+( +)Entry: ID: 0x([0-9a-f]+)", line)
    leaf = re.match(r"^[0-9a-f]+ +Leaf: Addr: 0x([0-9a-f]+), Size: 0x([0-9a-f]+)", line)
    if entry:
        depth = (len(entry.group(1)) - 3) // 2
        path = path[:depth] + [int(entry.group(2), 16)]
    elif leaf and len(path) == 3:
        start = int(leaf.group(1), 16) - (rsrc_vma - image_base)
        leaves[(path[0], path[1])] = rsrc[start:start + int(leaf.group(2), 16)]

RT_VERSION, RT_MANIFEST = 16, 24
manifest = leaves.get((RT_MANIFEST, 1))
check(manifest is not None, "no manifest resource (type 24, id 1)")
if manifest is not None:
    root = ET.fromstring(manifest.decode("utf-8"))
    asm3 = "{urn:schemas-microsoft-com:asm.v3}"
    settings = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
    compat = "{urn:schemas-microsoft-com:compatibility.v1}"
    aware = root.findall(f"{asm3}application/{asm3}windowsSettings/{settings}longPathAware")
    check([e.text for e in aware] == ["true"], f"longPathAware: {[e.text for e in aware]}")
    oses = [e.get("Id") for e in root.findall(f"{compat}compatibility/{compat}application/{compat}supportedOS")]
    check("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in oses, f"no supportedOS for Windows 10 and 11: {oses}")
    levels = [e.get("level") for e in root.iter(f"{asm3}requestedExecutionLevel")]
    check(levels == ["asInvoker"], f"requestedExecutionLevel: {levels}")

# VS_VERSIONINFO: nested blocks of length, value length, type (1: text), a UTF-16
# key, then the value and the children, each aligned to 4 bytes.
def align(n):
    return (n + 3) & ~3

def block(data, at):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    p = align(key_end + 2)
    size = value_length * 2 if kind == 1 else value_length
    value = data[p:p + size]
    if kind == 1:
        value = value.decode("utf-16-le").rstrip("\0")
    p = align(p + size)
    children = []
    while p < at + length:
        child, p = block(data, p)
        children.append(child)
    return (key, value, children), align(at + length)

info = leaves.get((RT_VERSION, 1))
check(info is not None, "no version resource (type 16, id 1)")
if info is not None:
    (key, fixed, children), _ = block(info, 0)
    check(key == "VS_VERSION_INFO", f"version resource key: {key!r}")
    signature, _, ms, ls = struct.unpack_from("<IIII", fixed)
    major, minor, patch = (int(n) for n in version.split("."))
    check(signature == 0xFEEF04BD, "no VS_FIXEDFILEINFO")
    check((ms, ls) == ((major << 16) | minor, patch << 16), f"file version {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}")
    strings = {}
    translations = []
    for child_key, _, grandchildren in children:
        for table_key, table_value, entries in grandchildren:
            if child_key == "StringFileInfo":
                strings.update({k: v for k, v, _ in entries})
            elif child_key == "VarFileInfo" and table_key == "Translation":
                translations.append(struct.unpack("<HH", table_value))
    expected = {"CompanyName": "Tarsivo", "ProductName": "tarnex", "InternalName": "tarnex",
                "OriginalFilename": "tarnex.exe", "FileVersion": version, "ProductVersion": version}
    for k, v in expected.items():
        check(strings.get(k) == v, f"{k}: {strings.get(k)!r}, expected {v!r}")
    check(strings.get("FileDescription", "").startswith("tarnex: "), f"FileDescription: {strings.get('FileDescription')!r}")
    check(translations == [(0x409, 1200)], f"translations: {translations}")

if failures:
    sys.exit("FAIL: " + "\nFAIL: ".join(failures))
print("resources ok: manifest with longPathAware, version", version)
EOF
