#!/usr/bin/env bash
# Compiles the program and its tests once more with the MinGW-w64 cross
# compiler, syntax only (nothing is linked, no Windows Qt is needed), so that
# code which builds only on Linux is seen before a Windows build meets it.
# Every file compiles with the flags its configuration gave it
# (compile_commands.json), on Windows' side of each #ifdef; warnings count as
# errors.
#
#   tools/windows-syntax-check.sh BUILD [FILES_FROM] [JOBS]
#
# BUILD: a built folder of the same sources (its generated moc files are
# needed; it may be a unity build). FILES_FROM: a folder configured source
# by source (no unity build), whose files are the ones to check, with its flags (a
# configuration without pseudo-terminals: the program and the portable
# tests); BUILD by default. Its generated folders are looked for in BUILD.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
files_from=$(cd "${2:-$build}" && pwd)
jobs=${3:-$(nproc)}
compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Qt headers every file includes, read once: without them each file
# costs seconds of parsing alone. Loading a precompiled header costs seconds
# too, the more the larger it is: a source of the program gets these few, a
# test program (which includes all of Qt Core and Qt Test) the precompiled
# header of its configuration, compiled here once more by the cross compiler
# (one that does not fit is an error there: -Winvalid-pch with -Werror). A
# file whose flags do not fit these few is compiled without them.
cat >"$work/common.h" <<'EOF'
#include <QObject>
#include <QString>
#include <QWidget>
#include <QCoro/QCoroTask>
EOF

# One shell command per file, read with CMake's own JSON reader.
cat >"$work/list.cmake" <<'EOF'
cmake_minimum_required(VERSION 3.22)
function(entries json_file out_files out_flags out_dirs)
  file(READ "${json_file}" json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  set(files "")
  set(flags "")
  set(dirs "")
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON command GET "${json}" ${i} command)
    string(JSON dir GET "${json}" ${i} directory)
    # The program and the tests; generated moc files and the simulator stay out.
    if(NOT file MATCHES "^${SOURCE}/(src|tests)/" OR file MATCHES "_autogen/")
      continue()
    endif()
    # Compiler (and launcher) end where the first flag starts; the object
    # file and the source follow the last flag.
    string(FIND "${command}" " -" first)
    string(FIND "${command}" " -o " object REVERSE)
    math(EXPR length "${object} - ${first}")
    string(SUBSTRING "${command}" ${first} ${length} f)
    string(REGEX REPLACE " -f(PIC|sanitize=[^ ]+|no-sanitize-recover=[^ ]+|no-omit-frame-pointer)" "" f "${f}")
    list(APPEND files "${file}")
    list(APPEND flags "${f}")
    list(APPEND dirs "${dir}")
  endforeach()
  set(${out_files} "${files}" PARENT_SCOPE)
  set(${out_flags} "${flags}" PARENT_SCOPE)
  set(${out_dirs} "${dirs}" PARENT_SCOPE)
endfunction()

entries("${FILES_FROM}/compile_commands.json" files flags dirs)
set(out "")
set(pch "")
set(cmake_headers "")
set(common FALSE)
list(LENGTH files count)
if(count EQUAL 0)
  file(WRITE "${WORK}/pch.sh" "")
  file(WRITE "${WORK}/commands.txt" "")
  return()
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET files ${i} file)
  list(GET flags ${i} f)
  list(GET dirs ${i} dir)
  # CMake's precompiled header of the file's target: its text is copied and
  # compiled for Windows with the flags of the first of its files.
  set(cmake_header "")
  if(f MATCHES " -include ([^ ]+/cmake_pch\\.hxx)")
    set(cmake_header "${CMAKE_MATCH_1}")
    string(REPLACE " -Winvalid-pch -include ${cmake_header}" "" f "${f}")
    string(REPLACE " -include ${cmake_header}" "" f "${f}")
    if(NOT file MATCHES "/tst_[^/]*\\.cpp$")
      set(cmake_header "")
    endif()
  endif()
  if(cmake_header)
    string(APPEND f " -Winvalid-pch")
    list(FIND cmake_headers "${cmake_header}" n)
    if(n EQUAL -1)
      list(LENGTH cmake_headers n)
      list(APPEND cmake_headers "${cmake_header}")
      set(header "${WORK}/pch${n}.hxx")
      file(COPY_FILE "${cmake_header}" "${header}")
      set(new_header TRUE)
    else()
      set(header "${WORK}/pch${n}.hxx")
      set(new_header FALSE)
    endif()
  else()
    set(header "${WORK}/common.h")
    if(common)
      set(new_header FALSE)
    else()
      set(common TRUE)
      set(new_header TRUE)
    endif()
  endif()
  # The generated moc files are where BUILD made them.
  string(REPLACE "${FILES_FROM}" "${BUILD}" f "${f}")
  string(REPLACE "${FILES_FROM}" "${BUILD}" dir "${dir}")
  if(new_header)
    # Compiled as CMake does, included from an empty unit (where its
    # system_header pragma holds).
    file(WRITE "${header}.cxx" "")
    string(APPEND pch "cd '${dir}' && ${COMPILER}${f} -x c++-header -include '${header}' -o '${header}.gch' -c '${header}.cxx'\n")
  endif()
  string(APPEND out "cd '${dir}' && ${COMPILER}${f} -include '${header}' -Werror -fsyntax-only -c '${file}'\n")
endforeach()
file(WRITE "${WORK}/pch.sh" "${pch}")
file(WRITE "${WORK}/commands.txt" "${out}")
EOF
cmake -DBUILD="$build" -DFILES_FROM="$files_from" -DSOURCE="$source_dir" -DCOMPILER="$compiler" \
  -DWORK="$work" -P "$work/list.cmake"
total=$(wc -l <"$work/commands.txt")
if [ "$total" -eq 0 ]; then
  echo "windows-syntax-check: no files to check" >&2
  exit 1
fi
tr '\n' '\0' <"$work/pch.sh" | xargs -0 -P "$jobs" -I{} bash -c '{}'
failed=0
tr '\n' '\0' <"$work/commands.txt" | xargs -0 -P "$jobs" -I{} bash -c '{}' || failed=1
if [ "$failed" -ne 0 ]; then
  echo "windows-syntax-check: the MinGW-w64 compiler refused some of $total files" >&2
  exit 1
fi
echo "windows-syntax-check: $total files compile for Windows"
