# What both window tests begin with, sourced after they set `here` to their
# own folder: smoke_setup NAME BUILD_DIR checks the arguments, sets
# `program` to the built tapestry and `workdir` to a scratch folder removed
# on exit, and fills "$workdir/art" with the gallery's .ans files, so the
# browser has entries and a run cannot touch anything of the user's.
# Messages begin with NAME.
smoke_setup() {
  local name="$1"
  shift
  if (($# != 1)); then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
  fi
  program="$(realpath "$1")/tapestry"
  if [[ ! -x "$program" ]]; then
    echo "$name: no program at $program (build it first)" >&2
    exit 2
  fi
  workdir="$(mktemp -d)"
  trap 'rm -rf "$workdir"' EXIT
  mkdir "$workdir/art"
  if [[ -d "$here/../../gallery" ]]; then
    find "$here/../../gallery" -maxdepth 1 -type f -name '*.ans' -exec cp {} "$workdir/art/" \;
  fi
}
