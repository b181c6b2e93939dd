# Sourced by the scripts of bench/ that compare builds side by side
# (compare-builds.sh, setup_commands.sh): read_builds reads their
# LABEL=BUILD_DIR words into labels and builds (each folder made absolute),
# and calls the script's usage for a word without "=".
read_builds() {
  local entry
  labels=()
  builds=()
  for entry in "$@"; do
    [[ $entry == *=* ]] || usage
    labels+=("${entry%%=*}")
    builds+=("$(cd "${entry#*=}" && pwd)")
  done
}
