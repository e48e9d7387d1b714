# Sourced by run.sh, test.sh and bench.sh: installs the Debian packages a step
# needs, only when some are missing, so a second run costs one dpkg query.
ORVANE_BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # RtMidi with JACK's own library: the default libjack makes RtMidi crash without a server.
  librtmidi-dev libjack-jackd2-dev
  # The window places are asked of the X server itself (see the mirror's WindowBounds).
  libxcb1-dev
)
ORVANE_TEST_PACKAGES=(libgtest-dev libgmock-dev gstreamer1.0-tools xvfb xauth icewm xdotool imagemagick jackd2)
ORVANE_BENCH_PACKAGES=(libbenchmark-dev libopencv-dev gstreamer1.0-x)

orvane_ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

orvane_jobs() { nproc 2>/dev/null || echo 2; }
