#!/usr/bin/env bash
# Two editions of the generated real-text manual (bench/manual_gen, prose style) compared by
# varek --compare: the same text on pages of another length compares equal (status 0, nothing
# reported); an edition with entries removed, added and renamed, and a synopsis line, a return
# value and a see-also name changed in others, reports exactly those, under their headings and
# in their sections.
#
#   tests/compare/editions.sh GEN_MANUAL MKMDF VAREK    (COMPARE_MB: the manual's size, default 24)
set -euo pipefail
abs() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
gen=$(abs "$1") mkmdf=$(abs "$2") varek=$(abs "$3")
mb=${COMPARE_MB:-24}
export LC_ALL=C
dir=$(mktemp -d "${TMPDIR:-/tmp}/varek-editions.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$dir"' EXIT
fail() {
  echo "editions: $*" >&2
  exit 1
}

# Shift-JIS headings as the manual holds them.
name_heading=$(printf '\x81\x79\x96\xBC\x91\x4F\x81\x7A')
synopsis_heading=$(printf '\x81\x79\x8F\x91\x8E\xAE\x81\x7A')
return_heading=$(printf '\x81\x79\x96\xDF\x82\xE8\x92\x6C\x81\x7A')
see_heading=$(printf '\x81\x79\x8E\x51\x8F\xC6\x81\x7A')

index_of() { mkdir -p "$dir/$1"; (cd "$dir/$1" && "$mkmdf" >/dev/null 2>&1) || fail "mkmdf failed in $1"; }
mkdir -p "$dir/old" "$dir/paged" "$dir/new"
"$gen" "$dir/old/TARVIC.MAN" "$mb" prose 58 >/dev/null
"$gen" "$dir/paged/TARVIC.MAN" "$mb" prose 41 >/dev/null
index_of old
index_of paged
cmp -s "$dir/old/TARVIC.MAN" "$dir/paged/TARVIC.MAN" && fail "the two page lengths wrote the same bytes"

set +e
out=$("$varek" --compare "$dir/old" "$dir/paged" 2>&1)
status=$?
set -e
[[ $status == 0 && -z $out ]] || fail "another page length: status $status, $(head -c 2000 <<<"$out")"

# The names of entry $1 (from 1) of the old edition's index, one blank between them.
names_of() {
  tr -d '\r' <"$dir/old/TARVIC.MDF" | sed '1,/^# INDEX LIST$/d' | sed -n "$1p" |
    sed 's/^[^:]*: *//; s/ - .*//; s/ *$//; s/  */ /g'
}

# The new edition: the old one's text with these edits, each in the first entry from its number
# on that fits it (the entries' numbers count their "【名前】" lines from 1):
#   remove: the entry is left out; add: a new entry stands before it;
#   rename: the first name of a name line "tvA, tvB - ..." gets an X appended;
#   synopsis: its first "int NAME(void *handle, long size);" line takes another parameter;
#   value: the first line of its return value gets a sentence more;
#   see: the "Close" name of its see-also line becomes "Flush".
# Writes the numbers of the entries it edited to edits.txt, one "what number" line each.
awk -v name="$name_heading" -v syn="$synopsis_heading" -v ret="$return_heading" -v see="$see_heading" \
  -v remove=120 -v add=240 -v rename=360 -v synopsis=480 -v value=600 -v seealso=720 -v edits="$dir/edits.txt" '
  function done_(what) { printf "%s %d\n", what, n >edits; pending[what] = 0 }
  BEGIN { pending["rename"] = pending["synopsis"] = pending["value"] = pending["see"] = 1 }
  {
    line = $0; sub(/\r$/, "", line)
    if (line == name) {
      n++; section = "name"; first_after = 1
      if (n == add) {
        printf "%s\r\n    tvAddedEntry0 - new entry\r\n%s\r\n    int tvAddedEntry0(void);\r\n\r\n%s\r\n    0.\r\n\r\n", name, syn, ret
        printf "add %d\n", n >edits
      }
      if (n == remove) { skipping = 1; printf "remove %d\n", n >edits; next }
      skipping = 0
      print; next
    }
    if (skipping) next
    if (line == syn) { section = "syn"; print; next }
    if (line == ret) { section = "ret"; first_after = 1; print; next }
    if (line == see) { section = "see"; first_after = 1; print; next }
    if (line ~ /^\x81\x79/) section = "other"
    if (section == "name" && n >= rename && pending["rename"] && line ~ /^    tv[A-Za-z0-9]+, tv[A-Za-z0-9]+ - /) {
      sub(/^    tv[A-Za-z0-9]+/, "&X"); done_("rename")
    } else if (section == "syn" && n >= synopsis && pending["synopsis"] && line ~ /^    int tv.*\(void \*handle, long size\);$/) {
      sub(/long size\);/, "long size, int flags);"); done_("synopsis"); pending["synopsis"] = 0; section = ""
    } else if (section == "ret" && first_after && line != "") {
      first_after = 0
      if (n >= value && pending["value"]) { sub(/\r$/, " See the notes.\r"); done_("value") }
    } else if (section == "see" && first_after && n >= seealso && pending["see"] && line ~ /Close[0-9]/) {
      sub(/Close/, "Flush"); done_("see"); first_after = 0
    }
    print
  }' "$dir/old/TARVIC.MAN" >"$dir/new/TARVIC.MAN"
