#!/usr/bin/env bash
# Checks the Windows DLL: it exports exactly plugMain and SetLogCallback and imports only
# system DLLs (no libstdc++, libgcc or winpthread beside it on the user's machine).
set -euo pipefail
dll=${1:-build/windows/Marovesque.dll}
dump=$(x86_64-w64-mingw32-objdump -p "$dll")

exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on&&NF==0{on=0} on{print $NF}' | sort | tr '\n' ' ')
if [ "$exports" != "SetLogCallback plugMain " ]; then
  echo "check_dll: unexpected exports: $exports" >&2
  exit 1
fi

imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/{print $3}' | sort -u | tr '\n' ' ')
for dllname in $imports; do
  case "$(echo "$dllname" | tr 'A-Z' 'a-z')" in
    libstdc++*|libgcc*|libwinpthread*|*mingw*)
      echo "check_dll: imports a compiler runtime DLL: $dllname" >&2
      exit 1 ;;
  esac
done
echo "check_dll: exports: $exports; imports: $imports"
