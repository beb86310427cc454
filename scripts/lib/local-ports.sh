# Sourced by scripts/run: whether the local services' loopback ports are free, read from the
# kernel's socket tables, so that nothing connects to the program that holds one.

# The local addresses, as /proc/net/tcp{,6} spell them, whose listeners keep a service from
# listening on 127.0.0.1: 127.0.0.1 itself, 0.0.0.0, :: and ::ffff:127.0.0.1.
readonly _blocking_addresses="0100007F 00000000 00000000000000000000000000000000
  0000000000000000FFFF00000100007F"

# Succeeds when something listens on the loopback port $1.
port_taken() {
  local tables=() table
  for table in /proc/net/tcp /proc/net/tcp6; do
    if [[ -r "$table" ]]; then
      tables+=("$table")
    fi
  done
  ((${#tables[@]} > 0)) || return 1
  # Columns: sl, local address:port (hex), remote, state (0A is LISTEN).
  awk -v port="$(printf '%04X' "$1")" -v blocking="$_blocking_addresses" '
    BEGIN { n = split(blocking, list); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    $4 == "0A" {
      split($2, local_address, ":")
      if (local_address[2] == port && local_address[1] in wanted) found = 1
    }
    END { exit !found }' "${tables[@]}"
}

# The program listening on port $1 ("name, pid N"), when ss can tell without privileges.
port_owner() {
  command -v ss >/dev/null 2>&1 || return 0
  ss -Hltnp "sport = :$1" 2>/dev/null |
    sed -n 's/.*users:(("\([^"]*\)",pid=\([0-9]*\).*/\1, pid \2/p' | head -n 1
}

# The first port after $1 that is free and not $2.
free_port_after() {
  local port=$(($1 + 1))
  while ((port < 65535)) && { port_taken "$port" || ((port == $2)); }; do
    port=$((port + 1))
  done
  echo "$port"
}

# Checks the back end's port $1 and the emulator's port $2 before anything is built or started:
# says what is wrong and how to choose another port, and fails, when one is not usable.
check_local_ports() {
  local backend="$1" emulator="$2" failed=0
  _valid_port "$backend" ZORLAN_BACKEND_PORT || failed=1
  _valid_port "$emulator" ZORLAN_AUTH_EMULATOR_PORT || failed=1
  ((failed == 0)) || return 1
  if ((backend == emulator)); then
    echo "The local back end and the identity emulator cannot share port $backend; choose another" \
      "with ZORLAN_BACKEND_PORT or ZORLAN_AUTH_EMULATOR_PORT." >&2
    return 1
  fi
  _port_free "local back end" "$backend" ZORLAN_BACKEND_PORT "$emulator" || failed=1
  _port_free "identity emulator" "$emulator" ZORLAN_AUTH_EMULATOR_PORT "$backend" || failed=1
  return "$failed"
}

_valid_port() {
  if [[ ! "$1" =~ ^[1-9][0-9]{0,4}$ ]] || (($1 > 65535)); then
    echo "$2 must be a port number from 1 to 65535, not \"$1\"." >&2
    return 1
  fi
}

# $1: the service, $2: its port, $3: the variable that sets it, $4: the other service's port.
_port_free() {
  local name="$1" port="$2" variable="$3" other="$4"
  port_taken "$port" || return 0
  local owner
  owner="$(port_owner "$port")"
  echo "The $name's port $port is taken by another program${owner:+ ($owner)}." >&2
  echo "Choose another port with $variable, for example:" \
    " $variable=$(free_port_after "$port" "$other") scripts/run" >&2
  return 1
}
