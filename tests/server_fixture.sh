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

# Runs a command as the servers' owner: as root, as fixture_owner;
# otherwise as the caller.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$fixture_owner" -- "$@"
  else
    "$@"
  fi
}

# The value of fact $1 in the facts file; empty when it has none.
fact() { sed -n "s/^$1=//p" "$facts" 2>/dev/null | head -n 1; }
