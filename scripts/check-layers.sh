#!/usr/bin/env bash
# Checks what the build's include roots can't: the GL, epoxy and GLFW headers all sit in /usr/include and static
# libraries pass their dependencies on, so any file could call them. Only the GL backend (kit/graphics/gl) may
# use OpenGL and epoxy, and only the app layer (kit/app) may use GLFW. Includes that climb out of their folder
# ("../") would step round the layers' include roots, so none may. Prints each offence; exit status 1 if any.
set -uo pipefail
cd "$(dirname "$0")/.."

# The C++ files of the tree, but those under the folder given, if any.
sources() { find kit src tests bench \( -name '*.h' -o -name '*.cpp' \) | grep -v "^${1:-/}"; }

failed=0
offend() {
  local what=$1 lines=$2
  [ -z "$lines" ] && return
  echo "$what:"
  echo "$lines"
  failed=1
}

offend "OpenGL or epoxy outside kit/graphics/gl" \
  "$(sources kit/graphics/gl/ | xargs grep -nE '#include <(epoxy|GL)/|\bepoxy_|\bgl[A-Z][A-Za-z0-9]*[[:space:]]*\(|\bGL_[A-Z]' || true)"
offend "GLFW outside kit/app" \
  "$(sources kit/app/ | xargs grep -nE '#include <GLFW/|\bglfw[A-Z]|\bGLFW_' || true)"
offend "includes that climb out of their folder" \
  "$(sources | xargs grep -nE '#include "\.\./' || true)"
[ "$failed" -eq 0 ] && echo "layers: no GL, epoxy or GLFW use outside their layers"
exit "$failed"
