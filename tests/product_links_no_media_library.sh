#!/usr/bin/env bash
# Product binaries bind the media libraries at run time: none of them may link one.
set -u
status=0
for binary in "$@"; do
  if [ ! -x "$binary" ]; then
    echo "missing product binary: $binary"
    status=1
    continue
  fi
  linked=$(ldd "$binary" | grep -E 'lib(av(codec|format|filter|util|device)|sw(scale|resample)|SDL2)' || true)
  if [ -n "$linked" ]; then
    echo "$binary links media libraries:"
    echo "$linked"
    status=1
  else
    echo "$binary: no media library linked"
  fi
done
exit $status
