#!/usr/bin/env bash
# Runs one pytest suite on every target of the table (or on the targets
# named), two suites at a time, one per core: the suites of different
# interpreters share nothing but the builds they read. The targets go to the
# two lanes in turn, in the table's order; each suite's output is kept in a
# log of its own and shown whole, in the table's order, as soon as it and
# every suite before it have ended, so that no two suites' lines mix. Each
# suite says how long it took; the status is non-zero when any failed.
#   pytest-side-by-side.sh SUITE [KEY...]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
suite=${1:?usage: pytest-side-by-side.sh SUITE [KEY...]}
shift
mapfile -t rows < <(/usr/bin/python3 scripts/targets.py list)
if [ $# -gt 0 ]; then
    wanted=" $* "
    mapfile -t rows < <(for row in "${rows[@]}"; do [[ $wanted == *" ${row%%$'\t'*} "* ]] && echo "$row"; done)
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

lane() {  # lane FIRST: the suites of rows FIRST, FIRST+2, ...
    local index key name started status
    for (( index = $1; index < ${#rows[@]}; index += 2 )); do
        IFS=$'\t' read -r key _ name <<<"${rows[index]}"
        started=$SECONDS
        {
            echo "== pytest on $name"
            /usr/bin/python3 scripts/targets.py pytest "$key" "$root/$suite" </dev/null
            status=$?
            echo "pytest on $name took $(( SECONDS - started )) s"
        } >"$logs/$index.log" 2>&1
        echo "$status" >"$logs/$index.partial" && mv "$logs/$index.partial" "$logs/$index.status"
    done
}
lane 0 &
first=$!
lane 1 &
second=$!

failed=()
for index in "${!rows[@]}"; do
    while [ ! -e "$logs/$index.status" ]; do
        # A lane that ended without finishing its suites (killed) ends the wait.
        if ! kill -0 "$first" 2>/dev/null && ! kill -0 "$second" 2>/dev/null; then
            [ -e "$logs/$index.status" ] || echo 1 >"$logs/$index.status"
            break
        fi
        sleep 1
    done
    cat "$logs/$index.log" 2>/dev/null
    if [ "$(cat "$logs/$index.status")" != 0 ]; then
        failed+=("$(cut -f3 <<<"${rows[index]}")")
    fi
done
wait "$first" "$second"
if [ ${#failed[@]} -gt 0 ]; then
    printf '!! pytest failed on %s\n' "${failed[@]}"
    exit 1
fi
