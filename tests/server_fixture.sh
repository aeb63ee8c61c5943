# server_fixture.sh - what the throwaway-server fixture scripts share
# (tests/postgres/pg_fixture.sh, tests/mariadb/my_fixture.sh): their two
# arguments, the facts file in the state folder, and running a command as
# the servers' owner.  Sourced, not run: the script sets fixture_owner (the
# system user its servers run as when it runs as root) and then calls
# fixture_args "$@".

# Sets cmd and state from the script's arguments and facts to the state
# folder's facts file; with either argument missing prints the usage and
# exits with status 2.
fixture_args() {
  cmd=${1:-}
  state=${2:-}
  [ -n "$cmd" ] && [ -n "$state" ] || { echo "usage: $0 start|stop|stop-spare STATEDIR" >&2; exit 2; }
  facts="$state/facts"
}

# Runs a command as the servers' owner and waits for it: as root, as
# fixture_owner; otherwise as the caller.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$fixture_owner" -- "$@"
  else
    "$@"
  fi
}

# Replaces the calling process with a command run as the servers' owner
# (as root through setpriv, which execs; otherwise the command itself), so
# that `owner_exec CMD ... &` makes $! the pid of CMD itself, not of a
# shell or a su-like parent in between.  Call it only in a background job.
owner_exec() {
  if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid="$fixture_owner" --regid="$fixture_owner" --init-groups -- "$@"
  else
    exec "$@"
  fi
}

# Whether process $1 is alive and was started with argument $2 (a server's
# data folder option): a pid recorded earlier is only signalled when it
# still names that very server, never a process that reused the number.
is_server() {
  [ -n "$1" ] && [ -r "/proc/$1/cmdline" ] &&
    tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | grep -qxF -- "$2"
}

# The value of fact $1 in the facts file; empty when it has none.
fact() { sed -n "s/^$1=//p" "$facts" 2>/dev/null | head -n 1; }

# A port on 127.0.0.1 that nothing listens on now (a server start that
# finds it taken meanwhile retries on another), below Linux's range of
# ephemeral ports (32768 and up), so that no outgoing connection of
# another program holds it as its local port.
free_port() {
  while :; do
    p=$(( $(od -An -tu2 -N2 /dev/urandom | tr -d ' ') % 12000 + 20000 ))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}

# Says in the facts file and on standard error that the servers cannot be
# had here ($1: why), so that the tests of fixture_suite skip, and ends
# the script with status 0.
unavailable() {
  printf 'status=unavailable\nreason=%s\n' "$1" >"$facts"
  echo "${fixture_name:-$0}: $1; the $fixture_suite tests will be skipped" >&2
  exit 0
}
