#!/usr/bin/env bash
# Lays out an update folder from this build:
#   OUT/ケルボラ改版                    the updater (run it from OUT)
#   OUT/System/Exe/                     the programs and the set-up tool kerbora-setup
#                                       (the updater installs it with them, so that an
#                                       updated installation has this build's tool),
#                                       ZWork.mdb rebuilt from today's definitions and
#                                       バージョン.ini
#   OUT/System/Reports/, .../データ/    the report templates
# It never carries 環境設定.INI, 印字位置.INI, 様式設定.mdb or 郵便番号.mdb: those
# are the practice's settings and data.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 1
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1%/}
if [ -e "$out" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
  echo "$out exists and is not empty" >&2
  exit 1
fi

bash "$root/scripts/build.sh" kb_programs

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The work-database template and the version file as a fresh installation has them.
"$build/bin/kerbora-setup" --no-register --month "$(date +%Y%m)" "$scratch/install" >/dev/null

mkdir -p "$out/System/Exe" "$out/System/Reports/データ"
cp -p "$build/bin/ケルボラ改版" "$out/"
find "$build/bin" -maxdepth 1 -type f -perm -u+x ! -name 'ケルボラ改版' \
  -exec cp -p {} "$out/System/Exe/" \;
if [ ! -x "$out/System/Exe/kerbora-setup" ]; then
  echo "kerbora-setup is missing from $build/bin: the update would leave an installation with its old set-up tool" >&2
  exit 1
fi
cp "$scratch/install/Exe/ZWork.mdb" "$scratch/install/Exe/バージョン.ini" "$out/System/Exe/"

source "$root/scripts/templates.sh"
copy_report_templates "$root" "$out/System/Reports"
echo "Update folder: $out (start $out/ケルボラ改版)"
