#!/usr/bin/env bash
# Fails when a source file includes a header from a folder above its own.
# Each folder may include its own headers and those of the folders listed
# after it; nothing points back up. application/ and infrastructure/ are read
# one level deeper: their sub-folders are ranked the same way among
# themselves, so two features never lean on each other both ways.
set -euo pipefail
cd "$(dirname "$0")/.."

# Top to bottom.
LAYERS=(shell app commands application state records infrastructure platform base)
# application/ by feature, top to bottom: the screens' features above the
# recording flow, the merge it queues, and the one module that moves session
# and job statuses; orders and sign-in are leaves every feature may use.
APPLICATION=(recovery retention history dashboard settings employees cameras recording merge
             lifecycle orders auth)
# infrastructure/: capture builds on the FFmpeg runner; db and sheets stand alone.
INFRASTRUCTURE=(capture ffmpeg db sheets)

declare -A RANK
for i in "${!LAYERS[@]}"; do RANK[${LAYERS[$i]}]=$i; done
for i in "${!APPLICATION[@]}"; do RANK[application/${APPLICATION[$i]}]=$i; done
for i in "${!INFRASTRUCTURE[@]}"; do RANK[infrastructure/${INFRASTRUCTURE[$i]}]=$i; done

# Sets LAYER to the layer of a path below src/: its first folder, or its first
# two for the ranked folders above; empty for a file straight under src/.
layer_of() {
  local path=$1 top rest
  LAYER=
  [[ "$path" == */* ]] || return 0
  top=${path%%/*}
  rest=${path#*/}
  if [[ ("$top" == application || "$top" == infrastructure) && "$rest" == */* ]]; then
    LAYER="$top/${rest%%/*}"
  else
    LAYER=$top
  fi
}

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  [[ "$text" =~ \#[[:space:]]*include[[:space:]]+\"([^\"]+)\" ]] || continue
  layer_of "${BASH_REMATCH[1]}"
  to=$LAYER
  layer_of "${file#src/}"
  from=$LAYER
  # The process entry sits above every folder.
  [[ -n "$from" && -n "$to" && "$from" != "$to" ]] || continue
  from_top=${from%%/*}
  to_top=${to%%/*}
  if [[ "$from_top" == "$to_top" ]]; then
    # Two sub-folders of one ranked folder: both must be in its table.
    if [[ -z "${RANK[$from]+x}" || -z "${RANK[$to]+x}" ]]; then
      echo "$file:$line: $from/ or $to/ is missing from the table in scripts/check-layers.sh"
      status=1
      continue
    fi
  else
    from=$from_top
    to=$to_top
    [[ -n "${RANK[$from]+x}" && -n "${RANK[$to]+x}" ]] || continue
  fi
  if ((RANK[$to] < RANK[$from])); then
    echo "$file:$line: $from/ may not include $to/ (${text#"${text%%[![:space:]]*}"})"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include "[^/"]+/' src --include='*.h' --include='*.cpp' || true)

if ((status == 0)); then echo "layers: every include points down"; fi
exit $status
