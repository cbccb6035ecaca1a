#!/usr/bin/env bash
# Checks what the build's include roots can't: the system's headers all sit in /usr/include and static libraries
# pass their dependencies on, so any file could reach any library. Each library belongs to one layer: OpenGL and
# epoxy to the GL backend (kit/graphics/gl), GLFW and EGL to the app layer (kit/app), GStreamer to publication,
# recording and audio in (kit/share, kit/record, kit/audio), aubio to audio in, FreeImage to graphics, Poco to
# files, libsoup to web, Avahi to zeroconf, RtMidi and JACK to midi, libsystemd to service, Ableton Link (and the
# asio it brings) to link.
# A name is caught wherever it stands (a call, its address, a string given to a loader), not only as a call.
# Tests and benchmarks may build their fixtures (readers, images) with a library; the program may not. Includes that climb out of their
# folder ("../") would step round the layers' include roots, so none may. Prints each offence; exit status 1 if any.
# LAYER_CHECK_ROOT names another tree to check (the script's own test plants offences in a copy).
set -uo pipefail
cd "${LAYER_CHECK_ROOT:-$(dirname "$0")/..}"

# The C++ files of `folders` (default: the program and the kit) outside the `allowed` folders.
sources() {
  local allowed=$1
  shift
  local folders=${*:-kit src}
  # shellcheck disable=SC2086
  find $folders \( -name '*.h' -o -name '*.cpp' \) | grep -vE "^(${allowed})"
}

failed=0
offend() {
  local what=$1 lines=$2
  [ -z "$lines" ] && return
  echo "$what:"
  echo "$lines"
  failed=1
}

# Files that use a library's names (extended regular expression) outside the folders allowed it.
outside() {
  local allowed=$1 names=$2 folders=${3:-}
  # shellcheck disable=SC2086
  sources "$allowed" $folders | xargs grep -nE "$names" || true
}

offend "OpenGL or epoxy outside kit/graphics/gl" \
  "$(outside 'kit/graphics/gl/' '#include <(epoxy|GL|GLES[0-9]*)/|\bepoxy_|\bgl[A-Z][A-Za-z0-9]*\b|\bGL_[A-Z]' 'kit src tests bench')"
offend "GLFW or EGL outside kit/app" \
  "$(outside 'kit/app/|kit/graphics/gl/' '#include <(GLFW|EGL)/|\bglfw[A-Z]|\bGLFW_|\begl[A-Z]|\bEGL_[A-Z]' 'kit src tests bench')"
offend "GStreamer outside kit/share, kit/record and kit/audio" "$(outside 'kit/share/|kit/record/|kit/audio/' '#include <gst/|\bgst_[a-z]|\bGST_[A-Z]')"
offend "aubio outside kit/audio" "$(outside 'kit/audio/' '#include <aubio/|\b(new_|del_)?aubio_[a-z]')"
offend "FreeImage outside kit/graphics" "$(outside 'kit/graphics/' '#include <FreeImage|\bFreeImage_')"
offend "Poco outside kit/files" "$(outside 'kit/files/' '#include <Poco/|\bPoco::')"
offend "libsoup outside kit/web" "$(outside 'kit/web/' '#include <libsoup/|\bsoup_[a-z]|\bSOUP_[A-Z]')"
offend "Avahi outside kit/zeroconf" "$(outside 'kit/zeroconf/' '#include <avahi-|\bavahi_[a-z]')"
offend "RtMidi or JACK outside kit/midi" "$(outside 'kit/midi/' '#include <(rtmidi|jack)/|#include <RtMidi|\bRtMidi[A-Za-z]*\b|\bjack_[a-z_]+(_t\b|\s*\())')"
offend "libsystemd outside kit/service" "$(outside 'kit/service/' '#include <systemd/|\bsd_[a-z]')"
offend "Ableton Link outside kit/link" "$(outside 'kit/link/' '#include <(ableton|asio)|\bableton::|\basio::')"
offend "includes that climb out of their folder" "$(outside '/' '#include "\.\./' 'kit src tests bench')"
[ "$failed" -eq 0 ] && echo "layers: every library used only by its own layer"
exit "$failed"
