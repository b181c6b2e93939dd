#!/usr/bin/env bash
# The run command: installs the missing Debian packages, builds, creates the
# demo installation when there is none yet, and starts the launcher on it.
# The installation folder is $KERBORA_INSTALL_DIR, by default $HOME/ケルボラ;
# a second run reuses it (its data stays) and only refreshes the programs, the
# report templates and the work-database template from the build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
install=${KERBORA_INSTALL_DIR:-$HOME/ケルボラ}
install=${install%/}

bash "$root/scripts/deps.sh"
# Only what it runs: the programs and the set-up tool, not the tests.
bash "$root/scripts/build.sh" kb_programs

# The report templates, gathered into one folder for the set-up tool.
source "$root/scripts/templates.sh"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
copy_report_templates "$root" "$stage"

if [ ! -f "$install/Exe/環境設定.INI" ]; then
  echo "Creating the demo installation in $install"
  # The folder reaches the programs through KERBORA_APPLICATION_PATH below; the
  # user's ApplicationPath setting, which may name a real installation, is never touched.
  "$build/bin/kerbora-setup" --no-register --demo --reports "$stage" --programs "$build/bin" "$install"
else
  echo "Using the installation in $install"
  # Running programs hold Work.mdb, the month database and their own program
  # files: while any of them runs, one line names them and nothing is changed.
  "$build/bin/kerbora-setup" --check-closed "$install" || exit 1
  # Under the set-up tool's guard, as every change of an installation: the
  # work-database template of this build (new work tables and views), and
  # the newer programs and templates from this build; the updater runs from
  # an update folder and stays out of Exe/. Each file is written beside its
  # old one and renamed over it, so a program started meanwhile runs whole,
  # the old one or the new.
  "$build/bin/kerbora-setup" --refresh-work --programs "$build/bin" --reports "$stage" "$install"
  # The month databases and 様式設定.mdb follow this build's tables and views
  # (each database in one transaction; a failure leaves that one as it was).
  if ! "$build/bin/ケルボラ改版" --databases "$install"; then
    echo "The databases of $install could not all be brought to this build's layout (see above)." >&2
  fi
fi

# The stage has been copied into the installation, and the launcher reads only
# that: it goes now, as exec below leaves no shell to run the trap.
rm -rf "$stage"
trap - EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start this from a desktop session (or set QT_QPA_PLATFORM)." >&2
  exit 1
fi

export KERBORA_APPLICATION_PATH="$install/"
exec "$install/Exe/ケルボラ"
