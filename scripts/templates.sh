# Sourced by the scripts that lay out a Reports folder (run.sh, make-update.sh).
# The report templates live beside the programs that print them
# (report/templates, launcher/templates, ...).

# copy_report_templates ROOT TARGET: copies every ROOT/*/templates/ into the
# folder TARGET, keeping their subfolders (データ/).
copy_report_templates() {
  local dir
  shopt -s nullglob
  for dir in "$1"/*/templates; do
    cp -R "$dir"/. "$2"/
  done
  shopt -u nullglob
}
