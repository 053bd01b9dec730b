# Sourced by the package scripts (which define die): which program goes into a package
# with which agent.
# A package never carries an agent other than the one its program expects, or the
# settings page would tell its users to reinstall.

# The real agent is a native program; the stand-in is a Node script.
is_native_program() { [[ $(head -c 4 "$1" | od -An -c | tr -d ' ') == '177ELF' ]]; }

# What the agent answers to -v, read as the program reads it: trimmed, leading "v"s dropped.
agent_version() {
  local said
  said=$(timeout 10 "$1" -v 2>/dev/null) || return 1
  said=${said#"${said%%[![:space:]]*}"}
  said=${said%"${said##*[![:space:]]}"}
  while [[ $said == v* ]]; do said=${said#v}; done
  [[ -n $said ]] && echo "$said"
}

# The program of BUILD to package with AGENT (empty: the build's own stand-in agent):
# the one built to expect that agent's version.
packaged_program() {
  local build=$1 agent=$2 program expected actual
  local cache=$build/CMakeCache.txt
  if [[ -z $agent ]]; then
    program=$build/bin/norvane
    agent=$build/bin/frpc
    expected=$(sed -n 's/^NV_AGENT_VERSION:[A-Z]*=//p' "$cache")
  else
    program=$build/packaged/norvane
    expected=$(sed -n 's/^NV_PACKAGE_AGENT_VERSION:[A-Z]*=//p' "$cache")
    [[ -n $expected ]] || die "$build has no program for AGENT=$agent: make package AGENT=$agent builds it"
  fi
  [[ -x $program ]] || die "$program is missing: build first"
  [[ -x $agent ]] || die "$agent is missing: build first (it places the stand-in agent)"
  actual=$(agent_version "$agent") || die "$agent does not answer -v with its version"
  [[ $actual == "$expected" ]] ||
    die "the program in $build expects agent $expected, but $agent is $actual: make package AGENT=$agent builds one for it"
  echo "$program"
}