index_of new
entry_no() { sed -n "s/^$1 //p" "$dir/edits.txt"; }
for what in remove add rename synopsis value see; do [[ -n $(entry_no "$what") ]] || fail "no entry to $what"; done

removed=$(names_of "$(entry_no remove)")
renamed_old=$(names_of "$(entry_no rename)")
renamed_new=$(sed 's/^[^ ]*/&X/' <<<"$renamed_old")
# Changed entries in the new index's order: the renamed one, and the three edited ones.
changed=()
for what in rename synopsis value see; do
  changed+=("$(entry_no "$what") $([[ $what == rename ]] && echo "$renamed_new" || names_of "$(entry_no "$what")")")
done
mapfile -t changed < <(printf '%s\n' "${changed[@]}" | sort -n | sed 's/^[0-9]* //')

expected_brief() {
  echo "--- $dir/old/TARVIC.MDF"
  echo "+++ $dir/new/TARVIC.MDF"
  echo "Added:"
  echo "  tvAddedEntry0"
  echo "Removed:"
  echo "  $removed"
  echo "Renamed:"
  echo "  $renamed_old -> $renamed_new"
  echo "Changed:"
  printf '  %s\n' "${changed[@]}"
}
set +e
got=$("$varek" --compare --brief "$dir/old" "$dir/new" 2>&1)
status=$?
set -e
[[ $status == 1 ]] || fail "the edited edition: status $status"
diff <(expected_brief) <(echo "$got") >&2 || fail "the edited edition's names differ"

# Each changed entry's hunks stand in the sections edited, one hunk each.
set +e
full=$("$varek" --compare "$dir/old" "$dir/new" 2>&1)
set -e
sections=$(awk '/^  [^ ]/ { entry = substr($0, 3) } /^    @@ / { sub(/.* @@ /, ""); print entry ": " $0 }' <<<"$full" |
  sed -n '/^\(.*\): /p')
expected_sections() {
  for what in rename synopsis value see; do
    local n heading names
    n=$(entry_no "$what")
    case $what in
      rename) heading=$name_heading names=$renamed_new ;;
      synopsis) heading=$synopsis_heading names=$(names_of "$n") ;;
      value) heading=$return_heading names=$(names_of "$n") ;;
      see) heading=$see_heading names=$(names_of "$n") ;;
    esac
    echo "$n $names: $heading"
  done | sort -n | sed 's/^[0-9]* //'
}
diff <(expected_sections) <(echo "$sections") >&2 || fail "the changed sections differ"
# The edited lines themselves, and nothing of the removed entry's or the added one's text.
grep -q -F -- "+    int tv" <<<"$full" && grep -q -F -- "long size, int flags);" <<<"$full" || fail "no synopsis line"
grep -q -F -- " See the notes." <<<"$full" || fail "no return value line"
grep -q -E -- '^    \+ +tv.*Flush' <<<"$full" || fail "no see-also line"
[[ $(grep -c -E '^    [-+]' <<<"$full") == 8 ]] || fail "not four changed lines in each edition: $(grep -E '^    [-+]' <<<"$full")"
echo "editions: $mb MB, equal across page lengths; $(( ${#changed[@]} )) changed, 1 added, 1 removed, 1 renamed as edited"
