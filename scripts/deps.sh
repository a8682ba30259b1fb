# Sourced by the other scripts: installs the Debian packages the suite needs, only when one is
# missing, with one "apt-get update" first. Works as root and through sudo.
VALMORA_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libsoundtouch-dev portaudio19-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg lame vorbis-tools espeak-ng sox tzdata
  ladspa-sdk swh-plugins tap-plugins cmt flac opus-tools
  clang libclang-rt-dev lld
  libshout3-dev icecast2
  libicu-dev
)

valmora_install_deps() {
  local missing=() p
  for p in "${VALMORA_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

valmora_jobs() {
  local n
  n=$(nproc 2>/dev/null || echo 2)
  echo "$n"
}
