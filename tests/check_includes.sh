#!/usr/bin/env bash
# Checks every #include "folder/..." against tests/include_rules.txt.
root=$1
rules=$root/tests/include_rules.txt
status=0
while IFS=: read -r folder allowed; do
  [[ -z "$folder" || "$folder" == \#* ]] && continue
  [[ -d "$root/$folder" ]] || continue
  while IFS= read -r line; do
    # No command per line: the tree holds thousands of includes.
    file=${line%%:*}
    [[ "$line" =~ \#include\ \"([^\"]+)\" ]] || continue
    inc=${BASH_REMATCH[1]}
    top=${inc%%/*}
    [[ "$inc" == */* ]] || continue
    [[ "$top" == "$folder" ]] && continue
    [[ -d "$root/$top" ]] || continue
    if [[ " $allowed " != *" $top "* ]]; then
      echo "$file includes $inc, but $folder may not include $top"
      status=1
    fi
  done < <(grep -r --include='*.h' --include='*.cpp' '#include "' "$root/$folder")
done < "$rules"
[[ $status -eq 0 ]] && echo "include rules hold"
exit $status
