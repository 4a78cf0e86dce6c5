#!/usr/bin/env bash
# Only the script compiler and the query engine unwind: no throw or catch
# anywhere else.
root=$1
hits=$(grep -rnE '\b(throw|catch)\b' --include='*.h' --include='*.cpp' \
  "$root"/{platform,system,storage,vm,ui,views,modes,tools,output,editor,builtins,resources,app} 2>/dev/null \
  | grep -vE '^\S+:[0-9]+:\s*//' )
if [[ -n "$hits" ]]; then echo "$hits"; exit 1; fi
echo "no unwinding outside compiler/ and query/"
