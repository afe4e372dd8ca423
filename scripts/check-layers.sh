#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own.
# Each folder may include its own headers and those of the folders listed
# after it; nothing points back up.
set -euo pipefail
cd "$(dirname "$0")/.."

# Top to bottom. infrastructure holds db, ffmpeg, capture and sheets.
LAYERS=(shell app commands application state records infrastructure platform base)

declare -A RANK
for i in "${!LAYERS[@]}"; do RANK[${LAYERS[$i]}]=$i; done

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  folder=${file#src/}
  folder=${folder%%/*}
  # The process entry sits above every folder.
  [[ "$folder" == main.cpp ]] && continue
  [[ "$text" =~ \#[[:space:]]*include[[:space:]]+\"([^/\"]+)/ ]] || continue
  target=${BASH_REMATCH[1]}
  [[ -n "${RANK[$folder]+x}" && -n "${RANK[$target]+x}" ]] || continue
  if ((RANK[$target] < RANK[$folder])); then
    echo "$file:$line: $folder/ may not include $target/ (${text#"${text%%[![:space:]]*}"})"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[^/"]+/' src --include='*.h' --include='*.cpp' || true)

if ((status == 0)); then echo "layers: every include points down"; fi
exit $status
