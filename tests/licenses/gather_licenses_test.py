#!/usr/bin/env python3
"""Checks the licence gathering on real binaries of this build.

The media binary links FFmpeg (and so x264, libvpx, Opus) and giflib, as the recording side of the
program does: each of those must arrive with its Debian copyright text, and the text FFmpeg's
libraries share must be written once. The program's own file, written by the build, must hold the
licences of what it links and compiles in from headers now and stay within what the document window
shows; `cmake --install` must carry it to where the installed program looks.
"""

import argparse
import os
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def gather(script, binary, web, out):
    subprocess.run([sys.executable, script, "--binary", binary, "--web", web, "--out", out], check=True)
    with open(out, encoding="utf-8") as f:
        return f.read()


def package_heads(text):
    return [line for line in text.splitlines() if "(Debian package; libraries:" in line]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--media-binary", nargs="+", required=True)
    parser.add_argument("--program-file", required=True)
    parser.add_argument("--install", nargs=2, metavar=("CMAKE", "BUILD_DIR"), required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        media = "".join(gather(args.script, binary, args.web, os.path.join(folder, "%d.txt" % i))
                        for i, binary in enumerate(args.media_binary))
    heads = package_heads(media)
    for library in ("libavcodec.so", "libavformat.so", "libx264.so", "libvpx.so", "libopus.so", "libgif.so"):
        check(any(library in head for head in heads), "no licence for " + library)
    # FFmpeg's libraries come from one source package with one copyright file.
    ffmpeg = [i for i, line in enumerate(media.splitlines()) if line.startswith(("libavcodec", "libavformat"))]
    check(len(ffmpeg) == 2 and ffmpeg[1] == ffmpeg[0] + 1, "FFmpeg's libraries do not share one licence text")

    with open(args.program_file, encoding="utf-8") as f:
        program = f.read()
    check(len(program.encode("utf-8")) <= 4_194_304, "the program's licence file is over the document cap")
    heads = package_heads(program)
    for library in ("libtesseract.so", "libcurl.so", "libsodium.so", "libwebkit2gtk-4.1.so", "libgtk-3.so"):
        check(any(library in head for head in heads), "the program's file lacks " + library)
    check("react-dom 18" in program, "the program's file lacks the page's react-dom")
    # Header-only code: compiled into the program, it loads no library that would name it.
    check(any(line.startswith("nlohmann-json3-dev ") and "compiled in from its headers: json.hpp" in line
              for line in program.splitlines()), "the program's file lacks nlohmann/json")

    cmake, build = args.install
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run([cmake, "--install", build, "--prefix", prefix], check=True, capture_output=True)
        installed = os.path.join(prefix, "share", "tovenix", "licenses", "THIRD-PARTY-LICENSES.txt")
        check(os.path.isfile(os.path.join(prefix, "bin", "tovenix")), "cmake --install did not install the program")
        if os.path.isfile(installed):
            with open(installed, encoding="utf-8") as f:
                check(f.read() == program, "the installed licence file differs from the build's")
        else:
            check(False, "cmake --install did not carry the licence file to " + os.path.relpath(installed, prefix))

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
