# Sourced by every script that runs node, npm or npx, so that they all run
# the same Node.js. The UI's tools need Node.js 20.19 or newer (Vite 7;
# Playwright needs 20); Debian 12 ships 18. On such a machine scripts/setup.sh
# installs the Node.js and npm pinned here from the npm registry into
# VELLORA_NODE_HOME, and this puts them first on PATH. A machine whose own
# node is new enough never gets them and keeps using its own.
VELLORA_NODE_VERSION=22.24.0
VELLORA_NPM_VERSION=11.19.1
VELLORA_NODE_HOME=/opt/vellora-node/$VELLORA_NODE_VERSION
VELLORA_NODE_BIN=$VELLORA_NODE_HOME/node_modules/.bin

if [ -x "$VELLORA_NODE_BIN/node" ]; then
  case ":$PATH:" in
    *":$VELLORA_NODE_BIN:"*) ;;
    *) PATH="$VELLORA_NODE_BIN:$PATH" ;;
  esac
  export PATH
fi

# The official Node.js build trusts only the certificate authorities compiled
# into it; the machine's list also holds those of a network that inspects TLS.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ] && [ -r /etc/ssl/certs/ca-certificates.crt ]; then
  export NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt
fi

# True when the node and npm on PATH can run the UI's tools (Vite 7 names
# ^20.19 || >=22.12).
node_env_supported() {
  command -v node >/dev/null && command -v npm >/dev/null || return 1
  node -e '
    const [major, minor] = process.versions.node.split(".").map(Number);
    process.exit(major >= 23 || (major === 22 && minor >= 12) || (major === 20 && minor >= 19) ? 0 : 1);'
}

# Stops the calling script with a clear message when node_env_supported fails.
node_env_require() {
  node_env_supported && return 0
  local found=missing
  command -v node >/dev/null && found=$(node --version)
  echo "Node.js ($found) cannot run the UI's tools, which need 20.19 or newer: run bash scripts/setup.sh" >&2
  return 1
}
