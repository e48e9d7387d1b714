# Sourced by run.sh, test.sh and bench.sh: installs the Debian packages a step
# needs, only when some are missing, so a second run costs one dpkg query.
ORVANE_BUILD_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # FFmpeg's decoders: H.264, H.265, MPEG-4 part 2 (DivX, Xvid) and most other video files.
  gstreamer1.0-libav
  # RtMidi with JACK's own library: the default libjack makes RtMidi crash without a server.
  librtmidi-dev libjack-jackd2-dev libasound2-dev
  # The window places are asked of the X server itself (see the mirror's WindowBounds).
  libxcb1-dev
)
ORVANE_TEST_PACKAGES=(libgtest-dev libgmock-dev gstreamer1.0-tools xvfb xauth icewm xdotool imagemagick jackd2 desktop-file-utils
  # The capture tests write their clips (x264enc; x265enc, mpegtsmux and h265parse from -bad) and run
  # RTSP and HTTP cameras on 127.0.0.1 (tests/e2e/rtsp_server.py, mjpeg_server.py).
  gstreamer1.0-plugins-ugly gstreamer1.0-plugins-bad python3-gi gir1.2-gst-plugins-base-1.0 gir1.2-gst-rtsp-server-1.0
  # gst-discoverer-1.0: the end-to-end tests look into the recorded takes with it.
  gstreamer1.0-plugins-base-apps)
# python3-opencv and python3-numpy make the detection benchmark's clips (bench/make_clips.py).
ORVANE_BENCH_PACKAGES=(libbenchmark-dev libopencv-dev gstreamer1.0-x python3-opencv python3-numpy)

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
