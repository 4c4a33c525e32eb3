#!/usr/bin/env bash
# Builds the release: dist/Marovesque-<version>-win64/ with the Windows DLL, a short install
# text, the project's licence and the notices of the code linked into the DLL (Clipper, the
# mingw-w64 runtime), and the same folder as a zip beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f LICENSE ]; then
  echo "package: no LICENSE file at the top of the repository; add the project's licence first" >&2
  exit 1
fi
version=$(sed -n 's/^project(Marovesque VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="Marovesque-${version:-0}-win64"

bash scripts/build_windows.sh
bash scripts/check_dll.sh build/windows/Marovesque.dll

rm -rf "dist/$name" "dist/$name.zip"
mkdir -p "dist/$name"
cp build/windows/Marovesque.dll "dist/$name/"
cp LICENSE "dist/$name/LICENSE.txt"

# The DLL carries Clipper (Boost Software License) and, linked statically, the mingw-w64
# runtime (winpthreads and friends: MIT-style licences that ask for their notice).
{
  echo "Code linked into Marovesque.dll, with its copyright notices and licences."
  echo
  echo "== Clipper 6.4.2 (polygon clipping), Angus Johnson =="
  cat /usr/share/doc/libpolyclipping-dev/copyright
  echo
  echo "== mingw-w64 runtime (C runtime start-up, winpthreads) =="
  cat /usr/share/doc/mingw-w64-x86-64-dev/copyright
  echo
  echo "== GCC runtime libraries (libstdc++, libgcc) =="
  echo "GPL version 3 with the GCC Runtime Library Exception: no conditions on this program."
} >"dist/$name/THIRD-PARTY.txt"

# Windows line endings: the text is read in Notepad.
sed 's/$/\r/' >"dist/$name/INSTALL.txt" <<EOF
Zorva Marovesque ${version}: FFGL 2.1 video effect plug-in, 64-bit Windows

Marovesque.dll is a 64-bit FFGL 2.1 plug-in. It runs in 64-bit FFGL 2.1 hosts such as
Resolume Arena and Resolume Avenue 7 and later; 32-bit hosts cannot load it.

Install
  1. Quit the host.
  2. Copy Marovesque.dll into the host's "Extra Effects" folder in your Documents folder:
       Documents\\Resolume Arena\\Extra Effects      (Arena)
       Documents\\Resolume Avenue\\Extra Effects     (Avenue)
     or into any folder you have added to the host's preferences (Preferences > Video >
     FFGL plug-in folders).
  3. Start the host. "Zorva Marovesque" is listed among the effects.

The effect reads the host's Advanced Output screen setup from the same Documents folder
(the "Preferences" and "Presets\\Advanced Output" folders of the host), or the file named
in its "Preset File" parameter. It writes no files of its own.

Uninstall: delete Marovesque.dll from that folder.
EOF

(cd dist && zip -qr "$name.zip" "$name")
echo "package: dist/$name/ and dist/$name.zip"
ls -l "dist/$name" "dist/$name.zip"
