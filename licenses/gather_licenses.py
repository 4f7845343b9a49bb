#!/usr/bin/env python3
"""Gathers the licences of what the program ships into one text file, at build time.

Native libraries: every shared library the executable loads (as ldd resolves them) is traced to the
Debian package that installed it, and that package's copyright file (/usr/share/doc/<package>/copyright)
is copied in. Packages built from one source share one copyright file (FFmpeg's five libraries,
Kerberos' four), so each distinct text is written once under the names of every package that carries it.
Headers: code a package compiles into the program from its headers alone (nlohmann/json) loads no
library, so every header the program's sources include from outside the tree is resolved as the
compiler resolves it (the include folders of the build's compile commands, then the compiler's own)
and traced to its package the same way.
Page packages: the npm packages bundled into the page (the production dependencies of web/package.json,
followed through node_modules) each contribute their licence file.

The document window shows at most MAX_BYTES of the file; a longer one would lose licence text, so the
build fails instead of writing it.

The output is rewritten only when its text changes, so an unchanged build stays unchanged.
"""

import argparse
import json
import os
import re
import subprocess
import sys

RULE = "=" * 78
# The document window's cap on a document body (src/docs/doc_request.h, kMaxDocBodyBytes).
MAX_BYTES = 4_194_304


def linked_libraries(binary):
    out = subprocess.run(["ldd", binary], check=True, capture_output=True, text=True).stdout
    paths = []
    for line in out.splitlines():
        match = re.search(r"=>\s+(/\S+)", line) or re.match(r"\s*(/\S+)\s+\(", line)
        if match:
            paths.append(match.group(1))
    return sorted(set(paths))


def path_variants(path):
    # dpkg knows each file under the path its package installed, which on a merged-/usr system may be
    # the /lib spelling or the /usr/lib one.
    real = os.path.realpath(path)
    variants = {path, real}
    for p in (path, real):
        if p.startswith("/usr/"):
            variants.add(p[len("/usr"):])
        else:
            variants.add("/usr" + p)
    return variants


def owning_packages(paths):
    variants = {path: path_variants(path) for path in paths}
    every = sorted(set().union(*variants.values())) if variants else []
    # One dpkg call for all of them: it prints "package:arch: /path" for each file it knows.
    out = subprocess.run(["dpkg", "-S"] + every, capture_output=True, text=True).stdout
    known = {}
    for line in out.splitlines():
        package, sep, path = line.partition(": /")
        if sep and not line.startswith("diversion"):
            known["/" + path.strip()] = package.split(",")[0].split(":")[0].strip()
    owners, unowned = {}, []
    for path in paths:
        found = next((known[v] for v in sorted(variants[path]) if v in known), None)
        if found:
            owners.setdefault(found, []).append(os.path.basename(path))
        else:
            unowned.append(path)
    return owners, unowned


INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def compiler_search_folders(compiler):
    # The folders the compiler searches after those the command names, as `-v` lists them.
    out = subprocess.run([compiler, "-xc++", "-E", "-v", os.devnull], capture_output=True, text=True).stderr
    folders, inside = [], False
    for line in out.splitlines():
        if line.startswith("#include <...> search starts here:"):
            inside = True
        elif line.startswith("End of search list."):
            break
        elif inside:
            folders.append(os.path.normpath(line.strip()))
    return folders


def included_headers(compile_commands, sources_root, tree_roots):
    """The files outside `tree_roots` that the sources under `sources_root` include, resolved against
    the include folders of their compile commands and then the compiler's own."""
    with open(compile_commands, encoding="utf-8") as f:
        entries = [e for e in json.load(f) if os.path.realpath(e["file"]).startswith(sources_root + os.sep)]
    if not entries:
        return []
    folders = []
    for entry in entries:
        words = entry.get("arguments") or entry["command"].split()
        for i, word in enumerate(words):
            for flag in ("-I", "-isystem", "-iquote"):
                if word == flag and i + 1 < len(words):
                    folders.append(words[i + 1])
                elif word.startswith(flag) and len(word) > len(flag) and flag == "-I":
                    folders.append(word[2:])
    first = entries[0].get("arguments") or entries[0]["command"].split()
    folders += compiler_search_folders(first[0])
    folders = list(dict.fromkeys(os.path.normpath(os.path.join(entries[0]["directory"], f)) for f in folders))
    names = set()
    for folder, _, files in os.walk(sources_root):
        for name in files:
            if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    names.update(INCLUDE.findall(f.read()))
    found = set()
    for name in names:
        for folder in folders:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                real = os.path.realpath(path)
                if not any(real.startswith(root + os.sep) for root in tree_roots):
                    found.add(path)
                break
    return sorted(found)


