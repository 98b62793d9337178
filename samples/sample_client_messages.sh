#!/usr/bin/env bash
# What twl-sample-client says when the registry cannot be used: the file and
# the reason, never "is it installed?" nor a bare error number.
#   sample_client_messages.sh BIN_DIR PICTURE
set -euo pipefail
bin=$1
picture=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/twl-sample-messages-XXXXXX")
trap 'rm -rf "$work"' EXIT

expect() {  # expect TEXT COMMAND...: the command fails and says TEXT
  local text=$1
  shift
  if out=$(timeout 20 "$@" 2>&1); then echo "accepted: $*"; exit 1; fi
  case "$out" in
    *"$text"*) ;;
    *) echo "$*: expected \"$text\", got: $out"; exit 1 ;;
  esac
  case "$out" in *"is it installed"*|*"error 10"*) echo "$*: misleading: $out"; exit 1 ;; esac
}

# A damaged registry.
export TWL_MACHINE_ROOT=$work/damaged
mkdir -p "$TWL_MACHINE_ROOT"
echo "not a registry" > "$TWL_MACHINE_ROOT/registry.db"
damaged="the registry database $TWL_MACHINE_ROOT/registry.db is damaged"
expect "$damaged" "$bin/twl-sample-client" status "Trevalo M37"
expect "$damaged" "$bin/twl-sample-client" print-image "Trevalo M37" "$picture"
expect "$damaged" "$bin/twl-sample-client" list

# A registry another user owns, read by a user it is closed to (only where
# this test runs as root and can start a program as nobody).
if [ "$(id -u)" = 0 ] && command -v runuser > /dev/null; then
  # The build may lie where nobody cannot go (under a home folder of mode
  # 700): the programs nobody runs, with the build's libraries they load, are
  # copied into a folder of /tmp that every user can enter.
  shared=$(mktemp -d /tmp/twl-sample-messages-shared-XXXXXX)
  trap 'rm -rf "$work" "$shared"' EXIT
  chmod 755 "$shared"
  mkdir "$shared/bin" "$shared/lib"
  build=$(cd "$bin/.." && pwd)
  for program in twl-sample-client twl-spool; do
    cp "$bin/$program" "$shared/bin/"
    ldd "$bin/$program" | awk -v build="$build/" 'index($3, build) == 1 { print $3 }' | xargs -r cp -t "$shared/lib/"
  done
  chmod -R a+rX "$shared"

  export TWL_MACHINE_ROOT=$shared/closed
  as_nobody=(runuser -u nobody -- env TWL_MACHINE_ROOT="$TWL_MACHINE_ROOT" LD_LIBRARY_PATH="$shared/lib")
  "$bin/twl-spool" port set COM1: "sim:$shared/none.sock"
  chmod 755 "$TWL_MACHINE_ROOT"
  chmod 600 "$TWL_MACHINE_ROOT/registry.db"
  closed="access to the registry $TWL_MACHINE_ROOT/registry.db is denied"
  expect "$closed" "${as_nobody[@]}" "$shared/bin/twl-sample-client" list
  expect "$closed" "${as_nobody[@]}" "$shared/bin/twl-sample-client" status "Trevalo M37"
  expect "$closed" "${as_nobody[@]}" "$shared/bin/twl-spool" printer list
fi
echo "messages name the registry file"
