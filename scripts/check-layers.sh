#!/usr/bin/env bash
# Checks that the sources keep their layers: a file under src/ may include
# files of its own layer and of the layers below it, never of one above. The
# layers, lowest first, are the list in the "Layers" section of
# docs/engineering.md; a folder of src/ (or of src/services/) missing from it
# is an error too, so that a new folder is given its place. Prints each
# offending include as "file:line: ..." and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

# The first fenced block after the "## Layers" heading, one layer a line.
layers=$(awk '
    /^## / { in_section = ($0 == "## Layers"); next }
    in_section && /^```/ { if (in_block) exit; in_block = 1; next }
    in_section && in_block' docs/engineering.md)
if [ -z "$layers" ]; then
    echo "check-layers: no layer list under \"## Layers\" in docs/engineering.md" >&2
    exit 1
fi

find src -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' -o -name '*.c' -o -name '*.in' \) | sort |
    LAYERS="$layers" xargs awk '
        BEGIN {
            rows = split(ENVIRON["LAYERS"], row, "\n")
            for (i = 1; i <= rows; i++) {
                n = split(row[i], names, " ")
                for (j = 1; j <= n; j++) rank[names[j]] = i
            }
        }
        # "services/api/account.hpp" is in "services/api" when that is
        # listed, else in "services"; "" when neither is.
        function layer_of(path,   part) {
            split(path, part, "/")
            if ((part[1] "/" part[2]) in rank) return part[1] "/" part[2]
            if (part[1] in rank) return part[1]
            return ""
        }
        FNR == 1 {
            file = FILENAME
            sub(/^src\//, "", file)
            from = layer_of(file)
            if (from == "") {
                print FILENAME ": in no layer: add its folder to the list in docs/engineering.md"
                failed = 1
            }
        }
        from != "" && /^[ \t]*#[ \t]*include[ \t]*"/ {
            target = $0
            sub(/^[^"]*"/, "", target)
            sub(/".*$/, "", target)
            to = layer_of(target)
            if (to != "" && rank[to] > rank[from]) {
                print FILENAME ":" FNR ": " from " includes " target " of " to ", a higher layer"
                failed = 1
            }
        }
        END { exit failed }'
