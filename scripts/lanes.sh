# Runs independent jobs side by side, one lane per processor: sourced by the
# test scripts, whose suites of different interpreters and tools share
# nothing but the builds they read.
#
#   job NAME COMMAND [ARG...]   queues a job: a command, or a shell function of
#                               the script that sourced this file
#   run_jobs                    runs the queued jobs and empties the queue
#
# A free lane takes the next job of the queue, so the queue's order is the
# order in which they start: queue the longest first. Each job's output goes
# to a log of its own and is shown whole, in the queue's order, as soon as
# the job and every job before it have ended, so that no two jobs' lines mix;
# each says how long it took, and the pool how long it took and how long its
# jobs took together (what it would take one after another). run_jobs
# returns non-zero when any job failed, after naming every one that did.
# GLYPHORA_LANES sets the number of lanes (default: one per processor).

lane_job_names=()
lane_job_commands=()

job() {
    local name=$1; shift
    lane_job_names+=("$name")
    lane_job_commands+=("$(printf '%q ' "$@")")
}

# The index of the next job to start, from the counter file $1, under a lock
# so that no two lanes take the same job.
_lanes_next() {
    flock "$1" bash -c 'read -r index <"$0"; echo $(( index + 1 )) >"$0"; echo "$index"' "$1"
}

_lanes_lane() {  # _lanes_lane LOGS: runs jobs until the queue is empty
    local logs=$1 index started took status
    while :; do
        index=$(_lanes_next "$logs/next")
        (( index < ${#lane_job_names[@]} )) || return 0
        started=$SECONDS
        {
            echo "== ${lane_job_names[index]}"
            ( eval "${lane_job_commands[index]}" ) </dev/null && status=0 || status=$?
            took=$(( SECONDS - started ))
            echo "${lane_job_names[index]} took $took s"
        } >"$logs/$index.log" 2>&1
        echo "$took" >"$logs/$index.seconds"
        echo "$status" >"$logs/$index.partial" && mv "$logs/$index.partial" "$logs/$index.status"
    done
}

run_jobs() {
    local count=${#lane_job_names[@]} lanes=${GLYPHORA_LANES:-$(nproc)} logs index lane alive
    local pids=() failed=() started=$SECONDS together=0
    (( lanes > count )) && lanes=$count
    (( lanes < 1 )) && lanes=1
    logs=$(mktemp -d)
    echo 0 >"$logs/next"
    echo "-- $count jobs, $lanes at a time"
    for (( lane = 0; lane < lanes; ++lane )); do
        _lanes_lane "$logs" &
        pids+=($!)
    done
    for (( index = 0; index < count; ++index )); do
        while [ ! -e "$logs/$index.status" ]; do
            # Lanes that all ended without finishing the queue (killed) end the wait.
            alive=no
            for lane in "${pids[@]}"; do kill -0 "$lane" 2>/dev/null && alive=yes; done
            if [ "$alive" = no ]; then
                [ -e "$logs/$index.status" ] || echo 1 >"$logs/$index.status"
                break
            fi
            sleep 1
        done
        cat "$logs/$index.log" 2>/dev/null
        [ "$(cat "$logs/$index.status")" = 0 ] || failed+=("${lane_job_names[index]}")
        together=$(( together + $(cat "$logs/$index.seconds" 2>/dev/null || echo 0) ))
    done
    wait "${pids[@]}"
    echo "-- $count jobs took $(( SECONDS - started )) s, $lanes at a time; one after another they took $together s"
    rm -rf "$logs"
    lane_job_names=()
    lane_job_commands=()
    if [ ${#failed[@]} -gt 0 ]; then
        printf '!! failed: %s\n' "${failed[@]}"
        return 1
    fi
}
