#!/usr/bin/env bash
# Checks that every relative link in README.md and docs/*.md names a file or directory that
# exists, and that a link's #name is a heading of the file it names (as the web view makes
# names of headings: lower case, punctuation dropped, blanks as '-'). Links with a scheme
# (https:, mailto:) are left alone. Prints each broken link and ends with status 1 if any.
#
# Usage: check_links.sh [REPO]    (REPO defaults to the repository this script is in)
set -u
repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$repo" || exit 1

# The names of the headings of a Markdown file, one per line, outside fenced code blocks.
anchors() {
  awk '/^```/ { fence = !fence; next } !fence && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
    LC_ALL=C.UTF-8 sed -e 's/[A-Z]/\L&/g' -e 's/[^[:alnum:] _-]//g' -e 's/ /-/g'
}

broken=0
for doc in README.md docs/*.md; do
  [[ -f $doc ]] || continue
  dir=$(dirname "$doc")
  # Inline links [text](target), outside code spans and fenced blocks.
  targets=$(awk '/^```/ { fence = !fence; next } !fence { gsub(/`[^`]*`/, ""); print }' "$doc" |
    grep -o '\](\([^)]*\))' | sed 's/^](\(.*\))$/\1/')
  for target in $targets; do
    [[ $target =~ ^[a-zA-Z][a-zA-Z0-9+.-]*: ]] && continue
    path=${target%%#*}
    name=
    [[ $target == *"#"* ]] && name=${target#*#}
    file=$doc
    if [[ -n $path ]]; then
      file=$dir/$path
      if [[ ! -e $file ]]; then
        echo "$doc: no such file: $target"
        broken=1
        continue
      fi
    fi
    if [[ -n $name ]] && ! anchors "$file" | grep -qxF -- "$name"; then
      echo "$doc: no heading '#$name' in $file"
      broken=1
    fi
  done
done
exit $broken