def package_versions(packages):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n"] + packages, capture_output=True, text=True).stdout
    versions = {}
    for line in out.splitlines():
        name, _, version = line.partition(" ")
        versions[name.split(":")[0]] = version
    return versions


def debian_sections(binary, headers=()):
    owners, unowned = owning_packages(linked_libraries(binary))
    header_owners, unowned_headers = owning_packages(list(headers))
    versions = package_versions(sorted(set(owners) | set(header_owners)))
    heads_by_text = {}
    for package in sorted(set(owners) | set(header_owners)):
        copyright_path = os.path.join("/usr/share/doc", package, "copyright")
        try:
            with open(copyright_path, encoding="utf-8", errors="replace") as f:
                text = f.read().strip()
        except OSError:
            text = "(This package installs no copyright file.)"
        parts = []
        if package in owners:
            parts.append("libraries: " + ", ".join(sorted(owners[package])))
        if package in header_owners:
            parts.append("compiled in from its headers: " + ", ".join(sorted(header_owners[package])))
        head = "%s %s (Debian package; %s)" % (package, versions.get(package, "unknown"), "; ".join(parts))
        heads_by_text.setdefault(text, []).append(head)
    sections = [("\n".join(heads), text) for text, heads in heads_by_text.items()]
    return sorted(sections), unowned + unowned_headers


def licence_file(folder):
    for name in sorted(os.listdir(folder)):
        if re.match(r"(?i)^(licen[cs]e|copying)(\.|$|-)", name):
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                return f.read().strip()
    return None


def npm_sections(web_dir):
    with open(os.path.join(web_dir, "package.json"), encoding="utf-8") as f:
        pending = list(json.load(f).get("dependencies", {}))
    seen, sections = set(), []
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        folder = os.path.join(web_dir, "node_modules", name)
        with open(os.path.join(folder, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
        pending.extend(meta.get("dependencies", {}))
        text = licence_file(folder) or "Licence: %s (the package carries no licence file)." % meta.get("license", "unknown")
        sections.append(("%s %s (npm package, licence %s)" % (name, meta.get("version", "?"), meta.get("license", "unknown")), text))
    return sorted(sections)


def render(debian, unowned, npm):
    parts = [
        "Third-party licenses",
        "",
        "Tovenix uses the following libraries and packages. Each is the work of its authors and is",
        "provided under its own licence, reproduced below as the package carries it.",
        "",
    ]
    for title, group in (("Libraries from the Debian system", debian), ("Packages of the page", npm)):
        parts += [RULE, title, RULE, ""]
        for head, text in group:
            parts += ["-" * 78, head, "-" * 78, "", text, ""]
    if unowned:
        parts += [RULE, "Libraries not installed by a Debian package", RULE, ""] + unowned + [""]
    return "\n".join(parts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--out", required=True)
    # The build's compile commands and the folder of the program's sources: what those include from
    # outside the tree (the sources' folder and the build folder) is gathered as well.
    parser.add_argument("--compile-commands")
    parser.add_argument("--sources")
    args = parser.parse_args()
    headers = []
    if args.compile_commands and args.sources:
        sources = os.path.realpath(args.sources)
        roots = [os.path.realpath(os.path.dirname(sources)), os.path.realpath(os.path.dirname(args.compile_commands))]
        headers = included_headers(args.compile_commands, sources, roots)
    debian, unowned = debian_sections(args.binary, headers)
    text = render(debian, unowned, npm_sections(args.web))
    size = len(text.encode("utf-8"))
    if size > MAX_BYTES:
        print("gather_licenses: the licences take %d bytes, more than the document window shows (%d)" % (size, MAX_BYTES),
              file=sys.stderr)
        return 1
    try:
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    tmp = args.out + ".new"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
