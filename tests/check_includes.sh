#!/usr/bin/env bash
# Checks every #include "folder/..." against tests/include_rules.txt.
root=$1
rules=$root/tests/include_rules.txt
status=0
while IFS=: read -r folder allowed; do
  [[ -z "$folder" || "$folder" == \#* ]] && continue
  [[ -d "$root/$folder" ]] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    inc=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    top=${inc%%/*}
    [[ "$inc" == */* ]] || continue
    [[ "$top" == "$folder" ]] && continue
    [[ -d "$root/$top" ]] || continue
    if ! grep -qw -- "$top" <<<"$allowed"; then
      echo "$file includes $inc, but $folder may not include $top"
      status=1
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '#include "' "$root/$folder" | sed 's/:[0-9]*:/:/')
done < "$rules"
[[ $status -eq 0 ]] && echo "include rules hold"
exit $status
