#!/usr/bin/env bash
# Runs CMD with a PostgreSQL and a MariaDB server of its own: both started in
# one temporary directory, reachable only through Unix sockets there (no TCP
# port is opened), each with a test database and a user with a password made
# up for this run. The command sees their URLs in
#   OPENDB_TEST_POSTGRESQL_URL   postgresql://opendb:PW@%2F...%2Fpg/opendb_test
#   OPENDB_TEST_MYSQL_URL        mysql://opendb:PW@%2F...%2Fmy%2Fmy.sock/opendb_test
# The test user may create schemas and databases of its own. A server that
# does not start leaves its URL unset and says why in
# OPENDB_TEST_POSTGRESQL_ERROR / OPENDB_TEST_MYSQL_ERROR instead; the tests
# skip on that, or fail when CI=true. Both servers are stopped, by the
# process id started here, and the directory removed when CMD ends, however
# it ends. The exit status is CMD's.
#
# usage: scripts/with-servers.sh CMD [ARG...]
set -uo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

dir=$(mktemp -d /tmp/opendb-servers.XXXXXX) || exit 1
chmod 711 "$dir"
pg_pid=""
my_pid=""

# Stops a server by the id it was started with: TERM, then KILL if it has
# not gone after 20 s.
stop() {
  local pid=$1
  [[ -z "$pid" ]] && return
  kill -TERM "$pid" 2>/dev/null || return
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || return
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
}
cleanup() {
  stop "$pg_pid"
  stop "$my_pid"
  wait 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# PostgreSQL will not run as root, so as root both servers run as their own
# system users (those the Debian packages create), or as nobody without them.
pg_user=$(id -un)
my_user=$(id -un)
pg_as=()
if [[ $(id -u) -eq 0 ]]; then
  pg_user=postgres
  id postgres >/dev/null 2>&1 || pg_user=nobody
  my_user=mysql
  id mysql >/dev/null 2>&1 || my_user=nobody
  pg_as=(setpriv --reuid="$pg_user" --regid="$(id -g "$pg_user")"
    --clear-groups --reset-env --)
fi

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
admin_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')

# Waits up to 30 s for CHECK to succeed while PID lives.
wait_for() {
  local pid=$1
  shift
  for _ in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The last lines of a log, on one line, for the reason a test prints.
log_tail() { tail -n 3 "$1" 2>/dev/null | tr '\n' ' '; }

start_postgresql() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [[ -z "$bin" || ! -x "$bin/postgres" ]]; then
    why="PostgreSQL is not installed (scripts/install-deps.sh installs it)"
    return 1
  fi
  local pg="$dir/pg"
  mkdir -p "$pg"
  printf '%s\n' "$admin_password" >"$pg/pwfile"
  chown -R "$pg_user" "$pg" 2>/dev/null
  if ! "${pg_as[@]}" "$bin/initdb" -D "$pg/data" -U admin \
    --pwfile="$pg/pwfile" --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$pg/initdb.log" 2>&1; then
    why="initdb failed: $(log_tail "$pg/initdb.log")"
    return 1
  fi
  rm -f "$pg/pwfile"
  # Durability is not what the tests check: no fsync, for speed.
  "${pg_as[@]}" "$bin/postgres" -D "$pg/data" -c listen_addresses= \
    -c unix_socket_directories="$pg" -c fsync=off -c synchronous_commit=off \
    -c full_page_writes=off >"$pg/server.log" 2>&1 &
  pg_pid=$!
  if ! wait_for "$pg_pid" "$bin/pg_isready" -q -h "$pg" -U admin; then
    why="postgres did not start: $(log_tail "$pg/server.log")"
    return 1
  fi
  if ! PGPASSWORD=$admin_password "$bin/psql" -q -X -v ON_ERROR_STOP=1 \
    -h "$pg" -U admin -d postgres >"$pg/setup.log" 2>&1 <<EOF; then
CREATE ROLE opendb LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE opendb_test OWNER opendb;
EOF
    why="could not create the test database: $(log_tail "$pg/setup.log")"
    return 1
  fi
  local socket_dir=${pg//\//%2F}
  export OPENDB_TEST_POSTGRESQL_URL="postgresql://opendb:$password@$socket_dir/opendb_test"
  export OPENDB_TEST_POSTGRESQL_BIN="$bin"
}

start_mysql() {
  local mariadbd
  mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
  if [[ ! -x "$mariadbd" ]] || ! command -v mariadb-install-db >/dev/null; then
    why="MariaDB is not installed (scripts/install-deps.sh installs it)"
    return 1
  fi
  local my="$dir/my"
  local socket="$my/my.sock"
  mkdir -p "$my"
  chown "$my_user" "$my" 2>/dev/null
  # The administrator is whoever runs this script, through the socket's
  # peer credentials: no password to keep.
  if ! mariadb-install-db --no-defaults --datadir="$my/data" \
    --user="$my_user" --auth-root-authentication-method=socket \
    --auth-root-socket-user="$(id -un)" --skip-test-db \
    >"$my/install.log" 2>&1; then
    why="mariadb-install-db failed: $(log_tail "$my/install.log")"
    return 1
  fi
  local user_option=()
  [[ $(id -u) -eq 0 ]] && user_option=(--user="$my_user")
  "$mariadbd" --no-defaults --datadir="$my/data" --socket="$socket" \
    --skip-networking --pid-file="$my/mariadbd.pid" "${user_option[@]}" \
    --log-error="$my/server.log" --innodb-flush-log-at-trx-commit=0 \
    --innodb-buffer-pool-size=128M --innodb-log-file-size=64M \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --max-allowed-packet=256M --local-infile=0 \
    >"$my/stdout.log" 2>&1 &
  my_pid=$!
  local client=(mariadb --no-defaults --socket="$socket" -u root)
  if ! wait_for "$my_pid" "${client[@]}" -e 'SELECT 1'; then
    why="mariadbd did not start: $(log_tail "$my/server.log")"
    return 1
  fi
  if ! "${client[@]}" >"$my/setup.log" 2>&1 <<EOF; then
CREATE USER 'opendb'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'opendb'@'localhost';
CREATE DATABASE opendb_test CHARACTER SET utf8mb4;
EOF
    why="could not create the test database: $(log_tail "$my/setup.log")"
    return 1
  fi
  local socket_path=${socket//\//%2F}
  export OPENDB_TEST_MYSQL_URL="mysql://opendb:$password@$socket_path/opendb_test"
}

# Each start function sets `why` when it fails.
why=""
unset OPENDB_TEST_POSTGRESQL_URL OPENDB_TEST_POSTGRESQL_ERROR
unset OPENDB_TEST_MYSQL_URL OPENDB_TEST_MYSQL_ERROR
if start_postgresql; then
  echo "with-servers: PostgreSQL on $dir/pg" >&2
else
  stop "$pg_pid"
  pg_pid=""
  export OPENDB_TEST_POSTGRESQL_ERROR="$why"
  echo "with-servers: no PostgreSQL: $why" >&2
fi
if start_mysql; then
  echo "with-servers: MariaDB on $dir/my/my.sock" >&2
else
  stop "$my_pid"
  my_pid=""
  export OPENDB_TEST_MYSQL_ERROR="$why"
  echo "with-servers: no MariaDB: $why" >&2
fi

"$@"
