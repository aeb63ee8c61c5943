# my_servers.sh - what the MariaDB fixture scripts share (my_fixture.sh,
# galera_fixture.sh): finding the server's programs, the caller's client
# on a server's socket, and starting and stopping one server as the very
# process it is.  Sourced after server_fixture.sh, with `server` and
# `client` set by the sourcing script from find_tool and fixture_name
# naming it in messages.

find_tool() {  # the first of the names that is installed
  local n
  for n in "$@"; do
    command -v "$n" 2>/dev/null && return 0
    [ -x "/usr/sbin/$n" ] && { echo "/usr/sbin/$n"; return 0; }
  done
  return 1
}

# Stops the server of data folder $1, the very process start_server
# started (its pid recorded beside the folder; the server's own pid file
# when that record is missing), and waits until it has gone: TERM, then
# KILL after 30 seconds.
stop_server() {
  local pid
  [ -n "$1" ] || return 0
  pid=$(cat "$1.fixture-pid" 2>/dev/null || cat "$1/server.pid" 2>/dev/null || true)
  if is_server "$pid" "--datadir=$1"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do
      is_server "$pid" "--datadir=$1" || break
      sleep 0.1
    done
    if is_server "$pid" "--datadir=$1"; then
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 1 50); do
        is_server "$pid" "--datadir=$1" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$1.fixture-pid"
}

# The caller's account on the servers: mariadb-install-db made it for the
# system user running this script, reached over the socket with no
# password.  Every client run states its character set, so that names
# such as `café` mean the same whatever the locale.
socket_user=$(id -un)
client_at() {  # $1: socket; runs the client as socket_user there
  local sock=$1
  shift
  "$client" --no-defaults --default-character-set=utf8mb4 -u"$socket_user" --socket="$sock" "$@"
}

# Starts a server on data folder $1 and socket $2, with the server options
# that follow them added to the fixture's own, and prints its port once
# the caller's account can log in over the socket.  The server's pid (the
# background job runs it by exec, so $! is the server itself) goes to
# $1.fixture-pid for stop_server.  A start that fails because the port was
# taken meanwhile is retried on another port; any other failure (the
# server ends, a refused login, no answer within 30 seconds) stops that
# server, says why on standard error and fails at once.  When
# `server_options` names a function, the added options are its output
# lines instead, asked anew before each attempt with the attempt's number
# (1 to 8), so that a server whose other ports (a Galera node's) may be
# the taken ones can move them too.
start_server() {
  local port pid out attempt logged
  local -a opts
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(free_port)
    if [ -n "${server_options:-}" ]; then
      mapfile -t opts < <("$server_options" "$attempt")
    else
      opts=("${@:3}")
    fi
    rm -f "$1/server.pid" "$2"
    logged=$(cat "$1/error.log" 2>/dev/null | wc -l)
    # A temporary folder of its own: a server that starts removes the
    # temporary tables it finds in its folder, also another server's.
    as_owner mkdir -p "$1.tmp"
    owner_exec setsid "$server" --no-defaults --datadir="$1" --socket="$2" --port="$port" \
      --tmpdir="$1.tmp" \
      --bind-address=127.0.0.1 --pid-file="$1/server.pid" --log-error="$1/error.log" \
      --general-log=1 --general-log-file="$1/general.log" --log-warnings=2 \
      --skip-name-resolve --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --innodb-buffer-pool-size=16M --innodb-flush-log-at-trx-commit=0 --skip-log-bin \
      --max-connections=500 --max-connect-errors=1000000 "${opts[@]}" </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$1.fixture-pid"
    out="the server did not answer on its socket within 30 seconds"
    for _ in $(seq 1 300); do
      if out=$(client_at "$2" -e 'select 1' 2>&1 >/dev/null); then
        echo "$port"
        return 0
      fi
      if ! kill -0 "$pid" 2>/dev/null; then
        out="the server ended"
        break
      fi
      case "$out" in
        *"ERROR 2002"* | *"ERROR 2013"* | *"ERROR 2006"*) out="the server did not answer on its socket within 30 seconds" ;;  # not listening yet
        *) break ;;
      esac
      sleep 0.1
    done
    stop_server "$1"
    wait "$pid" 2>/dev/null || true
    if [ "$out" = "the server ended" ] &&
      tail -n "+$((logged + 1))" "$1/error.log" 2>/dev/null | grep -qiE 'address already in use|bind on tcp/ip port'; then
      echo "$fixture_name: port $port${server_options:+ or another port of the server} was taken; others (attempt $attempt of 8)" >&2
      continue
    fi
    echo "$fixture_name: the server of $1 did not start: $out" >&2
    tail -n "+$((logged + 1))" "$1/error.log" 2>/dev/null | tail -n 20 >&2 || true
    return 1
  done
  echo "$fixture_name: no free port for the server of $1 after 8 attempts" >&2
  return 1
}
