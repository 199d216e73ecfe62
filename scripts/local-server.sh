#!/usr/bin/env bash
# A PostgreSQL server on this machine to try several desks on one database: its data and its Unix
# socket live in one folder (default run/pg), it listens on no TCP port, and only the folder's owner
# reaches the socket. The first start makes the database "registr" with the demo records.
#
#   scripts/local-server.sh start [FOLDER]   start it (made when needed); prints the address
#   scripts/local-server.sh stop [FOLDER]    stop it
#   scripts/local-server.sh address [FOLDER] print the address only
#
# As root the server runs as the system user "postgres" (the server refuses to run as root).
set -euo pipefail
cd "$(dirname "$0")/.."

action=${1:-start}
dir=$(realpath -m "${2:-run/pg}")
address="postgresql:///registr?host=$dir/socket&user=registr"

as=()
[ "$(id -u)" -eq 0 ] && as=(runuser -u postgres --)

server_bin() {
    local bin
    bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    [ -n "$bin" ] || { echo "local-server: no PostgreSQL server installed (scripts/install-deps.sh)" >&2; exit 1; }
    echo "$bin"
}

case "$action" in
start)
    scripts/install-deps.sh
    [ -x build/tools/registr-mkdb ] || scripts/build.sh registr registr-mkdb
    bin=$(server_bin)
    fresh=0
    if [ ! -d "$dir/data" ]; then
        mkdir -p "$dir/socket"
        chmod 700 "$dir" "$dir/socket"
        [ ${#as[@]} -gt 0 ] && chown -R postgres: "$dir"
        "${as[@]}" "$bin/initdb" -D "$dir/data" -U registr -A trust -E UTF8 --locale=C.UTF-8 >/dev/null
        fresh=1
    fi
    if ! "${as[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
        "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
            -o "-c listen_addresses='' -k $dir/socket -c unix_socket_permissions=0700" start >/dev/null
    fi
    if [ "$fresh" -eq 1 ]; then
        "${as[@]}" "$bin/createdb" -h "$dir/socket" -U registr registr
        build/tools/registr-mkdb --database "$address" --demo
    fi
    echo "Server running; its log is $dir/log. Start a desk with:"
    echo "  build/registr '$address'"
    ;;
stop)
    bin=$(server_bin)
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop
    ;;
address)
    echo "$address"
    ;;
*)
    echo "usage: scripts/local-server.sh start|stop|address [FOLDER]" >&2
    exit 2
    ;;
esac
